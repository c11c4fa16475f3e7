#!/usr/bin/env python3
"""Accuracy of the Gauss–Lobatto and Gauss–Radau rules against mpmath.

Every node of the chosen orders (or a seeded random sample of nodes of large
orders) is computed by kelvor (kelvor._ext.pair) and exactly by
tools/reference.py (Newton at 50 digits on the defining polynomial, started
from kelvor's angle, the zero identified by interlacing); θ, x and w are
measured in units in the last place of the exact value and counted as
correctly rounded when they equal the nearest double.

    # the table of the README (every node of orders 2 … 300 and 1000, and
    # random nodes of orders up to 10^12, indices above 2^31 included):
    python tools/endpoint_sweep.py table --output bench/endpoint-accuracy.md
    # the reference data of the tests (exact doubles):
    python tools/endpoint_sweep.py data --output tests/data/endpoint_reference.txt.gz

Both need the package built (bash tools/dev.sh demo) and take a few minutes on
two cores (--jobs).
"""

from __future__ import annotations

import argparse
import gzip
import math
import random
import sys
from collections.abc import Sequence
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import reference

KINDS = reference.ENDPOINT_KINDS
Case = tuple[str, int, int]


def ours(kind: str, n: int, k: int) -> tuple[float, float, float]:
    from kelvor import _ext

    theta, x, w = _ext.pair(n, k, faithful=True, kind=kind)
    return theta, x, w


def exact(case: Case) -> tuple[Case, tuple[float, float, float], tuple[Fraction, Fraction, Fraction]]:
    kind, n, k = case
    got = ours(kind, n, k)
    return case, got, reference.endpoint_exact(kind, n, k, got[0])


def ulps(got: float, value: Fraction) -> float:
    if value == 0:
        return 0.0 if got == 0 else math.inf
    return float(abs(Fraction(got) - value)) / math.ulp(float(value))


@dataclass
class Score:
    nodes: int = 0
    values: int = 0
    correct: int = 0
    worst: list[float] = field(default_factory=lambda: [0.0, 0.0, 0.0])

    def add(self, got: tuple[float, float, float], value: tuple[Fraction, Fraction, Fraction]) -> None:
        self.nodes += 1
        for i, (g, e) in enumerate(zip(got, value)):
            self.values += 1
            self.correct += g == float(e)
            self.worst[i] = max(self.worst[i], ulps(g, e))

    def cells(self) -> str:
        rate = 100 * self.correct / self.values if self.values else 0.0
        return f"{self.nodes} | {self.worst[0]:.3f} | {self.worst[1]:.3f} | {self.worst[2]:.3f} | {rate:.4f}%"


def every_node(orders: Sequence[int]) -> list[Case]:
    return [
        (kind, n, k)
        for n in orders
        for kind in KINDS
        if n >= (2 if kind == "lobatto" else 1)
        for k in range(1, n + 1)
    ]


def random_nodes(count: int, seed: int, low: int, high: int, large_index: bool = False) -> list[Case]:
    """Orders log-uniform in [low, high]; k uniform, or among the first and last
    30 nodes, or (large_index) above 2^31 from either end."""
    rng = random.Random(seed)
    cases = []
    for i in range(count):
        n = int(math.exp(rng.uniform(math.log(low), math.log(high))))
        kind = KINDS[i % 3]
        if large_index:
            k = rng.choice([rng.randint(2**31 + 1, n - 2**31), n + 1 - rng.randint(2**31 + 1, n // 2)])
        else:
            k = rng.choice(
                [rng.randint(1, n), rng.randint(1, min(n, 30)), n + 1 - rng.randint(1, min(n, 30))]
            )
        cases.append((kind, n, k))
    return cases


def run(
    cases: Sequence[Case], jobs: int
) -> list[tuple[Case, tuple[float, float, float], tuple[Fraction, Fraction, Fraction]]]:
    if jobs <= 1:
        return [exact(c) for c in cases]
    with ProcessPoolExecutor(jobs) as pool:
        return list(pool.map(exact, cases, chunksize=64))


GROUPS = {
    "orders 2 … 300, every node": lambda: every_node(range(2, 301)),
    "order 1000, every node": lambda: every_node([1000]),
    "orders 301 … 10^6, 3000 random nodes": lambda: random_nodes(3000, 1, 301, 10**6),
    "orders 10^6 … 10^12, 600 random nodes": lambda: random_nodes(600, 2, 10**6, 10**12),
    "orders 2^33 … 10^12, k > 2^31, 150 nodes": lambda: random_nodes(150, 3, 2**33, 10**12, large_index=True),
}


def table(jobs: int) -> str:
    lines = [
        "| nodes | rule | count | worst θ (ulp) | worst x (ulp) | worst w (ulp) | correctly rounded |",
        "|---|---|---|---|---|---|---|",
    ]
    for label, make in GROUPS.items():
        scores = {kind: Score() for kind in KINDS}
        for (kind, _, _), got, value in run(make(), jobs):
            scores[kind].add(got, value)
        for kind in KINDS:
            lines.append(f"| {label} | {kind} | {scores[kind].cells()} |")
        print(lines[-3], lines[-2], lines[-1], sep="\n", flush=True)
    return "\n".join(lines) + "\n"


DATA_HEADER = """\
# Gauss-Lobatto and Gauss-Radau reference nodes from mpmath ({digits} digits): Newton on the
# defining polynomial (tools/reference.py), rounded once to the nearest double.
# Generated by: python tools/endpoint_sweep.py data --output tests/data/endpoint_reference.txt.gz
# kind n k theta x w   (k = 1 nearest x = +1)
"""


def data_cases() -> list[Case]:
    """Every node of orders 2 … 80 (the tables and the first expanded orders),
    20 random nodes and the first and last five of every other order up to 300,
    every node of order 1000, and random nodes of large orders."""
    rng = random.Random(15)
    cases = every_node(range(1, 81))
    for n in range(81, 301):
        for kind in KINDS:
            ks = set(range(1, 6)) | set(range(n - 4, n + 1)) | {rng.randint(1, n) for _ in range(20)}
            cases.extend((kind, n, k) for k in sorted(ks))
    cases += every_node([1000])
    cases += random_nodes(300, 4, 301, 10**12) + random_nodes(60, 5, 2**33, 10**12, large_index=True)
    cases = [c for c in cases if not (c[0] == "lobatto" and c[1] < 2)]
    return cases


def data(jobs: int, output: Path) -> None:
    lines = [DATA_HEADER.format(digits=reference.DIGITS)]
    for (kind, n, k), _, value in run(data_cases(), jobs):
        lines.append(f"{kind} {n} {k} " + " ".join(repr(float(v)) for v in value) + "\n")
    output.parent.mkdir(parents=True, exist_ok=True)
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as out:
        out.write("".join(lines).encode("ascii"))


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("what", choices=["table", "data"])
    parser.add_argument("--output", type=Path)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args(argv)
    if args.what == "table":
        text = table(args.jobs)
        if args.output:
            args.output.write_text(text)
    else:
        data(args.jobs, args.output or Path("tests/data/endpoint_reference.txt.gz"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
