"""Data shared by the figure scripts: the repository's committed measurements and references."""

from __future__ import annotations

import gzip
import json
import re
from pathlib import Path

import numpy as np
import numpy.typing as npt

ROOT = Path(__file__).resolve().parents[2]
FloatArray = npt.NDArray[np.float64]


def reference_rule(n: int) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded n-point Gauss–Legendre rule, ascending, from the committed mpmath
    reference (tests/data/faithful_orders.txt.gz holds the nodes k ≤ (n + 1)/2 of each order,
    counted from x = +1; the others are their mirror images)."""
    half: dict[int, tuple[float, float]] = {}
    with gzip.open(ROOT / "tests/data/faithful_orders.txt.gz", "rt") as lines:
        for line in lines:
            if line.startswith("#"):
                continue
            fields = line.split()
            if int(fields[0]) == n:
                half[int(fields[1])] = (float(fields[4]), float(fields[5]))
    if not half:
        raise ValueError(f"order {n} is not in the reference file")
    node = {k: half[k] if k in half else (-half[n + 1 - k][0], half[n + 1 - k][1]) for k in range(1, n + 1)}
    ascending = [node[k] for k in range(n, 0, -1)]
    return np.array([x for x, _ in ascending]), np.array([w for _, w in ascending])


def ulp_distance(values: FloatArray, exact: FloatArray) -> FloatArray:
    """|value − exact| in units in the last place of the (correctly rounded) exact value."""
    return np.abs(values - exact) / np.spacing(np.abs(exact))


def benchmark_series() -> dict[str, dict[int, float]]:
    """Median seconds per call of every series of bench/results/results.json, by n."""
    results = json.loads((ROOT / "bench/results/results.json").read_text())
    series: dict[str, dict[int, float]] = {}
    for row in results["timings"]:
        series.setdefault(row["series"], {})[int(row["n"])] = float(row["median"])
    return series


def markdown_table(path: str, header: str) -> list[list[str]]:
    """The body rows of the table whose header line starts with *header* in a Markdown file
    of the repository (a docs page or a measurement under bench/)."""
    lines = (ROOT / path).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(header))
    rows = []
    for line in lines[start + 2 :]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def number(cell: str) -> float:
    """The first number of a table cell: '4.01', '1e+05', '4032.68 → 649.52 (0.16)' → 4032.68."""
    match = re.search(r"[0-9.]+(?:e[+-]?[0-9]+)?", cell.replace(",", ""))
    if match is None:
        raise ValueError(f"no number in {cell!r}")
    return float(match.group())


def after(cell: str) -> float:
    """The value after the arrow of a 'before → after (ratio)' cell."""
    return number(cell.split("→")[1])


def correctly_rounded_ns_per_node() -> dict[str, dict[int, float]]:
    """ns per node of whole calls kelvor.rule(n) at 1 and 2 threads, from the table of the
    correctly rounded rule's measurements on the performance page (bench/speed_targets.py)."""
    rows = markdown_table("docs/performance.md", "| n | cr 1 thr | cr 2 thr | formula 1 thr |")
    return {
        "1": {int(number(r[0])): after(r[1]) for r in rows},
        "2": {int(number(r[0])): after(r[2]) for r in rows},
    }
