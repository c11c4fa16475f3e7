"""Gauss–Legendre, Gauss–Lobatto and Gauss–Radau rules on any finite interval, single pairs,
barycentric weights."""

from __future__ import annotations

from typing import Literal, NamedTuple, SupportsIndex

import numpy as np  # noqa: F401  (the examples in the docstrings use it)

import _kelvor
from kelvor import _ext, _request
from kelvor._kinds import Kind as Kind
from kelvor._request import AffineMap as AffineMap
from kelvor._request import FloatArray as FloatArray
from kelvor._request import Request, order_of, power_of_two_less_one
from kelvor._request import rule_slice as rule_slice

# The forms of the weights (rule's weights=).
WeightForm = Literal["plain", "log", "scaled"]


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


# The rule families: ``kind=`` of rule, pair, barycentric_weights, integrate and kelvor.dask.
KINDS = _request.KINDS


def rule(
    n: SupportsIndex,
    a: float = -1.0,
    b: float = 1.0,
    *,
    faithful: bool = True,
    kind: Kind = "legendre",
    out: tuple[FloatArray, FloatArray] | None = None,
    weights: WeightForm = "plain",
    log_weights: bool = False,
    **parameters: float,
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
        see :func:`lobatto` and :func:`radau`. The families are the rows of the
        registry, ``kelvor._ext.families()``.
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
    weights : {"plain", "log", "scaled"}
        The form of the weights: ``"plain"`` (the default) the weights w;
        ``"log"`` ln w, finite where w underflows to 0; ``"scaled"`` w divided by
        the weight function's exponential factor at the node (w·e^(x²) for
        ``"hermite"``, w·e^(x²/2) for ``"hermite-prob"``, w·e^x for
        ``"laguerre"``), of the size of the spacing of the nodes. ``"log"``
        exists for the families on infinite domains and the Gauss–Jacobi
        family with its members (within one ulp), ``"scaled"`` for the
        former only (``ValueError`` for the others). After ``loc``/``scale``, ln w moves by
        the log of the weights' factor and the scaled form scales as w does.
    log_weights : bool
        True: the same as ``weights="log"``.
    **parameters : float
        The family's parameters by name (such as ``alpha=`` of ``"laguerre"``),
        each within the range its row gives; a family without parameters
        refuses them with ``TypeError``, and so does an interval family given
        ``loc=`` or ``scale=``, which place the rules of the half-line and
        real-line families: ``t = loc + scale·x``, weights times
        ``scale**(1 + α)`` (``α = 0`` on the real line), so that the rule
        integrates against e^(−((t − loc)/scale)²) (``"hermite"``; halved
        exponent for ``"hermite-prob"``: a normal N(loc, scale²) up to the
        factor scale·√(2π)) or (t − loc)^α e^(−(t − loc)/scale)
        (``"laguerre"``). Those families take no *a*, *b*.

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
        and not parameters
        and weights == "plain"
        and log_weights is False
    ):
        if a == -1.0 and b == 1.0 and kind == "legendre" and out is None:
            return _ext.legendre_rule(n, faithful)
        # Any other interval, kind or out= without keywords; None leaves the checks below
        # to word what is wrong.
        mapped = _ext.mapped_rule(n, 0, n, faithful, kind, a, b, out)
        if mapped is not None:
            return mapped
    request = Request.of(
        n, a, b, faithful=faithful, kind=kind, keywords=parameters, weights=weights, log_weights=log_weights
    )
    return request.slice(0, request.n, out=out)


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


