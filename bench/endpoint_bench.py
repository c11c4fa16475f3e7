"""Speed of the Gauss–Lobatto and Gauss–Radau rules: kelvor's whole rules per
node against its correctly rounded Gauss–Legendre rule, and an O(n²) peer, the
Golub–Welsch eigenvalue method (SciPy's eigh_tridiagonal on the Jacobi matrix
of the interior nodes, which are Gauss–Jacobi nodes: (α, β) = (1, 1) for
Lobatto, (0, 1) for left Radau; weights from the first eigenvector components,
divided by 1 − x² or 1 + x).

    .venv/bin/python bench/endpoint_bench.py [--threads 1] [--output bench/results/endpoint.md]

Needs kelvor built into .venv and SciPy (pip install scipy). Every figure is
the best of repeated timings (the machine is shared: the best is the least
disturbed); the peer runs up to the order where its n² memory stays modest,
and its largest error against kelvor's correctly rounded values is shown.
"""

from __future__ import annotations

import argparse
import math
import os
import time
from collections.abc import Callable
from pathlib import Path

import numpy as np

ORDERS = (100, 1000, 3000, 10**4, 10**5, 10**6, 10**7)
PEER_MAX_ORDER = 3000
KINDS = ("lobatto", "radau-left")


def best_seconds(fn: Callable[[], object], budget: float = 1.5, reps_max: int = 30) -> float:
    fn()  # warm-up
    best = math.inf
    spent = 0.0
    reps = 0
    while reps < reps_max and (spent < budget or reps < 3):
        t0 = time.perf_counter()
        fn()
        dt = time.perf_counter() - t0
        best = min(best, dt)
        spent += dt
        reps += 1
    return best


def golub_welsch(kind: str, n: int) -> tuple[np.ndarray, np.ndarray]:
    """The whole rule in ascending x by the eigenvalues of the Jacobi matrix."""
    from scipy.linalg import eigh_tridiagonal

    a, b = (1.0, 1.0) if kind == "lobatto" else (0.0, 1.0)
    m = n - 2 if kind == "lobatto" else n - 1
    k = np.arange(m, dtype=float)
    s = 2 * k + a + b
    with np.errstate(divide="ignore", invalid="ignore"):
        diag = (b * b - a * a) / (s * (s + 2))
    kk = np.arange(1, m, dtype=float)
    ss = 2 * kk + a + b
    off = np.sqrt(4 * kk * (kk + a) * (kk + b) * (kk + a + b) / (ss * ss * (ss + 1) * (ss - 1)))
    x, vectors = eigh_tridiagonal(diag, off)
    mu0 = 2 ** (a + b + 1) * math.gamma(a + 1) * math.gamma(b + 1) / math.gamma(a + b + 2)
    w = mu0 * vectors[0] ** 2
    if kind == "lobatto":
        end = 2.0 / (n * (n - 1))
        return np.concatenate(([-1.0], x, [1.0])), np.concatenate(([end], w / (1 - x * x), [end]))
    return np.concatenate(([-1.0], x)), np.concatenate(([2.0 / (n * n)], w / (1 + x)))


def max_ulps(got: np.ndarray, exact: np.ndarray) -> float:
    return float(np.max(np.abs(got - exact) / np.spacing(np.abs(exact))))


def main() -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--threads", type=int, help="OMP_NUM_THREADS for kelvor (default: the runtime's)")
    parser.add_argument("--output", type=Path)
    args = parser.parse_args()
    if args.threads:
        os.environ["OMP_NUM_THREADS"] = str(args.threads)
    from kelvor import _ext

    load = os.getloadavg()
    lines = [
        f"Best of repeated timings, ns per node; {args.threads or os.cpu_count()} thread(s); "
        f"load average at start {load[0]:.2f} on {os.cpu_count()} cores.",
        "",
        "| n | Legendre (CR) | Lobatto | ratio | Radau | ratio | Golub–Welsch Lobatto | its worst x, w (ulp) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for n in ORDERS:
        legendre = best_seconds(lambda: _ext.rule_slice(n, 0, n, faithful=True)) / n * 1e9
        times = {
            kind: best_seconds(lambda kind=kind: _ext.rule_slice(n, 0, n, faithful=True, kind=kind)) / n * 1e9
            for kind in KINDS
        }
        peer = peer_err = "—"
        if n <= PEER_MAX_ORDER:
            peer = f"{best_seconds(lambda: golub_welsch('lobatto', n), budget=1.0, reps_max=5) / n * 1e9:.0f}"
            x, w = golub_welsch("lobatto", n)
            ex, ew = _ext.rule_slice(n, 0, n, faithful=True, kind="lobatto")
            peer_err = f"{max_ulps(x[1:-1], ex[1:-1]):.3g}, {max_ulps(w, ew):.3g}"
        lines.append(
            f"| {n:.0e} | {legendre:.1f} | {times['lobatto']:.1f} | {times['lobatto'] / legendre:.2f} | "
            f"{times['radau-left']:.1f} | {times['radau-left'] / legendre:.2f} | {peer} | {peer_err} |"
        )
        print(lines[-1], flush=True)
    text = "\n".join(lines) + "\n"
    if args.output:
        args.output.write_text(text)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
