#!/usr/bin/env python3
"""Accuracy sweep: the fast path, the faithful path (and NumPy/SciPy where they
finish) against mpmath references, as a markdown table.

For each order, every node of the lower half (orders up to --all-up-to) or a
seeded random sample of --sample of them (always with the first and the last
few), is computed exactly by tools/reference.py; each method's theta,
x and w, of the node and of its mirror image in the upper half (pi - theta,
-x, w), are then measured in units in the last place of the exact value
(|got - exact| / ulp(exact)), and counted as correctly rounded when they equal
the nearest double.  The fast path's x is cos(theta) by the C library, as its
rules hand it out.

    python tools/faithful_sweep.py --output bench/faithful-accuracy.md
"""

from __future__ import annotations

import argparse
import math
import random
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path

import reference
from mpmath import mp, mpf

DEFAULT_ORDERS = (101, 150, 300, 301, 1000, 10**4, 10**5, 10**6, 10**9, 10**12)
PEER_MAX_ORDER = 2000  # NumPy/SciPy rules are O(n^2) or worse and drift well before this


@dataclass(frozen=True)
class Exact:
    k: int
    theta: mpf
    x: mpf
    w: mpf


@dataclass
class Score:
    worst: float = 0.0
    exact: int = 0
    count: int = 0

    def add(self, got: float, exact: mpf) -> None:
        nearest = reference.nearest_double(exact)
        # An exact zero (x at the centre of an odd order) has no ulp to measure
        # in; it only counts as correctly rounded or not.
        if exact != 0:
            with mp.workdps(reference.DIGITS):
                self.worst = max(self.worst, float(abs(mpf(got) - exact)) / math.ulp(nearest))
        self.exact += got == nearest
        self.count += 1

    def cell(self) -> str:
        if self.count == 0:
            return "— | —"
        return f"{self.worst:.3g} | {100 * self.exact / self.count:.2f}%"


def lower_half_indices(n: int, all_up_to: int, sample: int, rng: random.Random) -> list[int]:
    half = (n + 1) // 2
    if n <= all_up_to or half <= sample:
        return list(range(1, half + 1))
    ends = set(range(1, 6)) | set(range(half - 4, half + 1)) | {20, 21, 22}
    picks = {rng.randint(1, half) for _ in range(sample - len(ends))}
    return sorted(ends | picks)


def exact_nodes(n: int, ks: Sequence[int]) -> list[Exact]:
    out = []
    for k in ks:
        theta, weight = reference.exact_node(n, k)
        with mp.workdps(reference.DIGITS + 10):
            x = mpf(0) if reference.is_centre(n, k) else mp.cos(theta)
        out.append(Exact(k, theta, x, weight))
    return out


Method = Callable[[int, list[Exact]], dict[str, Score]]


def score_pairs(pair: Callable[[int, int], tuple[float, float, float]]) -> Method:
    """Both halves: node k ≤ (n + 1)/2 and its mirror image n + 1 − k (π − θ, −x, w)."""

    def run(n: int, nodes: list[Exact]) -> dict[str, Score]:
        scores = {q: Score() for q in ("theta", "x", "w")}
        for e in nodes:
            theta, x, w = pair(n, e.k)
            scores["theta"].add(theta, e.theta)
            scores["x"].add(x, e.x)
            scores["w"].add(w, e.w)
            if not reference.is_centre(n, e.k):
                theta, x, w = pair(n, n + 1 - e.k)
                with mp.workdps(reference.DIGITS + 10):
                    scores["theta"].add(theta, mp.pi - e.theta)
                scores["x"].add(x, -e.x)
                scores["w"].add(w, e.w)
        return scores

    return run


def score_rule(rule: Callable[[int], tuple[Sequence[float], Sequence[float]]]) -> Method:
    """Peers hand out ascending x and w only: node k (from x = +1) sits at position n - k,
    its mirror image at position k - 1."""

    def run(n: int, nodes: list[Exact]) -> dict[str, Score]:
        scores = {q: Score() for q in ("theta", "x", "w")}
        if n > PEER_MAX_ORDER:
            return scores
        xs, ws = rule(n)
        for e in nodes:
            scores["x"].add(float(xs[n - e.k]), e.x)
            scores["w"].add(float(ws[n - e.k]), e.w)
            if not reference.is_centre(n, e.k):
                scores["x"].add(float(xs[e.k - 1]), -e.x)
                scores["w"].add(float(ws[e.k - 1]), e.w)
        return scores

    return run


def methods() -> dict[str, Method]:
    from kelvor import _ext

    found: dict[str, Method] = {
        "kelvor fast": score_pairs(lambda n, k: _ext.pair(n, k)),
        "kelvor faithful": score_pairs(lambda n, k: _ext.pair(n, k, faithful=True)),
    }
    try:
        import numpy.polynomial.legendre as leg

        found["numpy leggauss"] = score_rule(leg.leggauss)
    except ImportError:
        pass
    try:
        from scipy import special

        found["scipy roots_legendre"] = score_rule(special.roots_legendre)
    except ImportError:
        pass
    return found


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--orders", type=lambda s: [int(float(v)) for v in s.split(",")], default=DEFAULT_ORDERS
    )
    parser.add_argument("--all-up-to", type=int, default=1000, help="check every node of orders up to this")
    parser.add_argument("--sample", type=int, default=300, help="nodes sampled from larger orders")
    parser.add_argument("--seed", type=int, default=8)
    parser.add_argument("--output", type=Path, help="markdown file (default: standard output)")
    args = parser.parse_args(argv)

    rng = random.Random(args.seed)
    found = methods()
    lines = [
        "| order | nodes | method | θ max ulp | θ correctly rounded | x max ulp | x correctly rounded "
        "| w max ulp | w correctly rounded |",
        "|---:|---:|---|---:|---:|---:|---:|---:|---:|",
    ]
    started = time.time()
    for n in args.orders:
        ks = lower_half_indices(n, args.all_up_to, args.sample, rng)
        nodes = exact_nodes(n, ks)
        for name, run in found.items():
            s = run(n, nodes)
            if all(v.count == 0 for v in s.values()):
                continue
            lines.append(
                f"| {n:,} | {len(ks)} | {name} | {s['theta'].cell()} | {s['x'].cell()} | {s['w'].cell()} |"
            )
        print(f"order {n}: {len(ks)} nodes, {time.time() - started:.0f} s", file=sys.stderr)
    table = "\n".join(lines) + "\n"
    if args.output is None:
        sys.stdout.write(table)
        return 0
    header = f"""# Accuracy of Gauss–Legendre rules against mpmath

Produced by `python tools/faithful_sweep.py --output {args.output.as_posix()}` (seed {args.seed}).
Exact values: Newton on P_n(cos θ) in mpmath at {reference.DIGITS} digits (tools/reference.py).
Orders up to {args.all_up_to}: every node of the lower half and its mirror image in the upper
half; larger orders: {args.sample} nodes of the lower half (the first and last few and a random
sample) and their mirror images. "nodes" counts the lower-half nodes.
"max ulp" is |value − exact| / ulp(exact); "correctly rounded" counts values equal to the
nearest double. x = 0 at the centre of an odd order counts only as correctly rounded or not
(the fast path gives cos(1.5707963267948966) = 6.123233995736766e-17 there). NumPy and SciPy
give x and w only, and are run up to order {PEER_MAX_ORDER}.

"""
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(header + table, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
