"""Gauss–Legendre, Gauss–Lobatto and Gauss–Radau rules on any finite interval, single pairs,
barycentric weights, and the SciPy- and NumPy-style entry points."""

from __future__ import annotations

import math
import numbers
import operator
from typing import Literal, NamedTuple, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

import _kelvor
from kelvor import _ext

FloatArray = npt.NDArray[np.float64]


class Node(NamedTuple):
    """One node of a rule on [−1, 1]: its angle, its position ``x = cos θ`` and its weight.

    What :func:`pair` returns; a named tuple, so ``theta, x, weight = node`` unpacks it,
    and its fields are also attributes of the same names.

    Parameters
    ----------
    theta : float
        The angle θ in radians, 0 ≤ θ ≤ π; k = 1 has the smallest.
    x : float
        The node, cos θ.
    weight : float
        The quadrature weight.

    Examples
    --------
    >>> import kelvor
    >>> theta, x, weight = kelvor.pair(3, 2)
    >>> x, weight
    (0.0, 0.8888888888888888)
    """

    theta: float
    x: float
    weight: float


def integer_of(value: object, name: str) -> int:
    """*value* as an int: anything with ``__index__`` (int, numpy.int64, a 0-d integer array),
    as its ``SupportsIndex`` annotation says, but not a bool (nor numpy.bool_)."""
    if type(value) is int:
        return value
    if not isinstance(value, (bool, np.bool_)):
        try:
            return operator.index(value)  # type: ignore[arg-type]
        except TypeError:
            pass
    raise TypeError(f"{name} must be an integer, got {value!r} of type {type(value).__name__}")


def order_of(n: object, name: str = "n") -> int:
    """Check that *n* is an integer ≥ 1 (bool and float refused) and return it as int."""
    value = integer_of(n, name)
    if value < 1:
        raise ValueError(f"{name} must be at least 1, got {name}={value}")
    return value


def power_of_two_less_one(value: int) -> str:
    """2**60 - 1 rather than 1152921504606846975 in messages."""
    bits = (value + 1).bit_length() - 1
    return f"2**{bits} - 1" if value + 1 == 1 << bits else str(value)


def rule_order_of(n: object) -> int:
    """The order of a whole rule: an integer from 1 to the largest rule length."""
    order = order_of(n)
    if order > _ext.MAX_RULE_LENGTH:
        raise ValueError(
            f"order n={order} exceeds the largest rule, {power_of_two_less_one(_ext.MAX_RULE_LENGTH)}"
        )
    return order


def pair_order_of(n: object) -> int:
    """The order of a single pair: an integer from 1 to the largest order."""
    order = order_of(n)
    if order > _ext.MAX_ORDER:
        raise ValueError(
            f"order n={order} exceeds the largest order, {power_of_two_less_one(_ext.MAX_ORDER)}"
        )
    return order


def faithful_of(faithful: object) -> bool:
    """The ``faithful`` keyword: True or False (numpy.bool_ too); anything else is refused."""
    if isinstance(faithful, (bool, np.bool_)):
        return bool(faithful)
    raise TypeError(f"faithful must be True or False, got {faithful!r}")


# The rule families: ``kind=`` of rule, pair, barycentric_weights, integrate and kelvor.dask.
KINDS = ("legendre", "lobatto", "radau-left", "radau-right")
Kind = Literal["legendre", "lobatto", "radau-left", "radau-right"]


def kind_of(kind: object, faithful: bool) -> str:
    """The ``kind`` keyword: one of KINDS; the end-point rules exist only correctly rounded."""
    if not isinstance(kind, str):
        raise TypeError(f"kind must be a string, one of {', '.join(map(repr, KINDS))}; got {kind!r}")
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(map(repr, KINDS))}, got {kind!r}")
    if kind != "legendre" and not faithful:
        raise ValueError(
            f"kind={kind!r} has only its correctly rounded rule; faithful=False (the formula path) "
            "exists for kind='legendre' only"
        )
    return kind


