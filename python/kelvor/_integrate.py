"""Integration with any family's rule in bounded memory: the rule is produced and used slice by
slice; weights that underflow to 0 are accounted for in log space and reported."""

from __future__ import annotations

import math
import warnings
from collections.abc import Callable, Mapping, Sequence
from typing import Any, SupportsIndex

import numpy as np
import numpy.typing as npt

from kelvor import _request
from kelvor._kinds import Kind
from kelvor._progress import Progress
from kelvor._request import FloatArray, Map, Request, order_of, real_of, rule_slice

Integrand = Callable[[FloatArray], npt.ArrayLike]

# Nodes per slice when none is given: 2^20 nodes are 16 MiB of nodes and weights, and a
# few temporaries of 8 MiB each inside a typical vectorised f, so the whole call stays
# near 100 MB above the interpreter whatever n is.
DEFAULT_CHUNK = 1 << 20


def chunk_of(chunk: object) -> int:
    if chunk is None:
        return DEFAULT_CHUNK
    return order_of(chunk, "chunk")


def values_of(f: Integrand, x: FloatArray) -> npt.NDArray[np.generic]:
    """f(x), after checking that f gave numbers of a shape that fits the m nodes x.

    f may return one value per node (shape (m,)), a vector of values per node (shape
    (..., m)), or a single value for a constant integrand (shape (), broadcast to the
    nodes); the values may be booleans, integers, real or complex numbers.
    """
    x.flags.writeable = False  # f sees the nodes but cannot disturb them
    returned = f(x)
    if np.ma.is_masked(returned):  # np.asarray would drop the mask and sum what it hides
        raise ValueError(
            "f returned a masked array with masked values; a quadrature needs a value at every "
            "node: fill them first (e.g. f(x).filled(0.0)) or integrate the pieces apart"
        )
    values = np.asarray(returned)
    if values.dtype.kind not in "biufc":
        raise TypeError(
            f"f must return numbers (real or complex), got dtype {values.dtype}; "
            "convert objects such as Decimal or mpf to float first"
        )
    if values.shape != () and values.shape[-1:] != x.shape:
        raise ValueError(
            f"f must return one value per node: called on an array of shape {x.shape}, "
            f"it returned shape {values.shape} (expected {x.shape}, (..., {x.size}) for a "
            "vector-valued integrand, or () for a constant)"
        )
    return values


def slice_sum(
    f: Integrand,
    n: int,
    start: int,
    stop: int,
    affine: Map,
    faithful: bool,
    kind: str = "legendre",
    parameters: tuple[float, ...] = (),
    lost: LostWeights | None = None,
) -> npt.NDArray[np.float64 | np.complex128]:
    """Σ w·f(x) over positions [start, stop) of the mapped rule, summed pairwise by NumPy.

    Shape () for a scalar or constant integrand, (...) for one returning shape (..., m).
    *lost*, when given, gathers the weights that underflowed to 0 (from ln w)."""
    x, w = rule_slice(n, start, stop, affine, faithful=faithful, kind=kind, parameters=parameters)
    if lost is not None:
        lost.add(w, n, start, affine, faithful, kind, parameters)
    values = values_of(f, x)
    with np.errstate(all="ignore"):  # inf and nan are results here, carried as values
        if values.dtype.kind == "c":
            # A real weight scales the real and imaginary parts apart: w·(inf + 0j) is inf + 0j,
            # where the complex product (w + 0j)(inf + 0j) would make the imaginary part nan.
            product = np.empty(np.broadcast_shapes(values.shape, w.shape), dtype=np.complex128)
            np.multiply(w, values.real, out=product.real)
            np.multiply(w, values.imag, out=product.imag)
            total: npt.NDArray[np.float64 | np.complex128] = np.sum(product, axis=-1)
        else:
            total = np.sum(w * values.astype(np.float64, copy=False), axis=-1)
    return total


class LostWeightsWarning(RuntimeWarning):
    """Some weights of the rule lie below the smallest double and were summed as 0: the
    message gives how many and their total (from ln w). Integrate with
    ``kelvor.rule(..., weights="log")`` where f is large enough there to matter.

    Examples
    --------
    >>> import math, warnings
    >>> import kelvor
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     value = kelvor.integrate(lambda x: x**2, -math.inf, math.inf, 1000, kind="hermite")
    >>> str(caught[0].message).split(";")[0]
    '276 of the 1000 weights of the Gauss–Hermite rule are below the smallest double and were summed as 0'
    """


