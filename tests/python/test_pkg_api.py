"""The everyday Python layer: rules on any interval, single pairs, integration, barycentric weights.

References come from mpmath through tools/reference.py: Newton's method on
P_n(cos θ) at 50 digits, weights from the derivative at the zero.
"""

from __future__ import annotations

import math
import re
import sys
from collections.abc import Callable
from fractions import Fraction
from functools import cache

import mpmath
import numpy as np
import numpy.typing as npt
import pytest
import reference
from dask.base import compute
from hypothesis import assume, given, settings
from hypothesis import strategies as st
from test_faithful import ORDERS_FILE, read_reference

import _kelvor
import kelvor
import kelvor.dask
from kelvor import _ext

FloatArray = npt.NDArray[np.float64]
EPS = 2.0**-52
REFERENCE = read_reference(ORDERS_FILE)  # n, k, θ, π − θ, x, w: nearest doubles from mpmath


@cache
def exact_node(n: int, k: int) -> tuple[mpmath.mpf, mpmath.mpf, mpmath.mpf]:
    """(θ, x, w) of node k (counted from x = +1, any k ≤ n) of the n-point rule."""
    mirror = 2 * k > n + 1
    theta, weight = reference.exact_node(n, n + 1 - k if mirror else k)
    with mpmath.workdps(reference.DIGITS):
        x = mpmath.mpf(0) if reference.is_centre(n, k) else mpmath.cos(theta)
        return (mpmath.pi - theta, -x, weight) if mirror else (theta, x, weight)


def exact_rule(n: int) -> list[tuple[mpmath.mpf, mpmath.mpf]]:
    """(x, w) ascending in x."""
    return [exact_node(n, k)[1:] for k in range(n, 0, -1)]


def ulp_distance(a: float, b: float) -> float:
    return abs(a - b) / math.ulp(max(abs(a), abs(b), 5e-324))


# ---------------------------------------------------------------------------------------
# Re-exports and the rule on [-1, 1]


@pytest.mark.parametrize("name", ["QuadPair", "GLPair"])
def test_low_level_interface_is_reexported_unchanged(name: str) -> None:
    assert getattr(kelvor, name) is getattr(_kelvor, name)
    assert kelvor._kelvor is _kelvor


@pytest.mark.parametrize("n", [1, 2, 3, 64, 100, 101, 1001, 4096])
def test_default_interval_is_the_rule_itself_bit_for_bit(n: int) -> None:
    x, w = kelvor.rule(n, faithful=False)
    xr, wr = _kelvor.roots_legendre(n)
    assert x.dtype == w.dtype == np.float64 and x.shape == w.shape == (n,)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()
    x, w = kelvor.rule(n)
    xr, wr = _ext.rule_slice(n, 0, n, faithful=True)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()


# The default call spelt with NumPy scalars, int bounds or arrays to fill: each is checked
# in full and must give the arrays of the plain call.
SPELLINGS: dict[str, Callable[[int, bool], tuple[FloatArray, FloatArray]]] = {
    "numpy order": lambda n, f: kelvor.rule(np.int64(n), faithful=f),
    "int bounds": lambda n, f: kelvor.rule(n, -1, 1, faithful=f),
    "numpy bounds": lambda n, f: kelvor.rule(n, np.float64(-1.0), np.float64(1.0), faithful=f),
    "numpy faithful": lambda n, f: kelvor.rule(n, faithful=np.bool_(f)),  # type: ignore[arg-type]
    "out": lambda n, f: kelvor.rule(n, faithful=f, out=(np.empty(n), np.empty(n))),
}


@pytest.mark.parametrize("faithful", [True, False])
@pytest.mark.parametrize("spelling", SPELLINGS)
def test_every_spelling_of_the_default_call_gives_the_same_rule(spelling: str, faithful: bool) -> None:
    for n in (1, 2, 7, 1000, 1025):
        x, w = SPELLINGS[spelling](n, faithful)
        xr, wr = kelvor.rule(n, faithful=faithful)
        assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()