def kind_order_of(order: int, kind: str) -> int:
    """An order checked against its kind: a Gauss–Lobatto rule has both ends, n ≥ 2."""
    if kind == "lobatto" and order < 2:
        raise ValueError(f"a Gauss–Lobatto rule has at least 2 points (both ends), got n={order}")
    return order


def bound_of(value: object, name: str) -> float:
    """Check that an interval bound is a finite real number and return it as float."""
    if type(value) is not float and (isinstance(value, bool) or not isinstance(value, numbers.Real)):
        raise TypeError(f"bound {name} must be a real number, got {value!r} of type {type(value).__name__}")
    try:
        bound = float(value)
    except OverflowError:  # an int or Fraction beyond the largest double
        raise ValueError(
            f"bound {name} must be finite, got {name}={value!r}, beyond the largest double"
        ) from None
    if not math.isfinite(bound):
        raise ValueError(
            f"bound {name} must be finite, got {name}={bound!r}; Gauss–Legendre rules need a finite "
            "interval (map an infinite one to a finite one first, e.g. t = x / (1 + |x|))"
        )
    return bound


class AffineMap(NamedTuple):
    """The interval from *a* to *b* (finite, checked) onto which rules are mapped.

    t = mid + half·x maps [−1, 1] onto it and the weights scale by ``sign·half``; the
    extension does the arithmetic (``_ext.affine_map``, ``_ext.mapped_rule``): ``mid`` and
    ``half`` are each rounded once, ``mid`` does not overflow even when a + b does, the
    mapped nodes stay within the interval and the fixed nodes of the end-point rules are
    exactly its ends. An interval whose width b − a overflows is refused (its weights could
    not be represented), and so is one so narrow that half its width is subnormal (below
    2**-1022), where halving and the weights lose bits. [−1, 1] maps to itself: its nodes
    and weights keep every bit.
    """

    a: float
    b: float

    @staticmethod
    def onto(a: float, b: float) -> AffineMap:
        _ext.affine_map(a, b)  # refuses an interval too wide or too narrow, saying which
        return AffineMap(a, b)


