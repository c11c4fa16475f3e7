"""Gauss–Lobatto and Gauss–Radau rules through kelvor._ext: every value against
the mpmath reference data (exact doubles, tests/data/endpoint_reference.txt.gz,
made by tools/endpoint_sweep.py), random nodes of large orders against mpmath
directly, exactness on polynomials of the rules' degree judged with fractions,
and slices against whole rules."""

from __future__ import annotations

import gzip
import math
import random
from fractions import Fraction
from pathlib import Path

import mpmath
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


def legendre_sums(x: np.ndarray, w: np.ndarray, top: int) -> list[mpmath.mpf]:
    """Σ_i w_i P_d(x_i) for d = 0 … top at 40 digits (the doubles x, w taken exactly;
    one three-term recurrence per node, stable on [−1, 1])."""
    with mpmath.workdps(40):
        sums = [mpmath.mpf(0)] * (top + 1)
        for xi, wi in zip(map(mpmath.mpf, x), map(mpmath.mpf, w)):
            p0, p1 = mpmath.mpf(1), xi
            sums[0] += wi
            for d in range(1, top + 1):
                sums[d] += wi * p1
                p0, p1 = p1, ((2 * d + 1) * xi * p1 - d * p0) / (d + 1)
        return sums


@pytest.mark.parametrize(
    ("kind", "n"),
    [(kind, n) for kind in KINDS for n in (1, 2, 3, 4, 7, 12, 64, 65, 80) if n >= smallest(kind)],
)
def test_polynomials_up_to_the_rules_degree_are_integrated_to_rounding(kind: str, n: int) -> None:
    """Σ w P_d(x) against ∫ P_d = 2·[d = 0], in 40-digit arithmetic on the doubles: within
    what the rounding of x and w allows for d ≤ 2n − 3 (Lobatto) or 2n − 2 (Radau),
    and far off one degree beyond, so the degree is exactly the rule's."""
    x, w = _ext.rule_slice(n, 0, n, faithful=True, kind=kind)
    degree = 2 * n - 3 if kind == "lobatto" else 2 * n - 2
    for d, total in enumerate(legendre_sums(x, w, degree + 1)):
        error = abs(float(total - (2 if d == 0 else 0)))
        bound = 4 * (d * d + 1) * 2.0**-53
        if d <= degree:
            assert error <= bound, (d, error)
        elif n > 1:
            assert error > 100 * bound, (d, error)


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


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("n", [5, 64, 65, 1001, 20_000])
def test_slices_and_pairs_are_the_whole_rule(kind: str, n: int, slice_ranges) -> None:  # type: ignore[no-untyped-def]
    x, w = _ext.rule_slice(n, 0, n, faithful=True, kind=kind)
    for start, stop in slice_ranges(n):
        xs, ws = _ext.rule_slice(n, start, stop, faithful=True, kind=kind)
        assert np.array_equal(xs, x[start:stop]) and np.array_equal(ws, w[start:stop])
    for p in {0, 1, n // 2, n // 2 + 1, n - 2, n - 1}:
        theta, xp, wp = _ext.pair(n, n - p, faithful=True, kind=kind)
        assert (xp, wp) == (x[p], w[p])
        assert abs(math.cos(theta) - xp) <= 2 * math.ulp(1.0)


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