def log_sum_exp(values: FloatArray) -> float:
    """ln Σ e^v, without overflow or underflow."""
    top = float(np.max(values))
    return top + math.log(float(np.sum(np.exp(values - top))))


class LostWeights:
    """The weights that underflowed to 0, counted and totalled in log space, slice by slice:
    their logarithms come from the same rule with ``weights="log"``, for the runs of zero
    weights only."""

    def __init__(self) -> None:
        self.count = 0
        self.log_total = -math.inf

    def add(
        self,
        w: FloatArray,
        n: int,
        start: int,
        place: Map,
        faithful: bool,
        kind: str,
        parameters: tuple[float, ...],
    ) -> None:
        zeros = np.flatnonzero(w == 0.0)
        if zeros.size == 0:
            return
        # Consecutive zero positions as runs [first, last]: the tails of the rule.
        breaks = np.flatnonzero(np.diff(zeros) != 1)
        firsts = np.concatenate(([zeros[0]], zeros[breaks + 1]))
        lasts = np.concatenate((zeros[breaks], [zeros[-1]]))
        for first, last in zip(firsts.tolist(), lasts.tolist()):
            _, log_w = rule_slice(
                n,
                start + first,
                start + last + 1,
                place,
                faithful=faithful,
                kind=kind,
                parameters=parameters,
                weights="log",
            )
            self.count += last + 1 - first
            self.log_total = float(np.logaddexp(self.log_total, log_sum_exp(log_w)))

    def merge(self, other: LostWeights) -> None:
        """Add the lost weights another slice gathered."""
        self.count += other.count
        self.log_total = float(np.logaddexp(self.log_total, other.log_total))

    def report(self, request: Request) -> None:
        if self.count == 0:
            return
        warnings.warn(
            LostWeightsWarning(
                f"{self.count} of the {request.n} weights of the {request.family.title} rule are below "
                f"the smallest double and were summed as 0; their total is exp({self.log_total:.10g}). "
                "Where f grows fast enough for that to matter, sum in log space with "
                "kelvor.rule(..., weights='log')"
            ),
            stacklevel=3,
        )


def request_of(
    n: object, a: object, b: object, faithful: object, kind: object, parameters: Mapping[str, object]
) -> Request:
    """The rule integrate asks for: a, b bound an interval family's rule; a family on the
    half-line or the real line takes the ends of its (placed) domain, [loc, inf) or
    (-inf, inf), as a and b."""
    family = _request.BY_NAME.get(kind) if isinstance(kind, str) else None
    if family is None or family.finite:
        return Request.of(n, a, b, faithful=faithful, kind=kind, keywords=parameters)
    request = Request.of(n, faithful=faithful, kind=kind, keywords=parameters)
    place = request.map
    assert isinstance(place, _request.LocationScale)
    lower = place.loc if family.domain == "half-line" else -math.inf
    given = (real_of(a, "bound a", "a"), real_of(b, "bound b", "b"))
    if given != (lower, math.inf):
        where = f"[{lower!r}, inf) (loc={place.loc!r})" if family.domain == "half-line" else "(-inf, inf)"
        raise ValueError(
            f"kind={family.name!r} integrates over the {family.domain}, {where}: give a={lower!r}, "
            f"b=inf (move it with loc= and scale=), got a={given[0]!r}, b={given[1]!r}"
        )
    return request


# Every finite double is a whole multiple of 2**-1074, the spacing of the subnormals.
SUBNORMAL_EXPONENT = 1074


