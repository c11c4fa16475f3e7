"""The correctly rounded default against the formula path, whole calls from Python.

    OMP_NUM_THREADS=1 python bench/default_vs_formula.py > one.jsonl
    OMP_NUM_THREADS=2 python bench/default_vs_formula.py > two.jsonl
    python bench/default_vs_formula.py --table one.jsonl two.jsonl

Times ``kelvor.rule(n)`` (correctly rounded) and ``kelvor.rule(n, faithful=False)``
(formula path) at each n, allocation and hand-off to NumPy included: the median of
repeated samples, each sample long enough (≥ 20 ms) to average out the timer. Run it
once per thread count (OpenMP reads OMP_NUM_THREADS at start-up), then print the
markdown table from the JSON lines.
"""

from __future__ import annotations

import json
import statistics
import sys
import time
from collections.abc import Callable

ORDERS = [1, 10, 100, 101, 150, 300, 500, 700, 1000, 10**4, 10**5, 10**6, 10**7]


def median_seconds(fn: Callable[[], object], budget: float = 0.6) -> float:
    fn()
    reps = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(reps):
            fn()
        if time.perf_counter() - t0 > 0.02:
            break
        reps *= 4
    samples = []
    end = time.perf_counter() + budget
    while time.perf_counter() < end or len(samples) < 5:
        t0 = time.perf_counter()
        for _ in range(reps):
            fn()
        samples.append((time.perf_counter() - t0) / reps)
    return statistics.median(samples)


def measure() -> None:
    import kelvor

    for n in ORDERS:
        for faithful in (False, True):
            seconds = median_seconds(lambda n=n, faithful=faithful: kelvor.rule(n, faithful=faithful))
            print(json.dumps({"n": n, "faithful": faithful, "seconds": seconds}), flush=True)


def readable(seconds: float) -> str:
    if seconds < 1e-3:
        return f"{seconds * 1e6:.1f} µs"
    return f"{seconds * 1e3:.2f} ms" if seconds < 1 else f"{seconds:.2f} s"


def table(one: str, two: str) -> None:
    runs = []
    for path in (one, two):
        with open(path, encoding="utf-8") as lines:
            records = [json.loads(line) for line in lines]
        runs.append({(r["n"], r["faithful"]): r["seconds"] for r in records})
    print("| n | formula, 1 thr | default, 1 thr | ratio | formula, 2 thr | default, 2 thr | ratio |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in sorted({n for n, _ in runs[0]}):
        cells = []
        for run in runs:
            formula, default = run[(n, False)], run[(n, True)]
            cells += [readable(formula), readable(default), f"{default / formula:.2f}"]
        print(f"| {n:,} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--table"]:
        table(sys.argv[2], sys.argv[3])
    else:
        measure()