def reference_rule(n: int) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded rule (mpmath, tests/data), ascending: x and w of the lower half
    k ≤ (n + 1)/2 mirrored, the centre node of an odd order 0."""
    rows = REFERENCE[REFERENCE[:, 0] == n]
    x_right, w_right = rows[:, 4].astype(np.float64), rows[:, 5].astype(np.float64)  # k = 1, 2, … from x = +1
    middle = n // 2
    return np.concatenate([-x_right[:middle], x_right[::-1]]), np.concatenate(
        [w_right[:middle], w_right[::-1]]
    )


@pytest.mark.parametrize("n", [1, 2, 3, 5, 64, 100, 101, 150, 299, 300, 1000])
def test_default_rule_and_pairs_are_correctly_rounded_and_symmetric(n: int) -> None:
    x, w = kelvor.rule(n)
    xr, wr = reference_rule(n)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()
    assert (x == -x[::-1]).all() and (w == w[::-1]).all()
    if n % 2:
        assert x[n // 2] == 0.0
    rows = REFERENCE[REFERENCE[:, 0] == n]
    for k in sorted({1, 2, (n + 1) // 2} & set(range(1, (n + 1) // 2 + 1))):  # the rows cover k ≤ (n + 1)/2
        _, _, theta, _, xk, wk = rows[k - 1]
        assert kelvor.pair(n, k) == (theta, xk, wk)


# ---------------------------------------------------------------------------------------
# Mapped rules


INTERVALS = [
    (0.0, 1.0),
    (-3.0, 7.5),
    (1e6, 1e6 + 1.0),  # nodes carry the absolute, not relative, error of doubles near 1e6
    (1e-300, 3e-300),
    (-5e307, 1.2e308),  # b − a is close to the largest double
    (1e308, 1.7e308),  # a + b overflows; the midpoint must not
    (-2.0, -0.25),
]


@pytest.mark.parametrize("n", [1, 2, 7, 20, 100])
@pytest.mark.parametrize(("a", "b"), INTERVALS)
def test_mapped_rule_matches_exact_mapping(n: int, a: float, b: float) -> None:
    x, w = kelvor.rule(n, a, b)
    scale = max(abs(a), abs(b))
    with mpmath.workdps(40):
        ma, mb = mpmath.mpf(a), mpmath.mpf(b)
        for i, (xe, we) in enumerate(exact_rule(n)):
            node = float((ma + mb) / 2 + (mb - ma) / 2 * xe)
            weight = float((mb - ma) / 2 * we)
            # one rounding each for mid, half, the product and the sum, plus the node on [-1, 1]
            assert abs(x[i] - node) <= 3 * math.ulp(scale), (i, x[i], node)
            assert ulp_distance(w[i], weight) <= 6, (i, w[i], weight)
    assert (np.diff(x) >= 0).all()


@pytest.mark.parametrize("n", [1, 4, 5, 333])
@pytest.mark.parametrize(("a", "b"), [(0.0, 1.0), (-3.0, 7.5), (-1.0, 1.0), (1e6, 1e6 + 1.0)])
def test_reversed_bounds_negate_the_weights_exactly(n: int, a: float, b: float) -> None:
    x, w = kelvor.rule(n, a, b)
    xr, wr = kelvor.rule(n, b, a)
    assert xr.tobytes() == x.tobytes()
    assert (wr == -w).all() and (wr < 0).all()


def test_empty_interval_gives_zero_weights_at_the_bound() -> None:
    x, w = kelvor.rule(4, 2.5, 2.5)
    assert (x == 2.5).all() and (w == 0.0).all()


finite = st.floats(min_value=-1e300, max_value=1e300, allow_nan=False, allow_infinity=False)


@settings(max_examples=200, deadline=None)
@given(a=finite, b=finite, n=st.integers(1, 130))
def test_mapped_nodes_ascend_inside_the_interval(a: float, b: float, n: int) -> None:
    # Intervals narrower than twice the smallest normal double are refused (their own test)
    assume(a == b or abs(b - a) >= 2 * sys.float_info.min)
    x, w = kelvor.rule(n, a, b)
    lo, hi = min(a, b), max(a, b)
    assert (np.diff(x) >= 0).all()
    assert (x >= lo).all() and (x <= hi).all()
    assert ((np.sign(w) == np.sign(b - a)) | (w == 0)).all()


@pytest.mark.parametrize(
    ("args", "error", "text"),
    [
        ((0,), ValueError, "n=0"),
        ((-5,), ValueError, "n=-5"),
        ((3.0,), TypeError, "integer"),
        ((True,), TypeError, "integer"),
        ((3, math.inf, 1.0), ValueError, "a=inf"),
        ((3, 0.0, -math.inf), ValueError, "b=-inf"),
        ((3, math.nan, 1.0), ValueError, "a=nan"),
        ((3, -1e308, 1e308), ValueError, "too wide"),
        ((3, "0", 1.0), TypeError, "real number"),
        ((3, 0.0, 1j), TypeError, "real number"),
        ((3, 10**400, 1.0), ValueError, "bound a .* beyond the largest double"),
        ((3, 0.0, -Fraction(10**400)), ValueError, "bound b .* beyond the largest double"),
        ((3, 5e-324, 1e-323), ValueError, "too narrow"),  # half the width is not a double
        ((3, 0.0, 4e-308), ValueError, "too narrow"),  # half of it would be subnormal
        ((np.array([3]),), TypeError, "integer"),
        ((np.bool_(True),), TypeError, "integer"),
    ],
)
def test_rule_refuses_bad_input_clearly(args: tuple[object, ...], error: type[Exception], text: str) -> None:
    with pytest.raises(error, match=text):
        kelvor.rule(*args)  # type: ignore[arg-type]


@pytest.mark.parametrize("n", [np.int64(5), np.array(5), np.array(5, dtype=np.uint8)])
def test_integer_like_arguments_are_accepted(n: object) -> None:
    # Anything with __index__, as the SupportsIndex annotation says (a 0-d array too, as
    # numpy.polynomial.legendre.leggauss takes it).
    x, w = kelvor.rule(n, np.float64(0.5), 2)  # type: ignore[arg-type]
    xr, wr = kelvor.rule(5, 0.5, 2.0)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()
    assert kelvor.pair(n, np.array(2)) == kelvor.pair(5, 2)  # type: ignore[arg-type]


def test_the_narrowest_intervals_that_keep_their_precision_are_accepted() -> None:
    a, b = 0.0, 2 * sys.float_info.min  # half the width is the smallest normal double
    x, w = kelvor.rule(3, a, b)
    _, wr = kelvor.rule(3)
    assert (w == wr * sys.float_info.min).all() and (a <= x).all() and (x <= b).all()
    assert (kelvor.rule(3, 1e-300, 1e-300)[1] == 0.0).all()  # a == b stays the empty interval


# ---------------------------------------------------------------------------------------
# The faithful keyword and the largest orders, across the user layer


WITH_FAITHFUL: dict[str, Callable[[object], object]] = {
    "rule": lambda faithful: kelvor.rule(3, faithful=faithful),  # type: ignore[arg-type]
    "pair": lambda faithful: kelvor.pair(3, 2, faithful=faithful),  # type: ignore[arg-type]
    "integrate": lambda faithful: kelvor.integrate(np.sign, -1.0, 1.0, 3, chunk=2, faithful=faithful),  # type: ignore[arg-type]
    "barycentric_weights": lambda faithful: kelvor.barycentric_weights(3, faithful=faithful),  # type: ignore[arg-type]
    "dask.rule": lambda faithful: compute(*kelvor.dask.rule(3, faithful=faithful), scheduler="sync"),  # type: ignore[arg-type, no-untyped-call]
    "dask.integrate": lambda faithful: kelvor.dask.integrate(
        np.sign,
        -1.0,
        1.0,
        3,
        chunks=2,
        faithful=faithful,  # type: ignore[arg-type]
    ),
}


@pytest.mark.parametrize("name", WITH_FAITHFUL)
def test_faithful_takes_true_or_false_and_nothing_else(name: str) -> None:
    call = WITH_FAITHFUL[name]
    for value in (True, False):
        assert np.asarray(call(np.bool_(value))).tobytes() == np.asarray(call(value)).tobytes()
    assert (
        np.asarray(call(True)).tobytes() != np.asarray(call(False)).tobytes()
    )  # the centre node: exactly 0, or cos(π/2)
    for bad in (None, "no", 0, 1, 1.0, np.int64(1)):
        with pytest.raises(TypeError, match=re.escape(f"faithful must be True or False, got {bad!r}")):
            call(bad)


@pytest.mark.parametrize(
    ("call", "n", "largest"),
    [
        (lambda n: kelvor.rule(n), 2**64, "rule, 2**60 - 1"),
        (lambda n: kelvor.rule(n, faithful=False), 2**60, "rule, 2**60 - 1"),
        (lambda n: kelvor.pair(n, 1), 2**64, "order, 2**64 - 1"),
        (lambda n: kelvor.barycentric_weights(n), 2**64, "rule, 2**60 - 1"),
        (lambda n: kelvor.integrate(np.cos, 0.0, 1.0, n), 2**60, "rule, 2**60 - 1"),
        (lambda n: kelvor.roots_legendre(n), 2**64, "rule, 2**60 - 1"),
        (lambda n: kelvor.leggauss(n), 2**60, "rule, 2**60 - 1"),
        (lambda n: kelvor.dask.rule(n), 2**64, "rule, 2**60 - 1"),
        (lambda n: kelvor.dask.integrate(np.cos, 0.0, 1.0, n), 2**60, "rule, 2**60 - 1"),
    ],
)
def test_orders_beyond_the_largest_are_refused_naming_it(
    call: Callable[[int], object], n: int, largest: str
) -> None:
    with pytest.raises(ValueError, match=re.escape(f"order n={n} exceeds the largest {largest}")):
        call(n)


def test_the_largest_order_has_pairs() -> None:
    n = 2**64 - 1
    first, last = kelvor.pair(n, 1), kelvor.pair(n, n)
    assert 0.0 < first.theta < 1e-18 and last.x == -first.x and last.weight == first.weight


# ---------------------------------------------------------------------------------------
# Single pairs


@pytest.mark.parametrize(
    ("n", "k"), [(1, 1), (2, 2), (5, 3), (100, 1), (100, 50), (101, 51), (1000, 1), (1000, 777)]
)
def test_pair_agrees_with_glpair_and_the_rule(n: int, k: int) -> None:
    node = kelvor.pair(n, k, faithful=False)
    low = _kelvor.GLPair(n, k)
    assert (node.theta, node.weight) == (low.theta, low.weight)
    assert node.x == math.cos(node.theta)
    x, w = kelvor.rule(n, faithful=False)
    assert (x[n - k], w[n - k]) == (node.x, node.weight)
    theta, _, weight = exact_node(n, k)
    assert ulp_distance(node.theta, float(theta)) <= 2
    assert ulp_distance(node.weight, float(weight)) <= 3
    node = kelvor.pair(n, k)
    x, w = kelvor.rule(n)
    assert (x[n - k], w[n - k]) == (node.x, node.weight)


@pytest.mark.parametrize(
    ("n", "k", "error"), [(5, 0, ValueError), (5, 6, ValueError), (0, 1, ValueError), (5, 1.0, TypeError)]
)
def test_pair_refuses_bad_indices(n: int, k: object, error: type[Exception]) -> None:
    with pytest.raises(error):
        kelvor.pair(n, k)  # type: ignore[arg-type]


# ---------------------------------------------------------------------------------------
# Integration


def power_integral(k: int, a: float, b: float) -> float:
    return float((Fraction(b) ** (k + 1) - Fraction(a) ** (k + 1)) / (k + 1))


@pytest.mark.parametrize("n", [1, 2, 5, 17, 100, 150])
@pytest.mark.parametrize(("a", "b"), [(-1.0, 1.0), (0.0, 1.0), (3.0, -0.5)])
def test_integrate_is_exact_for_polynomials_up_to_degree_2n_minus_1(n: int, a: float, b: float) -> None:
    for k in sorted({0, 1, n, 2 * n - 2, 2 * n - 1} - {-1}):
        result = kelvor.integrate(lambda t: t**k, a, b, n)
        # rounding of nodes, weights, powers and the sum, all relative to the integrand's scale
        scale = abs(b - a) * max(abs(a), abs(b), 1.0) ** k
        assert abs(result - power_integral(k, a, b)) <= 16 * n * EPS * scale, k


def test_integrate_oscillatory_against_closed_form() -> None:
    omega = 1000.0
    exact = float(mpmath.sin(mpmath.mpf(omega)) / omega)  # ∫_0^1 cos(ωx) dx
    result = kelvor.integrate(lambda t: np.cos(omega * t), 0.0, 1.0, 1000)
    # each node carries ~1 ulp, which the phase ωx magnifies a thousandfold
    assert abs(result - exact) <= 1e-14


@pytest.mark.parametrize(
    ("f", "error", "text"),
    [
        (lambda t: t[:-1], ValueError, r"shape \(4,\)"),
        (lambda t: np.stack([t, t]).T, ValueError, r"shape \(5, 2\)"),
        (lambda t: t[:1], ValueError, r"shape \(1,\)"),  # one value is not one per node
        (lambda t: np.ones(1), ValueError, r"shape \(1,\)"),
        (lambda t: t.astype(str), TypeError, "numbers"),
        (lambda t: t.astype(object), TypeError, "dtype object"),
        (lambda t: [Fraction(1)] * len(t), TypeError, "dtype object"),
        (lambda t: t.astype("datetime64[s]"), TypeError, "numbers"),
        (lambda t: np.ma.masked_greater(t, 0.5), ValueError, "masked"),  # not summed as if unmasked
    ],
)
def test_integrate_explains_a_wrong_integrand(
    f: kelvor._integrate.Integrand, error: type[Exception], text: str
) -> None:
    with pytest.raises(error, match=text):
        kelvor.integrate(f, 0.0, 1.0, 5)


def test_integrand_cannot_modify_the_nodes() -> None:
    def rude(t: FloatArray) -> FloatArray:
        t += 1.0
        return t

    with pytest.raises(ValueError, match="read-only"):
        kelvor.integrate(rude, 0.0, 1.0, 5)


# ---------------------------------------------------------------------------------------
# Barycentric weights


@pytest.mark.parametrize("n", [1, 2, 3, 8, 21, 40])
def test_barycentric_weights_match_the_exact_formula(n: int) -> None:
    v = kelvor.barycentric_weights(n)
    with mpmath.workdps(40):
        exact = [(-1) ** i * mpmath.sqrt((1 - x * x) * w) for i, (x, w) in enumerate(exact_rule(n))]
        top = max(abs(e) for e in exact)
        reference = [float(e / top) for e in exact]
    assert np.max(np.abs(v)) == 1.0
    # (1 − x)(1 + x) of the rounded node: relative error grows like eps/(1 − |x|) ~ eps·n²
    assert np.allclose(v, reference, rtol=4 * EPS * max(n, 2) ** 2, atol=0)


@pytest.mark.parametrize("n", [5, 33, 101, 1000])
def test_barycentric_interpolation_reproduces_polynomials(n: int) -> None:
    x, _ = kelvor.rule(n)
    v = kelvor.barycentric_weights(n)
    rng = np.random.default_rng(n)
    coefficients = rng.standard_normal(n)  # degree n − 1 in the Legendre basis
    y = np.polynomial.legendre.legval(x, coefficients)
    t = rng.uniform(-1.0, 1.0, 50)
    t = t[np.min(np.abs(t[:, None] - x[None, :]), axis=1) > 0]
    d = t[:, None] - x[None, :]
    p = (v * y / d).sum(axis=1) / (v / d).sum(axis=1)
    expected = np.polynomial.legendre.legval(t, coefficients)
    assert np.max(np.abs(p - expected)) <= 1e-11 * np.max(np.abs(y))


# ---------------------------------------------------------------------------------------
# The faithful rule


@pytest.mark.parametrize("n", [1, 2, 7, 100, 101, 1000])
def test_faithful_rule_is_within_one_ulp_of_exact(n: int) -> None:
    x, w = kelvor.rule(n, faithful=True)
    for k in sorted({1, min(2, n), (n + 1) // 2, n}):
        node = kelvor.pair(n, k, faithful=True)
        theta, _, weight = exact_node(n, k)
        assert ulp_distance(node.theta, float(theta)) < 1
        assert ulp_distance(node.weight, float(weight)) < 1
        assert (x[n - k], w[n - k]) == (node.x, node.weight)


@pytest.mark.parametrize(("a", "b"), [(0.0, 1.0), (2.0, -1.0)])
def test_faithful_mapped_rule_and_integral_follow_the_same_map(a: float, b: float) -> None:
    x, w = kelvor.rule(50, a, b, faithful=True)
    x1, w1 = kelvor.rule(50, faithful=True)
    lo, hi = min(a, b), max(a, b)
    half = (hi - lo) / 2
    assert x.tobytes() == np.clip(x1 * half + (lo + hi) / 2, lo, hi).tobytes()
    assert w.tobytes() == (w1 * math.copysign(half, b - a)).tobytes()
    assert kelvor.integrate(np.exp, a, b, 50, faithful=True) == pytest.approx(
        math.exp(b) - math.exp(a), rel=1e-15
    )