def rule(
    n: SupportsIndex,
    a: float = -1.0,
    b: float = 1.0,
    *,
    faithful: bool = True,
    kind: Kind = "legendre",
    out: tuple[FloatArray, FloatArray] | None = None,
) -> tuple[FloatArray, FloatArray]:
    """The n-point Gauss–Legendre rule (or, with *kind*, Gauss–Lobatto or Gauss–Radau rule)
    on the interval from *a* to *b*.

    Parameters
    ----------
    n : int
        Number of nodes, at least 1. The rule integrates polynomials of degree up
        to 2n − 1 exactly (up to rounding).
    a, b : float
        The bounds of integration; both must be finite (``ValueError`` for an
        infinite or NaN bound, or if b − a overflows). ``a == b`` gives n
        copies of *a* with zero weights.
    faithful : bool
        True (the default): the correctly rounded rule, every node and weight
        the double nearest the exact value, the nodes exactly symmetric and
        the centre node of an odd order exactly 0. False: the formula path,
        the closed-form asymptotic formula with the C library's sin and cos
        (the bits of ``_kelvor.roots_legendre``), within a few ulp.
    kind : str
        ``"legendre"`` (the default): Gauss–Legendre, exact for degree ≤ 2n − 1.
        ``"lobatto"``: Gauss–Lobatto, n ≥ 2, both ends of the interval among the
        nodes, exact for degree ≤ 2n − 3. ``"radau-left"``, ``"radau-right"``:
        Gauss–Radau with the lower or the upper end of the interval among the
        nodes (x = −1 or x = +1 on [−1, 1]), exact for degree ≤ 2n − 2. The
        end-point rules are always correctly rounded (``faithful=True`` only);
        see :func:`lobatto` and :func:`radau`.
    out : tuple (x, w) of ndarray, optional
        Write the rule into these two arrays (float64, 1-D, length n,
        C-contiguous, writeable, not overlapping) and return them: repeated
        rules of one size then allocate nothing. Arrays that do not fit are
        refused (``TypeError`` for a wrong type or dtype, ``ValueError`` for
        the rest, two shared maps of the same file bytes included) before
        anything is written; an interrupted call (Ctrl-C) leaves them partly
        written, with values of the rule on [−1, 1] (a mapped rule is mapped
        once computed). As for NumPy's ``out=``, one pair shared by threads
        computing at the same time is a data race.

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes in ascending order and their weights, so that
        ``np.sum(w * f(x))`` approximates the integral of f from *a* to *b*.
        The nodes are ``mid + half*x`` with ``mid = (a+b)/2``, ``half = |b−a|/2``
        (one rounding each) and the weights are the weights on [−1, 1] times
        ``(b − a)/2``. For ``a > b`` the nodes are those of the rule on
        [b, a] (still ascending) and the weights are their exact negatives: the
        sum then approximates ∫ from a to b = −∫ from b to a, as for any
        oriented integral. On the default interval [−1, 1] the arrays are the
        rule itself, bit for bit and without a copy.

    Raises
    ------
    TypeError
        If n is not an integer, a bound is not a real number, faithful is
        not True or False, kind is not a string, or *out* is not a pair of
        float64 arrays.
    ValueError
        If n < 1 or n exceeds the largest rule (2**60 − 1), a bound is
        infinite or NaN, b − a overflows, or an array of *out* has the wrong
        shape or layout, is read-only, or overlaps the other.

    Examples
    --------
    >>> import kelvor
    >>> x, w = kelvor.rule(3, 0.0, 1.0)
    >>> x
    array([0.11270167, 0.5       , 0.88729833])
    >>> w
    array([0.27777778, 0.44444444, 0.27777778])
    >>> float(np.sum(w * x**5))    # degree 5 = 2n - 1 is still exact: 1/6
    0.16666666666666669
    >>> kelvor.rule(1)              # the centre node is exactly 0
    (array([0.]), array([2.]))

    Reversed bounds give the oriented integral:

    >>> x2, w2 = kelvor.rule(3, 1.0, 0.0)
    >>> bool((x2 == x).all() and (w2 == -w).all())
    True
    """
    # The call made most often, a whole Gauss–Legendre rule on [−1, 1] into fresh arrays,
    # skips the checks below when its arguments are plain and valid: for a small rule they
    # (and keyword arguments to the extension) take longer than computing it. The same
    # arrays come back; anything else is checked below.
    if (
        type(n) is int
        and 0 < n <= _ext.MAX_RULE_LENGTH
        and type(a) is float
        and type(b) is float
        and type(faithful) is bool
        and type(kind) is str
    ):
        if a == -1.0 and b == 1.0 and kind == "legendre" and out is None:
            return _ext.legendre_rule(n, faithful)
        # Any other interval, kind or out= without keywords; None leaves the checks below
        # to word what is wrong.
        mapped = _ext.mapped_rule(n, 0, n, faithful, kind, a, b, out)
        if mapped is not None:
            return mapped
    order = rule_order_of(n)
    affine = AffineMap.onto(bound_of(a, "a"), bound_of(b, "b"))
    precise = faithful_of(faithful)
    family = kind_of(kind, precise)
    return rule_slice(kind_order_of(order, family), 0, order, affine, faithful=precise, kind=family, out=out)


