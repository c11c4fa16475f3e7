"""Gauss–Lobatto and Gauss–Radau rules through kelvor._ext: every value against
the mpmath reference data (exact doubles, tests/data/endpoint_reference.txt.gz,
made by tools/endpoint_sweep.py), random nodes of large orders against mpmath
directly, and the end weights and mirror image these rules have. (Their degree,
slices, threads, fork and Ctrl-C: the registry's property suite, test_families.py.)"""

from __future__ import annotations

import gzip
import math
import random
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest
import reference

from kelvor import _ext

DATA = Path(__file__).resolve().parents[2] / "tests" / "data" / "endpoint_reference.txt.gz"
KINDS = ("lobatto", "radau-left", "radau-right")


def smallest(kind: str) -> int:
    return 2 if kind == "lobatto" else 1


def ulps(got: float, exact: float) -> float:
    if exact == 0.0:
        return 0.0 if got == 0.0 else math.inf
    return abs(got - exact) / math.ulp(exact)


def test_every_value_of_the_reference_data_is_within_one_ulp_and_nearly_always_correctly_rounded() -> None:
    values = correct = 0
    worst = 0.0
    misses = []
    with gzip.open(DATA, "rt") as lines:
        for line in lines:
            if line.startswith("#"):
                continue
            kind, n, k, *exact = line.split()
            got = _ext.pair(int(n), int(k), faithful=True, kind=kind)
            for g, e in zip(got, map(float, exact)):
                values += 1
                correct += g == e
                worst = max(worst, ulps(g, e))
                if g != e:
                    misses.append((kind, n, k, g, e))
    assert values > 90_000  # the file is all there
    assert worst <= 1.0, misses[:10]
    assert correct / values >= 0.999, misses[:10]


@pytest.mark.slow
def test_random_nodes_of_large_orders_against_mpmath() -> None:
    rng = random.Random(2026)
    cases = []
    for i in range(24):
        n = rng.choice([rng.randint(301, 10**6), rng.randint(10**9, 10**12), rng.randint(2**33, 10**12)])
        k = rng.choice(
            [
                rng.randint(1, n),
                rng.randint(1, 25),
                n + 1 - rng.randint(1, 25),
                rng.randint(2**31 + 1, n) if n > 2**32 else n // 2,
            ]
        )
        cases.append((KINDS[i % 3], n, k))
    # the largest orders, where indices wrap if computed carelessly and doubles cannot tell zeros apart
    for n in (2**64 - 1, 2**53 + 1):
        cases += [(kind, n, k) for kind in KINDS for k in (2, n // 2, n // 2 + 1, n - 2**33)]
    for kind, n, k in cases:
        got = _ext.pair(n, k, faithful=True, kind=kind)
        exact = reference.endpoint_rounded(kind, n, k, got[0])
        for g, e in zip(got, exact):
            assert ulps(g, e) <= 1.0, (kind, n, k, got, exact)


@pytest.mark.parametrize("kind", KINDS)
def test_whole_rules_have_exact_ends_symmetry_and_weights_adding_to_two(kind: str) -> None:
    for n in [*range(smallest(kind), 70), 101, 1000, 4097, 100_001]:
        x, w = _ext.rule_slice(n, 0, n, faithful=True, kind=kind)
        if kind != "radau-right":
            assert x[0] == -1.0
        if kind != "radau-left":
            assert x[-1] == 1.0
        assert np.all(np.diff(x) > 0)
        assert abs(math.fsum(w) - 2.0) <= 4 * 2.0**-52, n
        if kind == "lobatto":
            assert np.array_equal(x, -x[::-1]) and np.array_equal(w, w[::-1])
            assert w[0] == float(Fraction(2, n * (n - 1)))
        else:
            assert (w[0] if kind == "radau-left" else w[-1]) == float(Fraction(2, n * n))


def test_the_right_radau_rule_mirrors_the_left_one() -> None:
    for n in (1, 2, 9, 64, 65, 777):
        xl, wl = _ext.rule_slice(n, 0, n, faithful=True, kind="radau-left")
        xr, wr = _ext.rule_slice(n, 0, n, faithful=True, kind="radau-right")
        assert np.array_equal(xr, -xl[::-1]) and np.array_equal(wr, wl[::-1])


@pytest.mark.parametrize(
    ("call", "error"),
    [
        (lambda: _ext.pair(1, 1, faithful=True, kind="lobatto"), ValueError),
        (lambda: _ext.pair(5, 6, faithful=True, kind="radau-left"), ValueError),
        (lambda: _ext.pair(5, 1, faithful=True, kind="gauss"), ValueError),
        (lambda: _ext.pair(5, 1, faithful=False, kind="lobatto"), ValueError),
        (lambda: _ext.rule_slice(1, 0, 1, faithful=True, kind="lobatto"), ValueError),
        (lambda: _ext.rule_slice(5, 0, 6, faithful=True, kind="radau-right"), ValueError),
        (lambda: _ext.rule_slice(5, 0, 5, faithful=False, kind="radau-left"), ValueError),
    ],
)
def test_bad_requests_are_refused_clearly(call, error) -> None:  # type: ignore[no-untyped-def]
    with pytest.raises(error):
        call()
