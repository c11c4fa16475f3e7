"""The Gauss-Legendre values nearest to a rounding midpoint, through the package.

tests/data/worst_cases_legendre.txt is written by tools/worst_cases.py from
certified python-flint balls; each line holds the correctly rounded double.
The C++ tests take the same file through every kernel build, thread count and
the precise path forced; here the public functions must return the same bits,
pairs from both halves of the rule and whole rules in two thread counts.
"""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import kelvor

REPO = Path(__file__).resolve().parents[2]
WORST_CASES = REPO / "tests" / "data" / "worst_cases_legendre.txt"
# Whole rules up to this order are cheap enough to take for every case on file.
WHOLE_RULE_MAX_ORDER = 2_000_000


def read_worst_cases() -> list[tuple[int, int, str, float]]:
    cases = []
    for line in WORST_CASES.read_text(encoding="ascii").splitlines():
        if line.startswith("#") or not line.strip():
            continue
        n, k, quantity, value, _distance = line.split()
        cases.append((int(n), int(k), quantity, float.fromhex(value)))
    return cases


def test_pairs_from_both_halves_are_the_nearest_doubles() -> None:
    cases = read_worst_cases()
    assert len(cases) >= 100
    for n, k, quantity, value in cases:
        lower = kelvor.pair(n, k)
        upper = kelvor.pair(n, n - k + 1)
        got = {
            "theta": (lower.theta, lower.theta),
            "theta_mirror": (upper.theta, upper.theta),
            "x": (lower.x, -upper.x),
            "w": (lower.weight, upper.weight),
        }[quantity]
        assert all(g == value for g in got), (n, k, quantity, got)


def test_the_known_case() -> None:
    # θ of node 419 of order 977 lies 1.02e-7 ulp above a rounding midpoint.
    assert kelvor.pair(977, 419).theta == 1.3458229697750104


RULES_CHECK = """
import sys
import numpy as np
import kelvor
cases = [tuple(line.split()) for line in sys.stdin.read().splitlines()]
for n, k, quantity, value in cases:
    n, k, value = int(n), int(k), float.fromhex(value)
    x, w = kelvor.rule(n)
    got = x[n - k] if quantity == "x" else w[n - k]
    mirror = -x[k - 1] if quantity == "x" else w[k - 1]
    assert got == value and mirror == value, (n, k, quantity, got, mirror, value)
print("ok")
"""


def test_whole_rules_on_one_and_two_threads() -> None:
    # Whole rules of the orders on file that a rule of this size allows, in a
    # child process per thread count (OpenMP reads it at start-up).
    cases = [c for c in read_worst_cases() if c[2] in ("x", "w") and c[0] <= WHOLE_RULE_MAX_ORDER]
    assert cases
    lines = "\n".join(f"{n} {k} {q} {v.hex()}" for n, k, q, v in cases)
    for threads in ("1", "2"):
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        result = subprocess.run(
            [sys.executable, "-c", RULES_CHECK],
            input=lines,
            capture_output=True,
            text=True,
            env=env,
            timeout=600,
            check=False,
        )
        assert result.returncode == 0 and result.stdout.strip() == "ok", result.stderr
