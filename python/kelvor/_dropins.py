"""Drop-ins for the functions users call today: SciPy's ``roots_*`` and NumPy's ``*gauss``,
with their argument rules and exception types, giving kelvor's correctly rounded rules.

Each family's drop-ins sit in a section of their own below; the argument rules they share
are written once, in :func:`scipy_order` and :func:`numpy_degree`."""

from __future__ import annotations

import math
import operator
from typing import Literal, SupportsIndex, overload

import numpy as np

from kelvor import _ext
from kelvor._kinds import Kind
from kelvor._request import FloatArray
from kelvor._rules import rule


def scipy_order(n: SupportsIndex | float) -> int:
    """The order of a SciPy ``roots_*`` call: as SciPy does, whatever ``int()`` takes, if
    that keeps the value and it is at least 1; SciPy's exception types, our words."""
    try:
        m = int(n)
        refused = n < 1 or n != m  # type: ignore[operator]
    except (TypeError, ValueError, OverflowError) as error:
        raise type(error)(f"n must be a positive integer, got {n!r} of type {type(n).__name__}") from None
    if refused:
        raise ValueError(f"n must be a positive integer, got {n!r}")
    return m


def numpy_degree(deg: SupportsIndex) -> int:
    """The degree of a NumPy ``*gauss`` call: an integer (``operator.index``), at least 1."""
    try:
        ideg = operator.index(deg)
    except TypeError as error:
        raise TypeError(f"deg must be an integer, received {deg!r}") from error
    if ideg <= 0:
        raise ValueError(f"deg must be a positive integer, got deg={ideg}")
    return ideg


# ---------------------------------------------------------------------------------------
# Gauss–Legendre


@overload
def roots_legendre(n: SupportsIndex | float, mu: Literal[False] = False) -> tuple[FloatArray, FloatArray]: ...
@overload
def roots_legendre(n: SupportsIndex | float, mu: Literal[True]) -> tuple[FloatArray, FloatArray, float]: ...
@overload
def roots_legendre(
    n: SupportsIndex | float, mu: bool
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]: ...