def lobatto(n: SupportsIndex, a: float = -1.0, b: float = 1.0) -> tuple[FloatArray, FloatArray]:
    """The n-point Gauss–Lobatto rule on the interval from *a* to *b*, correctly rounded.

    Its nodes are both ends of the interval and, between them, the n − 2 zeros of
    P'_{n−1} (mapped); it integrates polynomials of degree ≤ 2n − 3 exactly (up to
    rounding). Weights: 2/(n(n − 1)) at the ends, 2/(n(n − 1) P_{n−1}(x)²) between,
    times (b − a)/2. ``rule(n, a, b, kind="lobatto")``; see :func:`rule` for the
    interval, the order of the nodes and the errors. On [−1, 1] the end nodes are
    exactly ±1 and the rule is exactly symmetric.

    Parameters
    ----------
    n : int
        Number of nodes, both ends included: at least 2.
    a, b : float
        Finite bounds of the interval, as for :func:`rule` (``a > b`` negates the
        weights).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending, from *a* to *b* (for ``a < b``), and their weights.

    Raises
    ------
    TypeError
        If n is not an integer or a bound is not a real number.
    ValueError
        If n < 2 or n exceeds the largest rule (2**60 − 1), a bound is infinite
        or NaN, or b − a overflows.

    Examples
    --------
    >>> import kelvor
    >>> x, w = kelvor.lobatto(4)
    >>> x
    array([-1.       , -0.4472136,  0.4472136,  1.       ])
    >>> w
    array([0.16666667, 0.83333333, 0.83333333, 0.16666667])
    >>> float(np.sum(w * x**4))   # degree 4 ≤ 2n - 3 = 5: 2/5, up to rounding
    0.39999999999999997
    """
    return rule(n, a, b, kind="lobatto")


def radau(
    n: SupportsIndex, a: float = -1.0, b: float = 1.0, fixed: Literal["left", "right"] = "left"
) -> tuple[FloatArray, FloatArray]:
    """The n-point Gauss–Radau rule on the interval from *a* to *b*, correctly rounded.

    One end of the interval is a node: the lower end with ``fixed="left"`` (x = −1
    on [−1, 1], weight 2/n²), the upper one with ``fixed="right"``; the other
    n − 1 nodes are the zeros of (P_{n−1} + P_n)/(1 + x) (for the left rule; the
    right rule is its mirror image). It integrates polynomials of degree ≤ 2n − 2
    exactly (up to rounding). ``rule(n, a, b, kind="radau-left")`` or
    ``kind="radau-right"``; see :func:`rule` for the interval and the errors.

    Parameters
    ----------
    n : int
        Number of nodes, the fixed end included: at least 1.
    a, b : float
        Finite bounds of the interval, as for :func:`rule`.
    fixed : {"left", "right"}
        The end that is a node: the lower one (*a*, the default) or the upper one
        (*b*).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and their weights.

    Raises
    ------
    TypeError
        If n is not an integer or a bound is not a real number.
    ValueError
        If *fixed* is neither ``"left"`` nor ``"right"``, n < 1 or n exceeds the
        largest rule (2**60 − 1), a bound is infinite or NaN, or b − a overflows.

    Examples
    --------
    >>> import kelvor
    >>> x, w = kelvor.radau(3)
    >>> x
    array([-1.        , -0.28989795,  0.68989795])
    >>> w
    array([0.22222222, 1.02497165, 0.75280613])
    >>> kelvor.radau(2, 0.0, 1.0, fixed="right")[0]
    array([0.33333333, 1.        ])
    """
    if fixed not in ("left", "right"):
        raise ValueError(f'fixed must be "left" or "right", got {fixed!r}')
    return rule(n, a, b, kind="radau-left" if fixed == "left" else "radau-right")


def rule_slice(
    n: int,
    start: int,
    stop: int,
    affine: AffineMap,
    *,
    faithful: bool = True,
    kind: str = "legendre",
    out: tuple[FloatArray, FloatArray] | None = None,
) -> tuple[FloatArray, FloatArray]:
    """Positions [start, stop) of the rule mapped by *affine*: the same bits as the whole rule's
    (into *out* when given, checked as ``_ext.rule_slice`` checks it). The arguments are
    checked by the caller."""
    mapped = _ext.mapped_rule(n, start, stop, faithful, kind, affine.a, affine.b, out)
    if mapped is None:
        raise ValueError(f"no rule slice [{start}, {stop}) of n={n}, kind={kind!r}, faithful={faithful!r}")
    return mapped


