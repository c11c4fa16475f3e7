"""Speed of the Gauss–Jacobi rules: kelvor's whole rules per node against its correctly
rounded Gauss–Legendre rule and against SciPy's roots_jacobi (the Golub–Welsch eigenvalue
method, O(n²)), with SciPy's largest error against kelvor's correctly rounded values.

    .venv/bin/python bench/jacobi_bench.py [--threads 1] [--output bench/results/jacobi.md]

Needs kelvor built into .venv and SciPy. Every figure is the best of repeated timings (the
machine is shared: the best is the least disturbed). The general parameters go through
Newton's method on the three-term recurrence, O(n) per node, up to 4096 points; the
Chebyshev pairs and (0, 0) take closed forms or the Legendre rule at any order.
"""

from __future__ import annotations

import argparse
import math
import os
import time
from collections.abc import Callable
from pathlib import Path

import numpy as np

ORDERS = (10, 1000, 4096)
PARAMETERS = ((0.5, -0.5), (2.5, 1.0), (5.0, 0.25), (100.0, 20.0), (1000.0, 500.0))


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


def max_ulps(got: np.ndarray, exact: np.ndarray) -> float:
    with np.errstate(invalid="ignore"):
        errors = np.abs(got - exact) / np.spacing(np.abs(exact))
    return float(np.nanmax(errors)) if np.all(np.isfinite(got)) else math.nan


def main() -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--threads", type=int, help="OMP_NUM_THREADS for kelvor (default: the runtime's)")
    parser.add_argument("--output", type=Path)
    args = parser.parse_args()
    if args.threads:
        os.environ["OMP_NUM_THREADS"] = str(args.threads)
    import scipy.special

    from kelvor import _ext

    load = os.getloadavg()
    lines = [
        f"Best of repeated timings, ns per node; {args.threads or os.cpu_count()} thread(s); "
        f"load average at start {load[0]:.2f} on {os.cpu_count()} cores.",
        "",
        "| n | (α, β) | Legendre (CR) | Jacobi (CR) | ratio | SciPy roots_jacobi | SciPy / kelvor "
        "| SciPy's worst x, w (ulp) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for n in ORDERS:
        legendre = best_seconds(lambda: _ext.rule_slice(n, 0, n, faithful=True)) / n * 1e9
        for alpha, beta in PARAMETERS:
            params = (alpha, beta)
            ours = best_seconds(lambda: _ext.rule_slice(n, 0, n, faithful=True, kind="jacobi", params=params))
            peer = best_seconds(lambda: scipy.special.roots_jacobi(n, alpha, beta), budget=1.0, reps_max=5)
            x, w = _ext.rule_slice(n, 0, n, faithful=True, kind="jacobi", params=params)
            with np.errstate(all="ignore"):
                try:
                    px, pw = scipy.special.roots_jacobi(n, alpha, beta)
                    error = f"{max_ulps(px, x):.3g}, {max_ulps(pw, w):.3g}"
                except (OverflowError, ValueError) as failure:
                    error = type(failure).__name__
            lines.append(
                f"| {n} | ({alpha:g}, {beta:g}) | {legendre:.1f} | {ours / n * 1e9:.0f} | "
                f"{ours / n * 1e9 / legendre:.0f} | {peer / n * 1e9:.0f} | {peer / ours:.2g} | {error} |"
            )
            print(lines[-1], flush=True)
    text = "\n".join(lines) + "\n"
    if args.output:
        args.output.write_text(text)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
