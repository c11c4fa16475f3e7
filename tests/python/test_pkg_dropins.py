"""kelvor.roots_legendre and kelvor.leggauss in place of SciPy's and NumPy's functions: the
assertions those libraries make of their own functions, the same inputs accepted and refused,
and the correctly rounded rule (mpmath references) as the values. Also the user layer's
roots_legendre_brute."""

from __future__ import annotations

import math
import re
from collections.abc import Callable
from fractions import Fraction

import numpy as np
import numpy.typing as npt
import pytest
import scipy.integrate
import scipy.special
from numpy.polynomial import legendre as numpy_legendre
from numpy.testing import assert_allclose, assert_almost_equal
from test_pkg_api import reference_rule

import _kelvor
import kelvor

FloatArray = npt.NDArray[np.float64]

# ---------------------------------------------------------------------------------------
# SciPy's own assertions on roots_legendre


def verify_gauss_quad(n: int, rtol: float = 1e-15, atol: float = 5e-14) -> None:
    """SciPy's check of a Gauss rule: orthonormality of P_0 … P_{n-1} under the rule, the
    weights' sum against mu, and a cubic against adaptive quadrature."""
    x, w, mu = kelvor.roots_legendre(n, True)
    degrees = np.arange(n, dtype=np.dtype("long"))
    v = scipy.special.eval_legendre(degrees[:, np.newaxis], x)
    vv = np.dot(v * w, v.T)
    vd = 1 / np.sqrt(vv.diagonal())
    vv = vd[:, np.newaxis] * vv * vd
    assert_allclose(vv, np.eye(n), rtol, atol)
    assert_allclose(w.sum(), mu, rtol, atol)

    def f(t: FloatArray) -> FloatArray:
        return t**3 - 3 * t**2 + t - 2

    weight = scipy.special.legendre(5).weight_func
    quad_value, quad_error = scipy.integrate.quad(lambda t: f(t) * weight(t), -1.0, 1.0)
    gauss_value = np.vdot(f(x), w)
    assert_allclose(quad_value, gauss_value, rtol=1e-6 if quad_error > 1e-6 else quad_error * 10)


def test_scipy_assertions_on_roots_legendre() -> None:
    verify_gauss_quad(5)
    verify_gauss_quad(25, atol=1e-13)
    verify_gauss_quad(100, atol=1e-12)

    x, w = kelvor.roots_legendre(5, False)
    y, v, m = kelvor.roots_legendre(5, True)
    assert_allclose(x, y, 1e-14, 1e-14)
    assert_allclose(w, v, 1e-14, 1e-14)

    mu_exact, mu_error = scipy.integrate.quad(scipy.special.legendre(5).weight_func, -1, 1)
    assert_allclose(m, mu_exact, rtol=mu_error)

    with pytest.raises(ValueError):
        kelvor.roots_legendre(0)
    with pytest.raises(ValueError):
        kelvor.roots_legendre(3.3)


# ---------------------------------------------------------------------------------------
# NumPy's own assertions on leggauss


def test_numpy_assertions_on_leggauss() -> None:
    x, w = kelvor.leggauss(100)
    # orthogonality, normalised as NumPy does
    v = numpy_legendre.legvander(x, 99)
    vv = np.dot(v.T * w, v)
    vd = 1 / np.sqrt(vv.diagonal())
    vv = vd[:, None] * vv * vd
    assert_almost_equal(vv, np.eye(100))
    # the integral of 1
    assert_almost_equal(w.sum(), 2.0)


# ---------------------------------------------------------------------------------------
# The same inputs accepted and refused as the peers, with the same exception types


ORDERS: list[object] = [
    3, 3.0, np.int64(3), np.uint8(3), np.float64(3.0), Fraction(3), True,
    0, -1, 3.3, 2.5, float("nan"), float("inf"), "3", None, 3j, np.float32(-2.0),
]  # fmt: skip