def pair(
    n: SupportsIndex,
    k: SupportsIndex,
    *,
    faithful: bool = True,
    kind: Kind = "legendre",
    weights: WeightForm = "plain",
    log_weights: bool = False,
    **parameters: float,
) -> Node:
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
    weights, log_weights
        The form of the weight, as for :func:`rule`.
    **parameters : float
        The family's parameters by name, as for :func:`rule` (``loc=`` and
        ``scale=`` place whole rules only: a pair is on the standard domain).

    Returns
    -------
    Node
        ``(theta, x, weight)``: the angle θ in radians, the node x = cos θ and
        the weight. By default each is the double nearest its exact value (x
        from the exact angle, so the centre node is 0); with ``faithful=False``
        x is ``math.cos(theta)`` of the rounded angle. On the real line and the
        half-line (``"hermite"``, ``"hermite-prob"``, ``"laguerre"``) there is
        no angle: θ is NaN, and k = 1 is the largest node.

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
    # The plain call of a valid pair skips building a Request: for one pair the checks cost
    # more than the pair itself. Anything else, wrong arguments included, takes the checks below.
    plain = weights == "plain" and log_weights is False
    if (
        type(n) is int
        and type(k) is int
        and type(faithful) is bool
        and type(kind) is str
        and not parameters
        and plain
    ):
        family = _request.BY_NAME.get(kind)
        if (
            family is not None
            and not family.parameters
            and (faithful or family.formula_path)
            and family.min_order <= n <= _ext.MAX_ORDER
            and 1 <= k <= n
        ):
            theta, x, weight = _ext.pair(n, k, faithful=faithful, kind=family.name)
            return Node(theta, x, weight)
    request = Request.at_node(
        n, faithful=faithful, kind=kind, keywords=parameters, weights=weights, log_weights=log_weights
    )
    index = _request.integer_of(k, "k")
    if not 1 <= index <= request.n:
        raise ValueError(f"k must satisfy 1 <= k <= n = {request.n}, got k={index}")
    family, values = request.family.name, request.parameters
    if request.weights != "plain":
        theta, x, weight = _ext.pair(
            request.n, index, faithful=request.faithful, kind=family, params=values, weights=request.weights
        )
    elif values:
        theta, x, weight = _ext.pair(request.n, index, faithful=request.faithful, kind=family, params=values)
    else:  # a keyword fewer: pybind11 takes about 0.4 µs for each
        theta, x, weight = _ext.pair(request.n, index, faithful=request.faithful, kind=family)
    return Node(theta, x, weight)


def barycentric_weights(
    n: SupportsIndex, *, faithful: bool = True, kind: Kind = "legendre", **parameters: float
) -> FloatArray:
    """Barycentric interpolation weights of the n points of a rule (Gauss–Legendre by default).

    For nodes ``x`` and weights ``w`` of ``kelvor.rule(n, kind=kind)`` (k counted from 0
    in that ascending order), scaled so that ``max(abs(v)) == 1``:

    - ``"legendre"``: ``v[k] = (−1)**k * sqrt((1 − x[k]**2) * w[k])``;
    - ``"lobatto"``: ``v[k] = (−1)**k * sqrt(w[k])``;
    - ``"radau-left"``: ``v[k] = (−1)**k * sqrt((1 − x[k]) * w[k])``;
    - ``"radau-right"``: ``v[k] = (−1)**k * sqrt((1 + x[k]) * w[k])``;
    - ``"jacobi"``, ``"gegenbauer"`` and the Chebyshev kinds: as ``"legendre"``.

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
        The node set, as for :func:`rule`. On the real line (``"hermite"``,
        ``"hermite-prob"``) ``v[k] = (−1)**k * sqrt(w[k])``, on the half-line
        (``"laguerre"``) ``v[k] = (−1)**k * sqrt(x[k] * w[k])``, both formed from
        ln w so that they do not vanish where the weights underflow.
    **parameters : float
        The family's parameters by name, as for :func:`rule` (``alpha=``, ``beta=``).

    Returns
    -------
    ndarray of float64, shape (n,)
        The weights, in the node order of ``kelvor.rule(n, kind=kind, **parameters)``.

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
    placing = [name for name in _request.MAP_KEYWORDS if name in parameters]
    if placing:
        raise TypeError(
            f"{placing[0]}= places a rule; barycentric weights are those of the rule on its standard domain"
        )
    request = Request.of(n, faithful=faithful, kind=kind, keywords=parameters)
    # The arithmetic, and which factors each family takes, are the registry's: the native
    # layer computes the rule and its weights in one call, without the GIL for large n.
    return _ext.barycentric_weights(request.n, request.faithful, request.kind, request.parameters)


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