class ExactSum:
    """A running sum of doubles, kept exactly and rounded once when read: the same bits as
    math.fsum over all the values (round half to even, an exact zero as +0.0), without
    keeping them.

    The finite values are added as a whole number of units 2**-1074 (a Python int, so
    nothing is lost or overflows); their sum beyond the largest double reads as ±inf,
    never OverflowError. With nan, or with both +inf and −inf, the sum is nan; otherwise
    an infinity decides it. The order of the values does not matter.
    """

    __slots__ = ("minus_inf", "nan", "plus_inf", "units")

    def __init__(self) -> None:
        self.units = 0
        self.nan = self.plus_inf = self.minus_inf = False

    def add(self, value: float) -> None:
        if math.isfinite(value):
            numerator, denominator = value.as_integer_ratio()  # denominator: 2**k, k ≤ 1074
            self.units += numerator << (SUBNORMAL_EXPONENT + 1 - denominator.bit_length())
        elif math.isnan(value):
            self.nan = True
        elif value > 0:
            self.plus_inf = True
        else:
            self.minus_inf = True

    def value(self) -> float:
        if self.nan or (self.plus_inf and self.minus_inf):
            return math.nan
        if self.plus_inf or self.minus_inf:
            return math.inf if self.plus_inf else -math.inf
        try:  # int / int is correctly rounded
            return self.units / (1 << SUBNORMAL_EXPONENT)
        except OverflowError:
            return math.inf if self.units > 0 else -math.inf


class SliceSums:
    """The slices' sums folded as they come, component by component (real and imaginary
    parts apart), each exactly rounded once at the end: memory does not grow with the
    number of slices. One slice's pairwise sum is the result as it is."""

    def __init__(self) -> None:
        self.first: npt.NDArray[np.float64 | np.complex128] | None = None
        self.real: list[ExactSum] = []
        self.imag: list[ExactSum] | None = None  # from the first complex slice on
        self.count = 0

    def add(self, partial: npt.NDArray[np.float64 | np.complex128]) -> None:
        partial = np.asarray(partial)
        if self.first is None:
            self.first = partial
            self.real = [ExactSum() for _ in range(partial.size)]
        elif partial.shape != self.first.shape:
            shapes = sorted([self.first.shape, partial.shape])
            raise ValueError(f"f must return the same shape for every slice of nodes, got {shapes}")
        for total, value in zip(self.real, partial.real.ravel().tolist()):
            total.add(value)
        if partial.dtype.kind == "c":
            if self.imag is None:  # the slices before were real: their imaginary parts were 0
                self.imag = [ExactSum() for _ in self.real]
            for total, value in zip(self.imag, partial.imag.ravel().tolist()):
                total.add(value)
        self.count += 1

    def total(self) -> Any:
        """A float for a real scalar integrand, a complex for a complex one, an ndarray of
        shape (...) for a vector-valued one."""
        assert self.first is not None
        if self.count == 1:  # one slice: its pairwise sum is the result
            single = self.first
            return single.item() if single.ndim == 0 else single
        if self.imag is None:
            totals = np.array([t.value() for t in self.real], dtype=np.float64)
        else:
            totals = np.empty(len(self.real), dtype=np.complex128)
            totals.real = [t.value() for t in self.real]
            totals.imag = [t.value() for t in self.imag]
        result = totals.reshape(self.first.shape)
        return result[()].item() if result.ndim == 0 else result


def total_of(
    parts: Sequence[tuple[npt.NDArray[np.float64 | np.complex128], LostWeights | None]], request: Request
) -> Any:
    """The slices' sums of a whole rule added as SliceSums adds them, with a
    LostWeightsWarning for the weights the slices summed as 0."""
    sums = SliceSums()
    lost = LostWeights()
    for partial, part_lost in parts:
        sums.add(partial)
        if part_lost is not None:
            lost.merge(part_lost)
    lost.report(request)
    return sums.total()


