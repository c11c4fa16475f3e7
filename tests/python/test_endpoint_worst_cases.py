"""The Gauss-Lobatto and Gauss-Radau values nearest to a rounding midpoint, through the package.

tests/data/worst_cases_{lobatto,radau}.txt are written by tools/endpoint_worst_cases.py from
certified python-flint balls; each line holds the correctly rounded double of a value of the
Lobatto or the left Radau rule (k counted from x = +1). The C++ tests take the same files
through every kernel build, thread count and the precise path forced; here the public
functions must return the same bits: pairs of the rule and of its mirror (the other half of
the Lobatto rule, the right Radau rule), and whole rules in two thread counts.
"""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

import kelvor

DATA = Path(__file__).resolve().parents[2] / "tests" / "data"
# The rule on file and the rule whose node n + 1 − k mirrors its node k.
RULES = {"lobatto": ("lobatto", "lobatto"), "radau": ("radau-left", "radau-right")}


def read_worst_cases(rule: str) -> list[tuple[int, int, str, float]]:
    cases = []
    for line in (DATA / f"worst_cases_{rule}.txt").read_text(encoding="ascii").splitlines():
        if line.startswith("#") or not line.strip():
            continue
        _rule, n, k, quantity, value, _distance = line.split()
        cases.append((int(n), int(k), quantity, float.fromhex(value)))
    return cases


@pytest.mark.parametrize("rule", RULES)
def test_pairs_of_the_rule_and_its_mirror_are_the_nearest_doubles(rule: str) -> None:
    kind, mirror_kind = RULES[rule]
    cases = read_worst_cases(rule)
    assert len(cases) >= 100
    for n, k, quantity, value in cases:
        node = kelvor.pair(n, k, kind=kind)  # type: ignore[arg-type]
        mirror = kelvor.pair(n, n + 1 - k, kind=mirror_kind)  # type: ignore[arg-type]
        got = {
            "theta": (node.theta,),
            "theta_mirror": (mirror.theta,),
            "x": (node.x, -mirror.x),
            "w": (node.weight, mirror.weight),
        }[quantity]
        assert all(g == value for g in got), (rule, n, k, quantity, got, value)


RULES_CHECK = """
import sys
import kelvor
kind, mirror_kind = sys.argv[1], sys.argv[2]
for line in sys.stdin.read().splitlines():
    n, k, quantity, value = line.split()
    n, k, value = int(n), int(k), float.fromhex(value)
    x, w = kelvor.rule(n, kind=kind)
    xm, wm = kelvor.rule(n, kind=mirror_kind)
    got = (x[n - k], -xm[k - 1]) if quantity == "x" else (w[n - k], wm[k - 1])
    assert all(g == value for g in got), (n, k, quantity, got, value)
print("ok")
"""


@pytest.mark.parametrize("rule", RULES)
def test_whole_rules_on_one_and_two_threads(rule: str) -> None:
    # In a child process per thread count (OpenMP reads it at start-up).
    cases = [c for c in read_worst_cases(rule) if c[2] in ("x", "w")]
    assert cases
    lines = "\n".join(f"{n} {k} {q} {v.hex()}" for n, k, q, v in cases)
    for threads in ("1", "2"):
        result = subprocess.run(
            [sys.executable, "-c", RULES_CHECK, *RULES[rule]],
            input=lines,
            capture_output=True,
            text=True,
            env=dict(os.environ, OMP_NUM_THREADS=threads),
            timeout=600,
            check=False,
        )
        assert result.returncode == 0 and result.stdout.strip() == "ok", result.stderr