def roots_legendre(
    n: SupportsIndex | float, mu: bool = False
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """The correctly rounded n-point rule on [−1, 1], called as ``scipy.special.roots_legendre``.

    Parameters
    ----------
    n : int
        Number of nodes. Like SciPy, any number whose value is a positive
        integer is accepted (``5``, ``5.0``, ``numpy.int64(5)``).
    mu : bool, optional
        If true, also return the sum of the weights, 2.0.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights: ``kelvor.rule(n)``, each value the double
        nearest the exact one.
    mu : float
        2.0, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer (``0``, ``-1``, ``3.3``) or exceeds the
        largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_legendre(3.0)
    (array([-0.77459667,  0.        ,  0.77459667]), array([0.55555556, 0.88888889, 0.55555556]))
    >>> kelvor.roots_legendre(2, mu=True)[2]
    2.0
    """
    x, w = rule(scipy_order(n))
    if mu:
        return x, w, 2.0
    return x, w


def leggauss(deg: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded rule of *deg* points, called as ``numpy.polynomial.legendre.leggauss``.

    Parameters
    ----------
    deg : int
        Number of sample points and weights, at least 1. Like NumPy, only
        integers are accepted (``operator.index``): ``3.0`` is a TypeError.

    Returns
    -------
    x, w : ndarray of float64, shape (deg,)
        Nodes ascending and weights: ``kelvor.rule(deg)``.

    Raises
    ------
    TypeError
        If deg is not an integer.
    ValueError
        If deg < 1 or deg exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.leggauss(2)
    (array([-0.57735027,  0.57735027]), array([1., 1.]))
    """
    return rule(numpy_degree(deg))


# ---------------------------------------------------------------------------------------
# Gauss–Jacobi, Gegenbauer and Chebyshev


RootsResult = tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]


def _with_mu(x: FloatArray, w: FloatArray, total: float, mu: bool) -> RootsResult:
    """SciPy's return shape: (x, w), or (x, w, the total weight) with ``mu=True``."""
    return (x, w, total) if mu else (x, w)


def _jacobi_parameters(alpha: float, beta: float) -> None:
    """SciPy's rule for roots_jacobi's parameters, before kelvor's range (−1, 10⁴]."""
    if alpha <= -1 or beta <= -1:
        raise ValueError(f"alpha and beta must be greater than -1, got alpha={alpha!r}, beta={beta!r}")


def roots_jacobi(n: SupportsIndex | float, alpha: float, beta: float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Jacobi rule, called as ``scipy.special.roots_jacobi``.

    n points on [−1, 1] for the weight function (1 − x)^alpha (1 + x)^beta: ``kelvor.rule(n,
    kind="jacobi", alpha=alpha, beta=beta)``.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
        Up to 4096 unless (alpha, beta) is (0, 0) or (±½, ±½), which have no limit.
    alpha, beta : float
        The exponents, each greater than −1 and at most 10⁴.
    mu : bool, optional
        If true, also return the total weight 2^(α+β+1) B(α+1, β+1).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight (the double nearest it), only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order for these
        parameters, or alpha or beta is not in (−1, 10⁴].

    Examples
    --------
    >>> import kelvor
    >>> x, w, mu = kelvor.roots_jacobi(3, 0.5, 0.5, mu=True)
    >>> x
    array([-0.70710678,  0.        ,  0.70710678])
    >>> w
    array([0.39269908, 0.78539816, 0.39269908])
    >>> mu
    1.5707963267948966
    """
    m = scipy_order(n)
    _jacobi_parameters(alpha, beta)
    x, w = rule(m, kind="jacobi", alpha=alpha, beta=beta)
    return _with_mu(x, w, _ext.total_weight("jacobi", (float(alpha), float(beta))), mu)


# Below this power 2^−power is a normal double, and the interval map scales the weights.
_SCALE_LIMIT = 1000.0


def _scaled_down(values: FloatArray, power: float) -> FloatArray:
    """values·2^−power without forming 2^−power: by 2^−frac(power) (one rounding, none for
    an integer power), then exactly by 2^−⌊power⌋ (bar the subnormal range)."""
    whole = math.floor(power)
    scaled: FloatArray = np.ldexp(values * 2.0 ** (whole - power), -whole)
    return scaled


def roots_sh_jacobi(n: SupportsIndex | float, p1: float, q1: float, mu: bool = False) -> RootsResult:
    """The correctly rounded shifted Gauss–Jacobi rule, called as ``scipy.special.roots_sh_jacobi``.

    n points on [0, 1] for the weight function (1 − x)^(p1 − q1) x^(q1 − 1): the Gauss–Jacobi
    rule of α = p1 − q1, β = q1 − 1 mapped onto [0, 1] (``kelvor.rule(n, 0, 1,
    kind="jacobi", …)``), its weights 2^−p1 times the standard ones, as in SciPy.

    Parameters
    ----------
    n : int
        Number of nodes, as for :func:`roots_jacobi`.
    p1, q1 : float
        p1 − q1 > −1 and q1 > 0 (and each exponent at most 10⁴).
    mu : bool, optional
        If true, also return the total weight B(p1 − q1 + 1, q1).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending in [0, 1] and weights.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If p1 − q1 ≤ −1 or q1 ≤ 0, or for what :func:`roots_jacobi` refuses.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_sh_jacobi(2, 2.0, 1.0, mu=True)  # weight 1 − x on [0, 1]
    (array([0.15505103, 0.64494897]), array([0.31804138, 0.18195862]), 0.5)
    """
    if p1 - q1 <= -1 or q1 <= 0:
        raise ValueError(
            f"(p - q) must be greater than -1, and q must be greater than 0, got p1={p1!r}, q1={q1!r}"
        )
    m = scipy_order(n)
    alpha, beta = float(p1 - q1), float(q1 - 1.0)
    power = 1.0 + alpha + beta  # the weights scale by 2^−power onto [0, 1]
    if power < _SCALE_LIMIT:
        x, w = rule(m, 0.0, 1.0, kind="jacobi", alpha=alpha, beta=beta)
    else:
        # 2^−power itself underflows while the scaled weights need not (α = β = 500): the
        # interval map's node arithmetic (x·½ exact, + ½ rounded once), the weights scaled by
        # 2^−frac(power), then exactly by 2^−⌊power⌋ (to 0 where B(α+1, β+1) itself is below
        # the double range, as for a Beta(1001, 501) density).
        x, w = rule(m, kind="jacobi", alpha=alpha, beta=beta)
        if not np.all(np.isfinite(w)):
            raise ValueError(
                f"the weights for p1={p1!r}, q1={q1!r} exceed the double range on [-1, 1] before "
                "they are scaled onto [0, 1]; take kelvor.rule(n, kind='jacobi', alpha=p1 - q1, "
                "beta=q1 - 1) with log weights in mind, or normalised weights"
            )
        x = np.clip(0.5 * x + 0.5, 0.0, 1.0)
        w = _scaled_down(w, power)
    total = _ext.total_weight("jacobi", (alpha, beta))
    if math.isfinite(total):
        total = float(_scaled_down(np.array([total]), power)[0])
    else:  # μ₀ beyond the double range, B(α+1, β+1) not: from ln Γ (about 1e-13 relative)
        total = math.exp(math.lgamma(alpha + 1.0) + math.lgamma(beta + 1.0) - math.lgamma(power + 1.0))
    return _with_mu(x, w, total, mu)


def roots_gegenbauer(n: SupportsIndex | float, alpha: float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Gegenbauer rule, called as ``scipy.special.roots_gegenbauer``.

    n points on [−1, 1] for the weight function (1 − x²)^(alpha − ½): the Gauss–Jacobi rule of
    α = β = alpha − ½ (``kelvor.rule(n, kind="gegenbauer", alpha=alpha)``). At alpha = 0 it is
    the Gauss–Chebyshev rule of the first kind, as in SciPy.

    Parameters
    ----------
    n : int
        Number of nodes, as for :func:`roots_jacobi` (no limit at alpha = 0, ½ and 1).
    alpha : float
        The parameter λ, greater than −½ and at most 10⁴ + ½.
    mu : bool, optional
        If true, also return the total weight √π Γ(alpha + ½) / Γ(alpha + 1).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order, or alpha
        is not in (−½, 10⁴ + ½] (SciPy also takes −½, where the weight
        function has no finite integral).

    Examples
    --------
    >>> import kelvor
    >>> x, w = kelvor.roots_gegenbauer(2, 1.0)   # weight √(1 − x²)
    >>> x, w
    (array([-0.5,  0.5]), array([0.78539816, 0.78539816]))
    """
    m = scipy_order(n)
    if alpha < -0.5:
        raise ValueError(f"alpha must be greater than -0.5, got alpha={alpha!r}")
    x, w = rule(m, kind="gegenbauer", alpha=alpha)
    return _with_mu(x, w, _ext.total_weight("gegenbauer", (float(alpha),)), mu)


def _chebyshev_rule(
    n: SupportsIndex | float, kind: Kind, lower: float, factor: float
) -> tuple[FloatArray, FloatArray, float]:
    """The Gauss–Chebyshev rule of *kind* on [lower, 1] (lower −1 or 0: the standard interval
    or the shifted one) and its total weight, the standard one times *factor*, the power of
    two the map scales the weights by."""
    x, w = rule(scipy_order(n), lower, 1.0, kind=kind)
    return x, w, _ext.total_weight(kind) * factor


def roots_chebyt(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Chebyshev rule of the first kind, called as ``scipy.special.roots_chebyt``.

    n points on [−1, 1] for the weight function 1/√(1 − x²): ``kelvor.rule(n, kind="chebyshev-t")``,
    x_k = cos((2k − 1)π/(2n)) and w_k = π/n, rounded once from the exact values.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, π.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_chebyt(2, mu=True)
    (array([-0.70710678,  0.70710678]), array([1.57079633, 1.57079633]), 3.141592653589793)
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-t", -1.0, 1.0)
    return _with_mu(x, w, total, mu)


def roots_chebyu(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Chebyshev rule of the second kind, called as ``scipy.special.roots_chebyu``.

    n points on [−1, 1] for the weight function √(1 − x²): ``kelvor.rule(n, kind="chebyshev-u")``,
    x_k = cos(kπ/(n + 1)) and w_k = π/(n + 1) sin²(kπ/(n + 1)).

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, π/2.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_chebyu(2, mu=True)
    (array([-0.5,  0.5]), array([0.78539816, 0.78539816]), 1.5707963267948966)
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-u", -1.0, 1.0)
    return _with_mu(x, w, total, mu)


def roots_chebyc(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Chebyshev rule of the first kind on [−2, 2], called as ``scipy.special.roots_chebyc``.

    n points on [−2, 2] for the weight function 1/√(1 − x²/4): the nodes and weights of
    :func:`roots_chebyt` times 2 (exact).

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, 2π.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_chebyc(2)
    (array([-1.41421356,  1.41421356]), array([3.14159265, 3.14159265]))
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-t", -1.0, 1.0)
    return _with_mu(2.0 * x, 2.0 * w, 2.0 * total, mu)


def roots_chebys(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded Gauss–Chebyshev rule of the second kind on [−2, 2], called as ``scipy.special.roots_chebys``.

    n points on [−2, 2] for the weight function √(1 − x²/4): the nodes and weights of
    :func:`roots_chebyu` times 2 (exact).

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, π.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_chebys(2)
    (array([-1.,  1.]), array([1.57079633, 1.57079633]))
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-u", -1.0, 1.0)
    return _with_mu(2.0 * x, 2.0 * w, 2.0 * total, mu)


def roots_sh_chebyt(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded shifted Gauss–Chebyshev rule of the first kind, called as ``scipy.special.roots_sh_chebyt``.

    n points on [0, 1] for the weight function 1/√(x − x²): the rule of :func:`roots_chebyt`
    mapped onto [0, 1] (``kelvor.rule(n, 0, 1, kind="chebyshev-t")``), the same weights.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, π.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_sh_chebyt(2)
    (array([0.14644661, 0.85355339]), array([1.57079633, 1.57079633]))
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-t", 0.0, 1.0)
    return _with_mu(x, w, total, mu)


def roots_sh_chebyu(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded shifted Gauss–Chebyshev rule of the second kind, called as ``scipy.special.roots_sh_chebyu``.

    n points on [0, 1] for the weight function √(x − x²): the rule of :func:`roots_chebyu`
    mapped onto [0, 1] (``kelvor.rule(n, 0, 1, kind="chebyshev-u")``), its weights a quarter.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, π/8.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_sh_chebyu(2)
    (array([0.25, 0.75]), array([0.19634954, 0.19634954]))
    """
    x, w, total = _chebyshev_rule(n, "chebyshev-u", 0.0, 0.25)
    return _with_mu(x, w, total, mu)


def roots_sh_legendre(n: SupportsIndex | float, mu: bool = False) -> RootsResult:
    """The correctly rounded shifted Gauss–Legendre rule, called as ``scipy.special.roots_sh_legendre``.

    n points on [0, 1] for the weight function 1: ``kelvor.rule(n, 0, 1)``.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the total weight, 1.0.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights, each the double nearest the exact value.
    mu : float
        The total weight, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_sh_legendre(2)
    (array([0.21132487, 0.78867513]), array([0.5, 0.5]))
    """
    x, w = rule(scipy_order(n), 0.0, 1.0)
    return _with_mu(x, w, 1.0, mu)


def chebgauss(deg: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded Gauss–Chebyshev rule, called as ``numpy.polynomial.chebyshev.chebgauss``.

    *deg* points on [−1, 1] for the weight function 1/√(1 − x²), in NumPy's order: x
    descending, x_k = cos((2k − 1)π/(2 deg)), w_k = π/deg (the rule of
    ``kelvor.rule(deg, kind="chebyshev-t")`` reversed).

    Parameters
    ----------
    deg : int
        Number of sample points and weights, at least 1. Like NumPy, only
        integers are accepted (``operator.index``): ``3.0`` is a TypeError.

    Returns
    -------
    x, w : ndarray of float64, shape (deg,)
        Nodes descending and weights.

    Raises
    ------
    TypeError
        If deg is not an integer.
    ValueError
        If deg < 1 or deg exceeds the largest rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.chebgauss(3)
    (array([ 0.8660254,  0.       , -0.8660254]), array([1.04719755, 1.04719755, 1.04719755]))
    """
    x, w = rule(numpy_degree(deg), kind="chebyshev-t")
    return x[::-1].copy(), w[::-1].copy()


# ---------------------------------------------------------------------------------------
# Gauss–Hermite and Gauss–Laguerre


def roots_hermite(
    n: SupportsIndex | float, mu: bool = False
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """The correctly rounded n-point Gauss–Hermite rule for e^(−x²) on the real line, called as
    ``scipy.special.roots_hermite``.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the sum of the weights, √π.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights: ``kelvor.rule(n, kind="hermite")``. Outer
        weights below the smallest double are 0 (their logarithms:
        ``kelvor.rule(n, kind="hermite", weights="log")``).
    mu : float
        √π, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order (2**20).

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_hermite(3)
    (array([-1.22474487,  0.        ,  1.22474487]), array([0.29540898, 1.1816359 , 0.29540898]))
    """
    x, w = rule(scipy_order(n), kind="hermite")
    return _with_mu(x, w, _ext.total_weight("hermite"), mu)


def roots_hermitenorm(
    n: SupportsIndex | float, mu: bool = False
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """The correctly rounded n-point Gauss–Hermite rule for e^(−x²/2) (probabilists'), called as
    ``scipy.special.roots_hermitenorm``.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the sum of the weights, √(2π).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights: ``kelvor.rule(n, kind="hermite-prob")``.
    mu : float
        √(2π), only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order (2**20).

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_hermitenorm(2)
    (array([-1.,  1.]), array([1.25331414, 1.25331414]))
    """
    x, w = rule(scipy_order(n), kind="hermite-prob")
    return _with_mu(x, w, _ext.total_weight("hermite-prob"), mu)


def roots_genlaguerre(
    n: SupportsIndex | float, alpha: float, mu: bool = False
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """The correctly rounded n-point generalized Gauss–Laguerre rule for x^α e^(−x) on [0, ∞),
    called as ``scipy.special.roots_genlaguerre``.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    alpha : float
        α, in (−1, 170] (``ValueError`` otherwise: beyond 170, Γ(α + 1), the
        total of the weights, exceeds the largest double).
    mu : bool, optional
        If true, also return the sum of the weights, Γ(α + 1).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights: ``kelvor.rule(n, kind="laguerre", alpha=alpha)``.
    mu : float
        Γ(α + 1), only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order (2**16), or
        α lies outside (−1, 170].

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_genlaguerre(2, 1.0)
    (array([1.26794919, 4.73205081]), array([0.78867513, 0.21132487]))
    """
    order = scipy_order(n)
    value = float(alpha)
    if not value > -1.0:  # SciPy's own message and type, NaN included
        raise ValueError(f"alpha must be greater than -1, got alpha={alpha!r}")
    x, w = rule(order, kind="laguerre", alpha=value)
    return _with_mu(x, w, _ext.total_weight("laguerre", (value,)), mu)


def roots_laguerre(
    n: SupportsIndex | float, mu: bool = False
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """The correctly rounded n-point Gauss–Laguerre rule for e^(−x) on [0, ∞), called as
    ``scipy.special.roots_laguerre``: :func:`roots_genlaguerre` with α = 0.

    Parameters
    ----------
    n : int
        Number of nodes; like SciPy, any number whose value is a positive integer.
    mu : bool, optional
        If true, also return the sum of the weights, 1.0.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights: ``kelvor.rule(n, kind="laguerre")``.
    mu : float
        1.0, only with ``mu=True``.

    Raises
    ------
    ValueError
        If n is not a positive integer or exceeds the largest order (2**16).

    Examples
    --------
    >>> import kelvor
    >>> kelvor.roots_laguerre(2)
    (array([0.58578644, 3.41421356]), array([0.85355339, 0.14644661]))
    """
    return roots_genlaguerre(n, 0.0, mu)


def hermgauss(deg: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded Gauss–Hermite rule for e^(−x²) of *deg* points, called as
    ``numpy.polynomial.hermite.hermgauss``.

    Parameters
    ----------
    deg : int
        Number of sample points and weights, at least 1. Like NumPy, only
        integers are accepted (``operator.index``): ``3.0`` is a TypeError.

    Returns
    -------
    x, w : ndarray of float64, shape (deg,)
        Nodes ascending and weights: ``kelvor.rule(deg, kind="hermite")``.

    Raises
    ------
    TypeError
        If deg is not an integer.
    ValueError
        If deg < 1 or deg exceeds the family's largest order.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.hermgauss(2)
    (array([-0.70710678,  0.70710678]), array([0.88622693, 0.88622693]))
    """
    return rule(numpy_degree(deg), kind="hermite")


def hermegauss(deg: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded Gauss–Hermite rule for e^(−x²/2) of *deg* points, called as
    ``numpy.polynomial.hermite_e.hermegauss``.

    Parameters
    ----------
    deg : int
        Number of sample points and weights, at least 1. Like NumPy, only
        integers are accepted (``operator.index``): ``3.0`` is a TypeError.

    Returns
    -------
    x, w : ndarray of float64, shape (deg,)
        Nodes ascending and weights: ``kelvor.rule(deg, kind="hermite-prob")``.

    Raises
    ------
    TypeError
        If deg is not an integer.
    ValueError
        If deg < 1 or deg exceeds the family's largest order.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.hermegauss(1)
    (array([0.]), array([2.50662827]))
    """
    return rule(numpy_degree(deg), kind="hermite-prob")


def laggauss(deg: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The correctly rounded Gauss–Laguerre rule for e^(−x) of *deg* points, called as
    ``numpy.polynomial.laguerre.laggauss``.

    Parameters
    ----------
    deg : int
        Number of sample points and weights, at least 1. Like NumPy, only
        integers are accepted (``operator.index``): ``3.0`` is a TypeError.

    Returns
    -------
    x, w : ndarray of float64, shape (deg,)
        Nodes ascending and weights: ``kelvor.rule(deg, kind="laguerre")``.

    Raises
    ------
    TypeError
        If deg is not an integer.
    ValueError
        If deg < 1 or deg exceeds the family's largest order.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.laggauss(1)
    (array([1.]), array([1.]))
    """
    return rule(numpy_degree(deg), kind="laguerre")
