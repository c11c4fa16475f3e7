"""Drop-ins for the functions users call today: SciPy's ``roots_*`` and NumPy's ``*gauss``,
with their argument rules and exception types, giving kelvor's correctly rounded rules.

Each family's drop-ins sit in a section of their own below; the argument rules they share
are written once, in :func:`scipy_order` and :func:`numpy_degree`."""

from __future__ import annotations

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