def pair(n: SupportsIndex, k: SupportsIndex, *, faithful: bool = True, kind: Kind = "legendre") -> Node:
    """The k-th node of the n-point rule on [−1, 1], counted from x = +1.

    Parameters
    ----------
    n : int
        Order of the rule, at least 1.
    k : int
        Index of the node, 1 ≤ k ≤ n; k = 1 is the node nearest x = +1 (the
        smallest angle), so ``pair(n, k)`` is element ``n − k`` of ``rule(n)``.
    faithful : bool
        True (the default): θ, x and the weight correctly rounded. False: the
        formula path (``_kelvor.GLPair``'s θ and weight, x = cos θ).
    kind : str
        The rule: ``"legendre"`` (the default), ``"lobatto"``, ``"radau-left"`` or
        ``"radau-right"``, as for :func:`rule`.

    Returns
    -------
    Node
        ``(theta, x, weight)``: the angle θ in radians, the node x = cos θ and
        the weight. By default each is the double nearest its exact value (x
        from the exact angle, so the centre node is 0); with ``faithful=False``
        x is ``math.cos(theta)`` of the rounded angle.

    Raises
    ------
    TypeError
        If n or k is not an integer, faithful is not True or False, or kind is
        not a string.
    ValueError
        If n < 1 (n < 2 for Lobatto) or n exceeds the largest order
        (2**64 − 1), k is outside 1 … n, kind is not one of the four, or
        ``faithful=False`` is asked of an end-point rule.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.pair(2, 1)
    Node(theta=0.9553166181245093, x=0.5773502691896257, weight=1.0)
    >>> kelvor.pair(5, 6)
    Traceback (most recent call last):
        ...
    ValueError: k must satisfy 1 <= k <= n = 5, got k=6
    """
    order = pair_order_of(n)
    precise = faithful_of(faithful)
    family = kind_of(kind, precise)
    kind_order_of(order, family)
    index = integer_of(k, "k")
    if not 1 <= index <= order:
        raise ValueError(f"k must satisfy 1 <= k <= n = {order}, got k={index}")
    theta, x, weight = _ext.pair(order, index, faithful=precise, kind=family)
    return Node(theta, x, weight)


def barycentric_weights(n: SupportsIndex, *, faithful: bool = True, kind: Kind = "legendre") -> FloatArray:
    """Barycentric interpolation weights of the n points of a rule (Gauss–Legendre by default).

    For nodes ``x`` and weights ``w`` of ``kelvor.rule(n, kind=kind)`` (k counted from 0
    in that ascending order), scaled so that ``max(abs(v)) == 1``:

    - ``"legendre"``: ``v[k] = (−1)**k * sqrt((1 − x[k]**2) * w[k])``;
    - ``"lobatto"``: ``v[k] = (−1)**k * sqrt(w[k])``;
    - ``"radau-left"``: ``v[k] = (−1)**k * sqrt((1 − x[k]) * w[k])``;
    - ``"radau-right"``: ``v[k] = (−1)**k * sqrt((1 + x[k]) * w[k])``.

    Each is 1/ℓ'(x_k) up to one common factor, ℓ the node polynomial: P_n, (1 − x²)P'_{n−1},
    P_{n−1} + P_n or its mirror image, whose derivatives at the nodes follow from the
    weights (for Lobatto ℓ'(x_k) = −n(n − 1) P_{n−1}(x_k) at every node, the ends
    included). With them, the polynomial of degree < n through the values ``y`` at the
    nodes is, at any t not a node, ``p(t) = sum(v*y/(t−x)) / sum(v/(t−x))``.
    ``1 − x²`` is formed as ``(1 − x)(1 + x)``, which keeps its full relative accuracy
    for the given x.

    Parameters
    ----------
    n : int
        Number of points, at least 1 (2 for Lobatto).
    faithful : bool
        True (the default): from the correctly rounded rule; False: from the
        formula path's rule, as :func:`rule` (Gauss–Legendre only).
    kind : str
        The node set, as for :func:`rule`.

    Returns
    -------
    ndarray of float64, shape (n,)
        The weights, in the node order of ``kelvor.rule(n, kind=kind)``.

    Raises
    ------
    TypeError, ValueError
        For an order, *faithful* or *kind* that :func:`rule` refuses.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.barycentric_weights(3)
    array([ 0.5, -1. ,  0.5])
    >>> kelvor.barycentric_weights(3, kind="lobatto")
    array([ 0.5, -1. ,  0.5])
    >>> x, _ = kelvor.rule(8)
    >>> v = kelvor.barycentric_weights(8)
    >>> y, t = x**7 - x, 0.3          # degree 7 < n: reproduced exactly
    >>> p = np.sum(v * y / (t - x)) / np.sum(v / (t - x))
    >>> bool(abs(p - (t**7 - t)) < 1e-15)
    True
    """
    order = rule_order_of(n)
    precise = faithful_of(faithful)
    family = kind_of(kind, precise)
    x, w = _ext.rule_slice(kind_order_of(order, family), 0, order, faithful=precise, kind=family)
    # In place on fresh arrays, one temporary: NumPy releases the GIL inside each step.
    if family == "lobatto":
        v = w
    else:
        v = np.subtract(1.0, x) if family != "radau-right" else np.add(x, 1.0)
        if family == "legendre":
            np.add(x, 1.0, out=x)
            v *= x
        v *= w
    np.sqrt(v, out=v)
    v[1::2] *= -1.0
    v /= max(float(v.max()), -float(v.min()))
    return v