def outcome(call: Callable[[], tuple[FloatArray, ...]]) -> tuple[str, int]:
    """('ok', number of nodes) or (exception type, 0)."""
    try:
        return "ok", len(call()[0])
    except Exception as error:
        return type(error).__name__, 0


@pytest.mark.parametrize("n", ORDERS, ids=repr)
def test_roots_legendre_takes_and_refuses_what_scipy_does(n: object) -> None:
    expected = outcome(lambda: scipy.special.roots_legendre(n))
    assert outcome(lambda: kelvor.roots_legendre(n)) == expected  # type: ignore[call-overload]
    assert outcome(lambda: kelvor.roots_legendre(n, mu=True)) == expected  # type: ignore[call-overload]


@pytest.mark.parametrize("deg", ORDERS, ids=repr)
def test_leggauss_takes_and_refuses_what_numpy_does(deg: object) -> None:
    expected = outcome(lambda: numpy_legendre.leggauss(deg))  # type: ignore[arg-type]
    assert outcome(lambda: kelvor.leggauss(deg)) == expected  # type: ignore[arg-type]


@pytest.mark.parametrize(
    ("call", "error", "text"),
    [
        (lambda: kelvor.roots_legendre(-1), ValueError, "n must be a positive integer, got -1"),
        (lambda: kelvor.roots_legendre(3.3), ValueError, "got 3.3"),
        (lambda: kelvor.roots_legendre(None), TypeError, "got None of type NoneType"),  # type: ignore[call-overload]
        (lambda: kelvor.leggauss(3.0), TypeError, "deg must be an integer, received 3.0"),  # type: ignore[arg-type]
        (lambda: kelvor.leggauss(0), ValueError, "deg must be a positive integer, got deg=0"),
    ],
)
def test_refusals_say_what_is_wrong(call: Callable[[], object], error: type[Exception], text: str) -> None:
    with pytest.raises(error, match=text):
        call()


# ---------------------------------------------------------------------------------------
# The values: the correctly rounded rule


@pytest.mark.parametrize("n", [1, 2, 5, 100, 101, 300, 1000])
def test_the_dropins_give_the_correctly_rounded_rule(n: int) -> None:
    xr, wr = reference_rule(n)
    x, w, mu = kelvor.roots_legendre(float(n), mu=True)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()
    assert type(mu) is float and mu == 2.0
    x, w = kelvor.leggauss(np.int32(n))
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()


# ---------------------------------------------------------------------------------------
# roots_legendre_brute: _kelvor's Newton rule, with clear refusals


@pytest.mark.parametrize("n", [1, 2, 5, 101, 300])
def test_brute_gives_the_values_of_kelvor_brute(n: int) -> None:
    x, w = kelvor.roots_legendre_brute(np.int64(n))
    xr, wr = _kelvor.roots_legendre_brute(n)
    assert x.tobytes() == xr.tobytes() and w.tobytes() == wr.tobytes()


@pytest.mark.parametrize(
    ("n", "text"),
    [
        (-1, "n must be at least 1, got n=-1"),  # _kelvor: "cannot create std::vector larger than max_size()"
        (0, "n must be at least 1, got n=0"),  # _kelvor: empty arrays
        (2.0, "n must be an integer, got 2.0 of type float"),
        (2**31, "n=2147483648 exceeds the largest order of the Newton rule, 2**31 - 1"),
        (2**64, "exceeds the largest order of the Newton rule"),
    ],
)
def test_brute_refusals_keep_the_exception_types_and_say_what_is_wrong(n: object, text: str) -> None:
    try:
        _kelvor.roots_legendre_brute(n)  # type: ignore[arg-type]
    except (TypeError, ValueError) as error:
        expected: type[Exception] = type(error)
    else:
        expected = ValueError  # the user layer refuses 0 like every order below 1
    with pytest.raises(expected, match=re.escape(text)):
        kelvor.roots_legendre_brute(n)  # type: ignore[arg-type]
    assert math.isfinite(kelvor.roots_legendre_brute(3)[1].sum())  # and the next call works