def integrate(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunk: SupportsIndex | None = None,
    faithful: bool = True,
    kind: Kind = "legendre",
    **parameters: float,
) -> Any:
    """Gauss–Legendre (or, with *kind*, Lobatto or Radau) approximation of the integral of *f*
    from *a* to *b* with *n* nodes.

    Parameters
    ----------
    f : callable
        A vectorised integrand, called with a read-only float64 array of m nodes.
        It returns m values (shape ``(m,)``), a vector of values per node (shape
        ``(..., m)``, e.g. ``np.stack([np.sin(x), np.cos(x)])``), or one value
        for a constant integrand (shape ``()``, as ``lambda x: 3.0``). Values may
        be real or complex (booleans and integers count as real).
    a, b : float
        Finite bounds of integration, as for :func:`kelvor.rule`; ``a > b``
        gives the oriented integral, the negative of that from b to a. The
        families on infinite domains take their domain's ends:
        ``-inf, inf`` for ``"hermite"`` and ``"hermite-prob"``, ``loc, inf``
        for ``"laguerre"`` (``ValueError`` otherwise).
    n : int
        Number of nodes, at least 1; polynomials of degree ≤ 2n − 1 are
        integrated exactly (up to rounding).
    chunk : int, optional
        At most this many nodes exist at a time. For n ≤ chunk, f is called
        once on all nodes; otherwise the rule is produced slice by slice and f
        is called once per slice, so memory stays bounded for any n. The
        default, 2**20 nodes, keeps the call near 100 MB.
    faithful : bool
        True (the default): the correctly rounded rule; False: the formula
        path, as for :func:`kelvor.rule`.
    kind : str
        The rule, as for :func:`kelvor.rule`: ``"legendre"`` (the default),
        ``"lobatto"`` (both ends among the nodes, exact for degree ≤ 2n − 3),
        ``"radau-left"`` or ``"radau-right"`` (the lower or the upper end among
        the nodes, exact for degree ≤ 2n − 2).
    **parameters : float
        The family's parameters by name, and ``loc=``, ``scale=``, as for
        :func:`kelvor.rule`.

    Returns
    -------
    float, complex or ndarray
        ``Σ w_k f(x_k)``: a float for a real integrand, a complex for a complex
        one, an array of shape ``(...)`` (float64 or complex128) for one returning
        shape ``(..., m)``. Each slice is summed pairwise and the slice sums are
        added exactly rounded, so the chunk size changes the result only by
        rounding within slices. Infinite and NaN values give the IEEE result
        (``inf``, ``-inf`` or ``nan``) as the value, in any chunking, and so does a
        sum that exceeds the largest double. The weight function is part of
        the rule, so the result approximates ∫ f(x) w(x) dx: for
        ``kind="hermite"`` ∫ f(x) e^(−x²) dx over the real line, for
        ``"laguerre"`` ∫ f(x) x^α e^(−x) dx over [0, ∞) (placed by ``loc`` and
        ``scale``, the weight function is the one :func:`kelvor.rule` states). Weights below the
        smallest double count as 0; :class:`LostWeightsWarning` then says how
        many and what they total.

    Raises
    ------
    ValueError
        If n < 1 or chunk < 1, a bound is infinite or NaN, or f returns an
        array whose last axis is not one value per node.
    TypeError
        If f returns values that are not numbers (strings, objects), or
        faithful is not True or False.

    Notes
    -----
    Long runs show their progress on standard error when it is a terminal.

    Examples
    --------
    >>> import kelvor
    >>> kelvor.integrate(np.exp, 0.0, 1.0, 8)       # e - 1
    1.7182818284590453
    >>> kelvor.integrate(lambda x: 3 * x**2, 2.0, 0.0, 2)  # oriented: -∫_0^2 3x² dx
    -8.0
    >>> kelvor.integrate(lambda x: np.exp(1j * x), 0.0, np.pi, 20)  # 2i, up to rounding
    (...e-16+2j)
    >>> kelvor.integrate(lambda x: np.stack([x, x**2]), 0.0, 3.0, 2)  # [9/2, 9]
    array([4.5, 9. ])
    >>> kelvor.integrate(lambda x: x[:-1], 0.0, 1.0, 3)
    Traceback (most recent call last):
        ...
    ValueError: f must return one value per node: called on an array of shape (3,), it returned shape (2,) ...
    """
    request = request_of(n, a, b, faithful, kind, parameters)
    size = chunk_of(chunk)
    order, place, precise, family = request.n, request.map, request.faithful, request.kind
    lost = LostWeights() if request.family.log_weights else None
    sums = SliceSums()
    if order <= size:
        sums.add(slice_sum(f, order, 0, order, place, precise, family, request.parameters, lost))
    else:
        progress = Progress("kelvor.integrate", order)
        for start in range(0, order, size):  # slices produced one at a time, for any n
            stop = min(start + size, order)
            sums.add(slice_sum(f, order, start, stop, place, precise, family, request.parameters, lost))
            progress.update(stop)
        progress.finish()
    if lost is not None:
        lost.report(request)
    return sums.total()