# ---------------------------------------------------------------------------------------
# Drop-ins for the functions users call today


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
    try:  # as SciPy does: whatever int() takes, if that keeps the value
        m = int(n)
        refused = n < 1 or n != m  # type: ignore[operator]
    except (TypeError, ValueError, OverflowError) as error:  # SciPy's exception types, our words
        raise type(error)(f"n must be a positive integer, got {n!r} of type {type(n).__name__}") from None
    if refused:
        raise ValueError(f"n must be a positive integer, got {n!r}")
    x, w = rule(m)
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
    try:
        ideg = operator.index(deg)
    except TypeError as error:
        raise TypeError(f"deg must be an integer, received {deg!r}") from error
    if ideg <= 0:
        raise ValueError(f"deg must be a positive integer, got deg={ideg}")
    return rule(ideg)


# The Newton solver of _kelvor takes its order as a C int.
BRUTE_LARGEST = 2**31 - 1


def roots_legendre_brute(n: SupportsIndex) -> tuple[FloatArray, FloatArray]:
    """The n-point rule by Newton iteration (O(n²)): ``_kelvor.roots_legendre_brute`` with
    clear messages.

    The values are ``_kelvor``'s, bit for bit; an order it cannot take is refused with
    the exception type ``_kelvor`` raises, saying what is wrong. The nodes are within
    0.27·2⁻⁵² of the exact ones, the weights only to about 1e-13 (n = 101) … 4e-11
    (n = 2000) relative: an independent check, not a rule to compute with.

    Parameters
    ----------
    n : int
        Order, from 1 to 2**31 − 1 (the Newton solver's C int).

    Returns
    -------
    x, w : ndarray of float64, shape (n,)
        Nodes ascending and weights.

    Raises
    ------
    ValueError
        If n < 1 (0 included).
    TypeError
        If n is not an integer or exceeds 2**31 − 1.

    Examples
    --------
    >>> import kelvor
    >>> x, w = kelvor.roots_legendre_brute(3)
    >>> x
    array([-0.77459667,  0.        ,  0.77459667])
    >>> kelvor.roots_legendre_brute(-1)
    Traceback (most recent call last):
        ...
    ValueError: n must be at least 1, got n=-1
    """
    order = order_of(n)
    if order > BRUTE_LARGEST:
        raise TypeError(
            f"n={order} exceeds the largest order of the Newton rule, {power_of_two_less_one(BRUTE_LARGEST)}"
        )
    return _kelvor.roots_legendre_brute(order)
