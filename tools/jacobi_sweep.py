#!/usr/bin/env python3
"""Reference data of the Gauss–Jacobi rules, from tools/reference.py (mpmath).

Each line holds α, β (repr: the exact double), the order n, the node k
(k = 1 nearest x = +1) and the correctly rounded x, w and ln w as float.hex
(w may be inf or 0 beyond the double range; ln w stays finite):

    # the file of the C++ tests (every node of orders 1–30 for the grid, the
    # hard cases at n = 10 and 100, sampled nodes of orders 31–300, 1000, 2000
    # and 4096; a few minutes on two cores):
    python tools/jacobi_sweep.py data --output tests/data/jacobi_reference.txt
    # every node of orders 1–300 and of order 1000 for the grid, for a full
    # comparison (hours; the C++ test reads it from KELVOR_JACOBI_SWEEP):
    python tools/jacobi_sweep.py sweep --output build/jacobi_sweep.txt.gz

The Chebyshev weights (α, β = ±½) have closed forms; `check-chebyshev`
compares them with the general reference, and `chebyshev` writes their nodes
of large orders from those forms (cosines of rational multiples of π at 40
digits), where the recurrence would be slow:

    python tools/jacobi_sweep.py chebyshev --output tests/data/chebyshev_reference.txt
"""

from __future__ import annotations

import argparse
import math
import random
import sys
from collections.abc import Iterable, Sequence
from concurrent.futures import ProcessPoolExecutor
from fractions import Fraction
from pathlib import Path

import mpmath

sys.path.insert(0, str(Path(__file__).resolve().parent))
import reference

# The parameters of the sweep: equal pairs (Gegenbauer weights, the Chebyshev
# ones among them), unequal pairs, and the hard cases of large parameters.
EQUAL = [-0.9, -0.5, 0.5, 2.5, 5.0, 20.0, 100.0]
UNEQUAL = [(-0.5, 0.5), (0.5, -0.5), (-0.9, 2.5), (5.0, 20.0), (20.0, -0.5), (100.0, 2.5), (0.0, 1.0)]
HARD = [(1000.0, 500.0), (249.0, 169.0), (-0.99, 100.0)]
GRID = [(a, a) for a in EQUAL] + UNEQUAL + HARD

Params = tuple[float, float]
Job = tuple[Params, int, Sequence[int] | None]  # None: every node


def rule_lines(job: Job) -> list[str]:
    """Lines of the given nodes of one rule (all of them from one eigenvalue
    computation when every node is wanted)."""
    (alpha, beta), n, ks = job
    if ks is None:
        nodes = list(enumerate(reference.jacobi_rule(n, alpha, beta), start=1))
    else:
        nodes = [(k, reference.jacobi_exact(n, k, alpha, beta)) for k in ks]
    lines = []
    for k, (_, x, w, log_w) in nodes:
        values = " ".join(reference.nearest_double_or_inf(v).hex() for v in (x, w, log_w))
        lines.append(f"{alpha!r} {beta!r} {n} {k} {values}\n")
    return lines


def run(jobs: Sequence[Job], workers: int) -> Iterable[str]:
    if workers <= 1:
        for job in jobs:
            yield from rule_lines(job)
        return
    with ProcessPoolExecutor(workers) as pool:
        for lines in pool.map(rule_lines, jobs):
            yield from lines


