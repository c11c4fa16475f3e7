"""Accuracy of the pairs and rules against exact nodes and weights.

The exact values come from tools/reference.py: Newton's method on P_n(cos θ) at
50 digits, rounded directly to double. The asymptotic evaluator is meant to
give θ within 2 units in the last place and the weight within 3 of them; the
pairs measured beyond that are listed below with the error they have, so the
claim is checked everywhere else and those pairs cannot get worse unnoticed.
tools/accuracy.py measures a much wider sweep (bench/accuracy.md).
"""

from __future__ import annotations

import functools
import math
import random

import numpy as np
import pytest

mpmath = pytest.importorskip("mpmath", reason="the exact values need mpmath")

import reference  # noqa: E402  (needs mpmath, checked above)

import _kelvor  # noqa: E402

PI = 3.141592653589793
EPS = 2.0**-52
THETA_ULP = 2.0
WEIGHT_ULP = 3.0
# Pairs of the orders and samples below that the evaluator leaves beyond the
# claim, with the largest |ulp| error allowed to them: what mpmath measures,
# rounded up in the second decimal. The sine is correctly rounded at every one
# of them, so they are the formula's own error, not the C library's.
THETA_EXCEPTIONS: dict[tuple[int, int], float] = {
    (10**6, 23): 2.04,
    (10**6, 295328): 2.03,
    (10**6, 396194): 2.13,
}
WEIGHT_EXCEPTIONS: dict[tuple[int, int], float] = {
    (1000, 46): 3.70,
    (10**6, 372): 3.74,
    (10**6, 182755): 3.78,
}

EVERY_K_ORDERS = (101, 150, 1000)
SAMPLED_ORDERS = (12345, 10**5, 10**6)


