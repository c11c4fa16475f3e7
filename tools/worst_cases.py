#!/usr/bin/env python3
"""The Gauss–Legendre values nearest to a rounding midpoint, for the test file.

Every θ, π − θ, x = cos θ and w of the nodes k ≤ (n + 1)/2 of the orders in
--orders is computed with certified ball arithmetic (python-flint's
`arb.legendre_p_root`, 200 bits, every ball checked narrower than 2^-150 of
its value), rounded once to the nearest double, and ranked by the distance of
the exact value from the midpoint between that double and its neighbour, in
units of the spacing there. The --keep nearest are written, nearest first.
tests/data/worst_cases_legendre.txt joins two such searches, each under its
own header (python-flint from PyPI; the first took about an hour on two
shared cores, the second about 40 minutes):

    python tools/worst_cases.py --orders 101-3000 --keep 400 --output A
    python tools/worst_cases.py --orders 977 --random 1000000 --keep 400 --output B

Lines read "n k quantity nearest-double-as-float.hex distance-in-ulp", the
quantity one of theta, theta_mirror, x, w. --random N adds N nodes (n, k)
drawn with n log-uniform in [3001, 2^40] (seeded) to the orders searched.

--exact writes every value of the nodes searched instead, as a double-double
"n k quantity hi.hex lo.hex" (hi the nearest double, lo the nearest double to
the rest: within 2^-106 relative of the exact value), for the check of the
evaluator's error bounds:

    python tools/worst_cases.py --orders 301,500,700,701,977,2000 --random 2000 \\
        --exact --output tests/data/legendre_exact.txt

python-flint serves as the independent reference only: kelvor never calls it.
"""

from __future__ import annotations

import argparse
import heapq
import math
import random
import sys
from collections.abc import Iterator
from fractions import Fraction
from typing import TextIO

import flint  # type: ignore[import-not-found, import-untyped, unused-ignore]

PRECISION = 200
QUANTITIES = ("theta", "theta_mirror", "x", "w")


def parse_orders(text: str) -> list[int]:
    """'101-2000,977' → the orders, ascending and without repeats."""
    orders: set[int] = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        orders.update(range(int(low), int(high or low) + 1))
    return sorted(orders)


def exact(ball: flint.arb) -> Fraction:
    """The centre of a ball as an exact fraction, refusing a wide ball."""
    centre = ball.mid()
    mantissa, exponent = centre.man_exp()
    value = Fraction(int(mantissa)) * Fraction(2) ** int(exponent)
    if value != 0 and float(ball.rad()) > abs(float(value)) * 2.0**-150:
        raise ArithmeticError(f"ball too wide: {ball}")
    return value


def midpoint_distance(value: Fraction) -> tuple[float, float]:
    """The nearest double and the exact value's distance from the midpoint on its
    side, in units of the spacing of the doubles there."""
    nearest = float(value)
    if value == nearest:
        return nearest, 0.5
    towards = math.inf if value > nearest else -math.inf
    spacing = abs(Fraction(math.nextafter(nearest, towards)) - Fraction(nearest))
    offset = abs(value - Fraction(nearest)) / spacing
    return nearest, float(Fraction(1, 2) - offset)


def node_values(n: int, k: int, pi: flint.arb) -> dict[str, Fraction]:
    x, w = flint.arb.legendre_p_root(n, k - 1, weight=True)
    theta = x.acos()
    return {"theta": exact(theta), "theta_mirror": exact(pi - theta), "x": exact(x), "w": exact(w)}


def nodes(orders: list[int], count: int, seed: int) -> Iterator[tuple[int, int]]:
    """Every node k ≤ (n + 1)/2 of the orders, then `count` random ones."""
    for n in orders:
        for k in range(1, (n + 1) // 2 + 1):
            yield n, k
        print(f"order {n} done", file=sys.stderr, flush=True)
    rng = random.Random(seed)
    for _ in range(count):
        n = int(math.exp(rng.uniform(math.log(3001), math.log(2.0**40))))
        yield n, rng.randint(1, (n + 1) // 2)


def values(orders: list[int], count: int, seed: int) -> Iterator[tuple[int, int, str, Fraction]]:
    flint.ctx.prec = PRECISION
    pi = flint.arb.pi()
    for n, k in nodes(orders, count, seed):
        for name, value in node_values(n, k, pi).items():
            if n % 2 == 1 and k == n // 2 + 1 and name == "x":
                continue  # the centre's x is 0 exactly
            yield n, k, name, value


def search(orders: list[int], count: int, seed: int, keep: int) -> list[tuple[float, int, int, str, float]]:
    worst: list[tuple[float, int, int, str, float]] = []  # a heap of the negated distances
    for n, k, name, value in values(orders, count, seed):
        nearest, distance = midpoint_distance(value)
        item = (-distance, n, k, name, nearest)
        if len(worst) < keep:
            heapq.heappush(worst, item)
        elif item > worst[0]:
            heapq.heapreplace(worst, item)
    return sorted(((-d, n, k, q, v) for d, n, k, q, v in worst))


def write_exact(orders: list[int], count: int, seed: int, out: TextIO) -> None:
    for n, k, name, value in values(orders, count, seed):
        hi = float(value)
        lo = float(value - Fraction(hi))
        out.write(f"{n} {k} {name} {hi.hex()} {lo.hex()}\n")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orders", required=True, help="e.g. 101-2000")
    parser.add_argument("--keep", type=int, default=400)
    parser.add_argument("--random", type=int, default=0, help="random nodes of large orders")
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--exact", action="store_true", help="every value, as double-double")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    orders = parse_orders(args.orders)
    command = " ".join(["python tools/worst_cases.py", *sys.argv[1:]])
    if args.exact:
        with open(args.output, "w", encoding="ascii") as out:
            out.write(
                "# Gauss-Legendre values as exact double-doubles (hi, lo), from python-flint\n"
                f"# balls at {PRECISION} bits. Generated by: {command}\n"
            )
            write_exact(orders, args.random, args.seed, out)
        return
    rows = search(orders, args.random, args.seed, args.keep)
    with open(args.output, "w", encoding="ascii") as out:
        out.write(
            "# The Gauss-Legendre values nearest to a rounding midpoint, nearest first.\n"
            f"# Generated by: {command}\n"
            f"# Searched: every node k <= (n + 1)/2 of the orders {args.orders}, and\n"
            f"# {args.random} random nodes of orders 3001 .. 2^40 (seed {args.seed}), with\n"
            f"# python-flint balls at {PRECISION} bits. Columns: n k quantity "
            "nearest-double distance-from-midpoint-in-ulp.\n"
        )
        for distance, n, k, name, nearest in rows:
            out.write(f"{n} {k} {name} {nearest.hex()} {distance:.3e}\n")


if __name__ == "__main__":
    main()