def data_jobs() -> list[Job]:
    rng = random.Random(23)
    jobs: list[Job] = []
    for params in GRID:
        jobs += [(params, n, None) for n in range(1, 31)]
        for n in rng.sample(range(31, 301), 6):
            jobs.append((params, n, sorted({1, 2, n // 2, n - 1, n, rng.randint(1, n)})))
    for params in HARD:
        jobs += [(params, 100, None)]
    for params in [(0.5, 2.5), (-0.9, -0.9), (100.0, 100.0), (-0.99, 100.0)]:
        jobs.append((params, 1000, sorted({1, 2, 3, 250, 500, 501, 998, 999, 1000})))
    for params in [(-0.9, 2.5), (20.0, -0.5), (1000.0, 500.0)]:
        for n in (2000, 4096):
            jobs.append(
                (params, n, sorted({1, 2, n // 3, n // 2 + 1, n - 1, n, *rng.sample(range(1, n + 1), 4)}))
            )
    return jobs


def sweep_jobs(orders: Sequence[int]) -> list[Job]:
    return [(params, n, None) for params in GRID for n in orders]


# --- Chebyshev weights in closed form ----------------------------------------------
#
# With x = cos θ and node k = 1 nearest +1:
#   first kind  (−½, −½): θ_k = (2k − 1)π/(2n),  w_k = π/n;
#   second kind (½, ½):   θ_k = kπ/(n + 1),      w_k = π/(n + 1) · sin²θ_k;
#   third kind  (−½, ½):  θ_k = (2k − 1)π/(2n + 1), w_k = 2π/(2n + 1) · (1 + x_k);
#   fourth kind (½, −½):  θ_k = 2kπ/(2n + 1),    w_k = 2π/(2n + 1) · (1 − x_k).

CHEBYSHEV = {(-0.5, -0.5): 1, (0.5, 0.5): 2, (-0.5, 0.5): 3, (0.5, -0.5): 4}


def chebyshev_exact(kind: int, n: int, k: int) -> tuple[Fraction, Fraction, Fraction]:
    """θ_k, x_k and w_k of the n-point Chebyshev rule of the given kind (1–4) at 60 digits."""
    turns = {
        1: Fraction(2 * k - 1, 2 * n),
        2: Fraction(k, n + 1),
        3: Fraction(2 * k - 1, 2 * n + 1),
        4: Fraction(2 * k, 2 * n + 1),
    }[kind]  # θ/π
    with mpmath.workdps(60):
        pi = mpmath.pi
        theta = turns.numerator * pi / turns.denominator
        # the centre of an odd order is x = 0 exactly, not the cosine of a rounded π/2
        x = mpmath.mpf(0) if turns == Fraction(1, 2) else mpmath.cos(theta)
        if kind == 1:
            w = pi / n
        elif kind == 2:
            w = pi / (n + 1) * mpmath.sin(theta) ** 2
        elif kind == 3:
            w = 2 * pi / (2 * n + 1) * (1 + x)
        else:
            w = 2 * pi / (2 * n + 1) * (1 - x)
        return reference.to_fraction(theta), reference.to_fraction(x), reference.to_fraction(w)


def check_chebyshev() -> None:
    """The closed forms against the general reference, every node of orders 1–60."""
    for (alpha, beta), kind in CHEBYSHEV.items():
        for n in range(1, 61):
            for k, (_, x, w, _) in enumerate(reference.jacobi_rule(n, alpha, beta), start=1):
                _, cx, cw = chebyshev_exact(kind, n, k)
                for name, a, b in (("x", x, cx), ("w", w, cw)):
                    if abs(a - b) > Fraction(1, 10**35) * max(abs(b), Fraction(1, 10**10)):
                        raise SystemExit(f"kind {kind} n={n} k={k}: {name} differs: {float(a)} {float(b)}")
        print(f"kind {kind}: closed forms agree with the recurrence, orders 1–60")


def chebyshev_cases(seed: int = 5) -> list[tuple[int, int, int]]:
    """(kind, n, k): every node of orders 1–40, and random nodes of orders up to 2^60."""
    rng = random.Random(seed)
    cases = [(kind, n, k) for kind in (1, 2, 3, 4) for n in range(1, 41) for k in range(1, n + 1)]
    for i in range(2000):
        kind = 1 + i % 4
        n = int(math.exp(rng.uniform(math.log(41), math.log(2**60))))
        k = rng.choice([rng.randint(1, n), rng.randint(1, 20), n + 1 - rng.randint(1, 20), (n + 1) // 2])
        cases.append((kind, n, k))
    return cases


def chebyshev_lines(cases: Sequence[tuple[int, int, int]]) -> Iterable[str]:
    for kind, n, k in cases:
        values = " ".join(float(v).hex() for v in chebyshev_exact(kind, n, k))
        yield f"{kind} {n} {k} {values}\n"


HEADER = """\
# Gauss-Jacobi reference nodes from mpmath ({digits} digits): Newton on the three-term
# recurrence from the Jacobi matrix's eigenvalues (tools/reference.py), rounded once.
# Generated by: python tools/jacobi_sweep.py {command}
# alpha beta n k x w ln(w)   (x, w, ln w as float.hex; k = 1 nearest x = +1)
"""

CHEBYSHEV_HEADER = """\
# Chebyshev nodes and weights of the four kinds from their closed forms in mpmath (60 digits).
# Generated by: python tools/jacobi_sweep.py {command}
# kind n k theta x w   (float.hex; k = 1 nearest x = +1)
"""


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("data", "sweep", "chebyshev"):
        p = sub.add_parser(name)
        p.add_argument("--output", type=Path, required=True)
        p.add_argument("--jobs", type=int, default=2)
        if name == "sweep":
            p.add_argument("--orders", default="1-300,1000", help="e.g. 1-300,1000")
    sub.add_parser("check-chebyshev")
    args = parser.parse_args(argv)
    if args.command == "check-chebyshev":
        check_chebyshev()
        return 0
    command = f"{args.command} --output {args.output.as_posix()}"
    if args.command == "sweep":
        command = f"sweep --orders {args.orders} --output {args.output.as_posix()}"
    if args.command == "chebyshev":
        header = CHEBYSHEV_HEADER.format(command=command)
        reference.write_lines(args.output, header, chebyshev_lines(chebyshev_cases()))
        return 0
    jobs = data_jobs() if args.command == "data" else sweep_jobs(reference.parse_orders(args.orders))
    header = HEADER.format(digits=reference.JACOBI_DIGITS, command=command)
    reference.write_lines(args.output, header, run(jobs, args.jobs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