@functools.cache
def exact_lower_half(n: int) -> tuple[tuple[mpmath.mpf, mpmath.mpf], ...]:
    """Exact (θ_k, w_k) for k = 1 … (n + 1)/2, each started from GLPair's θ."""
    return tuple(reference.exact_node(n, k, _kelvor.GLPair(n, k).theta) for k in range(1, (n + 1) // 2 + 1))


def sampled_indices(n: int) -> list[int]:
    """The table end and the series seams (k = 1, 2, 20, 21, 22, 23), the middle,
    and random indices, uniform and log-uniform, with a fixed seed per order."""
    half = (n + 1) // 2
    rng = random.Random(n)
    ks = {1, 2, 20, 21, 22, 23, half - 1, half}
    ks |= {rng.randint(1, half) for _ in range(15)}
    ks |= {int(math.exp(rng.uniform(0.0, math.log(half)))) for _ in range(15)}
    return sorted(ks)


def beyond_claim(n: int, ks: list[int], exact: list[tuple[mpmath.mpf, mpmath.mpf]]) -> list[str]:
    """Pairs whose θ or weight is farther from the exact value than allowed."""
    bad = []
    for k, (theta, weight) in zip(ks, exact):
        pair = _kelvor.GLPair(n, k)
        e_theta = reference.ulp_error(pair.theta, theta)
        e_weight = reference.ulp_error(pair.weight, weight)
        if abs(e_theta) > THETA_EXCEPTIONS.get((n, k), THETA_ULP) or abs(e_weight) > WEIGHT_EXCEPTIONS.get(
            (n, k), WEIGHT_ULP
        ):
            bad.append(f"k={k}: θ {e_theta:+.3f} ulp, w {e_weight:+.3f} ulp")
    return bad


# --- the reference itself --------------------------------------------------------------


CLOSED_FORMS = {
    (2, 1): (lambda m: 1 / m.sqrt(3), lambda m: m.mpf(1)),
    (3, 1): (lambda m: m.sqrt(m.mpf(3) / 5), lambda m: m.mpf(5) / 9),
    (3, 2): (lambda m: m.mpf(0), lambda m: m.mpf(8) / 9),
    (4, 1): (lambda m: m.sqrt(m.mpf(3) / 7 + 2 * m.sqrt(m.mpf(6) / 5) / 7), lambda m: (18 - m.sqrt(30)) / 36),
    (4, 2): (lambda m: m.sqrt(m.mpf(3) / 7 - 2 * m.sqrt(m.mpf(6) / 5) / 7), lambda m: (18 + m.sqrt(30)) / 36),
    (5, 3): (lambda m: m.mpf(0), lambda m: m.mpf(128) / 225),
}


@pytest.mark.parametrize(("n", "k"), list(CLOSED_FORMS))
def test_reference_gives_closed_form_rules(n: int, k: int) -> None:
    node, weight_of = CLOSED_FORMS[n, k]
    with mpmath.workdps(60):
        theta_exact = mpmath.acos(node(mpmath))
        theta, weight = reference.exact_node(n, k, float(theta_exact) + 1e-9)
        assert abs(theta - theta_exact) < mpmath.mpf(10) ** -48
        assert abs(weight - weight_of(mpmath)) < mpmath.mpf(10) ** -48


@pytest.mark.parametrize(("n", "ks"), [(12345, (1, 38, 39, 40, 3000, 6173)), (10**5, (1, 39, 50000))])
def test_reference_methods_agree(n: int, ks: tuple[int, ...]) -> None:
    """The recurrence and the expansions (hypergeometric at the ends, Stieltjes
    elsewhere, switching near k = 39) are independent roads to the same zeros."""
    for k in ks:
        start = _kelvor.GLPair(n, k).theta
        theta_r, weight_r = reference.exact_node(n, k, start, method="recurrence")
        theta_e, weight_e = reference.exact_node(n, k, start, method="expansion")
        with mpmath.workdps(60):
            assert abs(theta_r - theta_e) <= theta_r * mpmath.mpf(10) ** -48, k
            assert abs(weight_r - weight_e) <= weight_r * mpmath.mpf(10) ** -48, k


def test_reference_rule_integrates_its_degree() -> None:
    """The exact 101-point rule integrates x^j exactly up to j = 201."""
    n = 101
    with mpmath.workdps(60):
        pairs = list(exact_lower_half(n))
        nodes = [(mpmath.cos(t), w) for t, w in pairs] + [(-mpmath.cos(t), w) for t, w in pairs[: n // 2]]
        for j in (0, 2, 100, 200):
            total = mpmath.fsum(w * x**j for x, w in nodes)
            assert abs(total - mpmath.mpf(2) / (j + 1)) < mpmath.mpf(10) ** -45, j


def test_reference_refuses_a_start_near_another_zero() -> None:
    n, k = 1000, 10
    start = _kelvor.GLPair(n, k + 1).theta  # the neighbouring zero
    with pytest.raises(ValueError, match="bracket"):
        reference.exact_node(n, k, start)


@pytest.mark.parametrize(
    ("value", "exact_minus_one", "ulps"),
    [
        (1.0, 0, 0.0),
        (1.0 + EPS, 0, 1.0),
        (1.0 - EPS / 2, 0, -0.5),  # the ulp of the exact value's binade [1, 2)
        (1.0, -(2.0**-60), 2.0**-7),  # the exact value lies in [½, 1): ulp 2⁻⁵³
        (-1.0 - 2 * EPS, -2, -2.0),  # signed: below the exact −1
    ],
)
def test_ulp_error_is_in_units_of_the_exact_binade(value: float, exact_minus_one: float, ulps: float) -> None:
    with mpmath.workdps(60):
        exact = 1 + mpmath.mpf(exact_minus_one)
        assert reference.ulp_error(value, exact) == ulps


def test_nearest_double_rounds_once_from_binary() -> None:
    with mpmath.workdps(60):
        tie = mpmath.mpf(1) + mpmath.mpf(2) ** -53  # exactly halfway: ties go to even
        assert reference.nearest_double(tie) == 1.0
        assert reference.nearest_double(tie + mpmath.mpf(2) ** -200) == 1.0 + EPS
        assert reference.nearest_double(-tie - mpmath.mpf(2) ** -200) == -1.0 - EPS


# --- the asymptotic evaluator ---------------------------------------------------------


@pytest.mark.parametrize("n", EVERY_K_ORDERS)
def test_every_pair_within_claim(n: int) -> None:
    ks = list(range(1, (n + 1) // 2 + 1))
    bad = beyond_claim(n, ks, list(exact_lower_half(n)))
    assert not bad, "\n".join(bad)


@pytest.mark.parametrize("n", EVERY_K_ORDERS)
def test_upper_half_mirrors_lower_half(n: int) -> None:
    for k in range(1, n // 2 + 1):
        lower, upper = _kelvor.GLPair(n, k), _kelvor.GLPair(n, n + 1 - k)
        assert upper.weight == lower.weight, k
        assert upper.theta == PI - lower.theta, k


@pytest.mark.parametrize("n", SAMPLED_ORDERS)
def test_sampled_pairs_within_claim(n: int) -> None:
    ks = sampled_indices(n)
    exact = [reference.exact_node(n, k, _kelvor.GLPair(n, k).theta) for k in ks]
    bad = beyond_claim(n, ks, exact)
    assert not bad, "\n".join(bad)


# --- the Newton rule ---------------------------------------------------------------------

NEWTON_STEP = 1e-15  # the solver stops once a step is at most this


def newton_weight_bound(n: int, x: np.ndarray) -> np.ndarray:
    """Relative error allowed to a Newton weight at node x.

    The weight uses P_n' from the iterate before the last, which is within
    NEWTON_STEP of the node; at a zero P_n''/P_n' = 2x/(1 − x²) (Legendre's
    equation), so P_n'² is off by a relative 4|x|·NEWTON_STEP/(1 − x²). The
    factors 1 − u² and x² − 1 are rounded near 1 and lose a relative 2⁻⁵³/(1 − x²)
    each. The n-step recurrence, neutrally stable on [−1, 1], accumulates at
    most n·ε. 8ε covers the remaining roundings (and the fast weight's 3 ulp).
    """
    return (4 * np.abs(x) * NEWTON_STEP + 2 * EPS) / (1 - x * x) + n * EPS + 8 * EPS


@pytest.mark.parametrize(
    "orders",
    [range(1, 101), range(101, 301), (500, 1000, 1001, 2000, 2001, 3000)],
    ids=["tables", "101-300", "larger"],
)
def test_fast_rule_agrees_with_newton_rule(orders: range | tuple[int, ...]) -> None:
    """Nodes within 4.5ε absolutely: the fast node cos θ carries sin θ times
    θ's 2 ulp (≤ 2ε), the roundings of π and of π − θ (≤ 1.6ε) and of the
    cosine (≤ ε/4); the Newton node is within 0.3ε of the exact one (measured;
    see test_newton_rule_against_exact_rule). Measured: at most 2.64ε apart up
    to n = 4000. Weights within newton_weight_bound (measured: up to 0.93 of
    it, at n = 281, where the last Newton step was just under its tolerance)."""
    for n in orders:
        x, w = _kelvor.roots_legendre(n)
        xb, wb = _kelvor.roots_legendre_brute(n)
        assert np.max(np.abs(x - xb), initial=0.0) <= 4.5 * EPS, n
        assert np.all(np.abs(w - wb) / wb <= newton_weight_bound(n, xb)), n


@pytest.mark.parametrize("n", EVERY_K_ORDERS)
def test_newton_rule_against_exact_rule(n: int) -> None:
    """The Newton nodes are within ε of the exact ones (measured: 0.27ε; the
    iteration ends on the rounding noise of the recurrence), its weights
    within newton_weight_bound."""
    xb, wb = _kelvor.roots_legendre_brute(n)
    with mpmath.workdps(60):
        for k, (theta, weight) in enumerate(exact_lower_half(n), start=1):
            i = n - k  # ascending position of node k
            assert abs(float(xb[i]) - mpmath.cos(theta)) <= EPS, k
            assert abs(float(wb[i]) - weight) <= weight * float(newton_weight_bound(n, xb[i : i + 1])[0]), k
