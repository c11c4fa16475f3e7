#!/usr/bin/env python3
"""The Gauss–Lobatto and Gauss–Radau values nearest to a rounding midpoint, for
the test files, and exact double-doubles of every value for the check of the
evaluator's error bound.

Interior node i (counted from θ = 0) of the n-point Lobatto rule is the zero of
f = P_{N−1} − x·P_N (N = n − 1, the zeros of P'_N); of the left Radau rule
(fixed node x = −1), the zero of f = P_{N−1} + P_N (N = n). Either lies between
the zeros i and i + 1 of P_N (counted from x = +1), where f changes sign once.
Each zero is found in python-flint ball arithmetic (256 bits): the bracket from
`arb.legendre_p_root`, Newton's method kept inside it, and a certificate: f has
opposite signs, each decided by its ball, 2^-230 on either side of the result,
which lies inside the bracket, so it is zero i and no other. Then
    θ = arccos x,  Lobatto w = 2/(n(n − 1) P_N(x)²),  Radau w = (1 − x)/(n² P_{N−1}(x)²),
every ball checked narrower than 2^-150 of its value, rounded once to the
nearest double and ranked by the exact value's distance from the midpoint on
its side, in units of the doubles' spacing. The right Radau rule is the left
one mirrored (θ ↔ π − θ, x ↔ −x): its values are on file as theta_mirror and −x.

    python tools/endpoint_worst_cases.py lobatto --orders 65-1200 --keep 300 \\
        --output tests/data/worst_cases_lobatto.txt
    python tools/endpoint_worst_cases.py radau --orders 65-1200 --keep 300 \\
        --output tests/data/worst_cases_radau.txt
    python tools/endpoint_worst_cases.py lobatto --orders 65,100,189,500 --exact \\
        --output tests/data/endpoint_exact.txt

Lines read "rule n k quantity nearest-double-as-float.hex distance-in-ulp", k
counted from x = +1 as the public functions count (Lobatto k = i + 1, left
Radau k = i), quantity one of theta, theta_mirror, x, w; with --exact
"rule n k quantity hi.hex lo.hex" (within 2^-106 relative of the exact value).
--random N adds N nodes drawn with n log-uniform in [1201, 2^20] (seeded).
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
from pathlib import Path

import flint  # type: ignore[import-not-found, import-untyped, unused-ignore]

sys.path.insert(0, str(Path(__file__).resolve().parent))
from worst_cases import exact, midpoint_distance, parse_orders

PRECISION = 256
RULES = ("lobatto", "radau")


def certified_zero(rule: str, n: int, i: int) -> flint.arb:
    """Interior zero i of the rule as a ball of width 2^-229 or less."""
    big_n = n - 1 if rule == "lobatto" else n

    def f(x: flint.arb) -> flint.arb:
        p = flint.arb.legendre_p(x, big_n)
        return flint.arb.legendre_p(x, big_n - 1) + (-x * p if rule == "lobatto" else p)

    def slope(x: flint.arb) -> flint.arb:
        if rule == "lobatto":
            return -(big_n + 1) * flint.arb.legendre_p(x, big_n)
        return big_n * (flint.arb.legendre_p(x, big_n - 1) - flint.arb.legendre_p(x, big_n)) / (1 - x)

    high = flint.arb.legendre_p_root(big_n, i - 1).mid()
    low = flint.arb.legendre_p_root(big_n, i).mid()
    low_sign = f(flint.arb(low)) > 0
    x = ((low + high) / 2).mid()
    for _ in range(200):
        value = f(flint.arb(x))
        step = (value / slope(flint.arb(x))).mid()
        if value > 0 or value < 0:  # a ball around 0 leaves the bracket as it is
            if (value > 0) == low_sign:
                low = x
            else:
                high = x
        candidate = (x - step).mid()
        x = candidate if low <= candidate <= high else ((low + high) / 2).mid()
        if abs(float(step)) < 2.0**-240:
            break
    r = flint.arb(2.0) ** -230
    left, right = f(flint.arb(x) - r), f(flint.arb(x) + r)
    if not ((left > 0 and right < 0) or (left < 0 and right > 0)) or not low <= x <= high:
        raise ArithmeticError(f"zero {i} of the {n}-point {rule} rule not certified")
    return flint.arb(x, 2.0**-230)


def node_values(rule: str, n: int, i: int, pi: flint.arb) -> dict[str, Fraction]:
    x = certified_zero(rule, n, i)
    theta = x.acos()
    if rule == "lobatto":
        w = 2 / (n * (n - 1) * flint.arb.legendre_p(x, n - 1) ** 2)
    else:
        w = (1 - x) / (n * n * flint.arb.legendre_p(x, n - 1) ** 2)
    values = {"theta": exact(theta), "theta_mirror": exact(pi - theta), "w": exact(w)}
    if not (rule == "lobatto" and 2 * i == n - 1):  # the centre's x is 0 exactly
        values["x"] = exact(x)
    return values


def nodes(
    rule: str, orders: list[int], count: int, seed: int, span: tuple[int, int] = (1201, 2**20)
) -> Iterator[tuple[int, int]]:
    """Interior zeros i of the orders (Lobatto: the lower half, the rest being
    mirrors), then `count` random ones of orders log-uniform in `span`."""
    for n in orders:
        last = (n - 1) // 2 if rule == "lobatto" else n - 1
        for i in range(1, last + 1):
            yield n, i
        print(f"{rule} {n} done", file=sys.stderr, flush=True)
    rng = random.Random(seed)
    for _ in range(count):
        n = int(math.exp(rng.uniform(math.log(span[0]), math.log(span[1]))))
        yield n, rng.randint(1, (n - 1) // 2 if rule == "lobatto" else n - 1)


def values(
    rule: str, orders: list[int], count: int, seed: int, span: tuple[int, int] = (1201, 2**20)
) -> Iterator[tuple[int, int, str, Fraction]]:
    flint.ctx.prec = PRECISION
    pi = flint.arb.pi()
    for n, i in nodes(rule, orders, count, seed, span):
        k = i + 1 if rule == "lobatto" else i
        for name, value in node_values(rule, n, i, pi).items():
            yield n, k, name, value


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("rule", choices=RULES)
    parser.add_argument("--orders", default="", help="e.g. 65-1200")
    parser.add_argument("--keep", type=int, default=300)
    parser.add_argument("--random", type=int, default=0, help="random nodes of larger orders")
    parser.add_argument("--random-orders", default="1201-1048576", help="their span, e.g. 1201-1048576")
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--exact", action="store_true", help="every value, as double-double")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    orders = parse_orders(args.orders) if args.orders else []
    low, high = (int(v) for v in args.random_orders.split("-"))
    command = " ".join(["python tools/endpoint_worst_cases.py", *sys.argv[1:]])
    rows = values(args.rule, orders, args.random, args.seed, (low, high))
    with open(args.output, "w", encoding="ascii") as out:
        if args.exact:
            out.write(
                f"# Gauss-{args.rule} values as exact double-doubles (hi, lo), from python-flint\n"
                f"# balls at {PRECISION} bits. Generated by: {command}\n"
            )
            for n, k, name, value in rows:
                hi = float(value)
                out.write(f"{args.rule} {n} {k} {name} {hi.hex()} {float(value - Fraction(hi)).hex()}\n")
            return
        worst: list[tuple[float, int, int, str, float]] = []  # a heap of the negated distances
        for n, k, name, value in rows:
            nearest, distance = midpoint_distance(value)
            item = (-distance, n, k, name, nearest)
            if len(worst) < args.keep:
                heapq.heappush(worst, item)
            elif item > worst[0]:
                heapq.heapreplace(worst, item)
        out.write(
            f"# The Gauss-{args.rule} values nearest to a rounding midpoint, nearest first.\n"
            f"# Generated by: {command}\n"
            f"# Searched: every interior node of the orders {args.orders}"
            f"{' (the lower half: the rest are mirrors)' if args.rule == 'lobatto' else ''}, and\n"
            f"# {args.random} random nodes of orders {low} .. {high} (seed {args.seed}), with\n"
            f"# python-flint balls at {PRECISION} bits. Columns: rule n k quantity "
            "nearest-double distance-from-midpoint-in-ulp.\n"
        )
        for d, n, k, name, nearest in sorted(((-d, n, k, q, v) for d, n, k, q, v in worst)):
            out.write(f"{args.rule} {n} {k} {name} {nearest.hex()} {d:.3e}\n")


if __name__ == "__main__":
    main()
