"""Drop-ins for the functions users call today: SciPy's ``roots_*`` and NumPy's ``*gauss``,
with their argument rules and exception types, giving kelvor's correctly rounded rules.

Each family's drop-ins sit in a section of their own below; the argument rules they share
are written once, in :func:`scipy_order` and :func:`numpy_degree`."""

from __future__ import annotations

import math
import operator
from typing import Literal, SupportsIndex, overload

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


# ---------------------------------------------------------------------------------------
# Gauss–Hermite and Gauss–Laguerre


def with_mu(
    rule_pair: tuple[FloatArray, FloatArray], mu: bool, total: float
) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
    """SciPy's ``mu=``: the rule, and with ``mu=True`` also the total of the weights."""
    x, w = rule_pair
    return (x, w, total) if mu else (x, w)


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
    return with_mu(rule(scipy_order(n), kind="hermite"), mu, math.sqrt(math.pi))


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
    return with_mu(rule(scipy_order(n), kind="hermite-prob"), mu, math.sqrt(2.0 * math.pi))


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
    return with_mu(rule(order, kind="laguerre", alpha=value), mu, math.gamma(value + 1.0))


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
