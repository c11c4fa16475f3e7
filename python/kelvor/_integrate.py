"""Gauss–Legendre integration in bounded memory: the rule is produced and used slice by slice."""

from __future__ import annotations

import math
from collections.abc import Callable, Sequence
from fractions import Fraction
from typing import Any, SupportsIndex

import numpy as np
import numpy.typing as npt

from kelvor._progress import Progress
from kelvor._rules import AffineMap, FloatArray, bound_of, faithful_of, order_of, rule_order_of, rule_slice

Integrand = Callable[[FloatArray], npt.ArrayLike]

# Nodes per slice when none is given: 2^20 nodes are 16 MiB of nodes and weights, and a
# few temporaries of 8 MiB each inside a typical vectorised f, so the whole call stays
# near 100 MB above the interpreter whatever n is.
DEFAULT_CHUNK = 1 << 20


def chunk_of(chunk: object) -> int:
    if chunk is None:
        return DEFAULT_CHUNK
    return order_of(chunk, "chunk")


def slice_bounds(n: int, chunk: int) -> list[tuple[int, int]]:
    """The consecutive positions [start, stop) of at most *chunk* nodes covering 0 … n."""
    return [(start, min(start + chunk, n)) for start in range(0, n, chunk)]


def values_of(f: Integrand, x: FloatArray) -> npt.NDArray[np.generic]:
    """f(x), after checking that f gave numbers of a shape that fits the m nodes x.

    f may return one value per node (shape (m,)), a vector of values per node (shape
    (..., m)), or a single value for a constant integrand (shape (), broadcast to the
    nodes); the values may be booleans, integers, real or complex numbers.
    """
    x.flags.writeable = False  # f sees the nodes but cannot disturb them
    values = np.asarray(f(x))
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
    f: Integrand, n: int, start: int, stop: int, affine: AffineMap, faithful: bool
) -> npt.NDArray[np.float64 | np.complex128]:
    """Σ w·f(x) over positions [start, stop) of the mapped rule, summed pairwise by NumPy.

    Shape () for a scalar or constant integrand, (...) for one returning shape (..., m)."""
    x, w = rule_slice(n, start, stop, affine, faithful=faithful)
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


def exact_sum(values: Sequence[float]) -> float:
    """The sum of *values* rounded once, as IEEE arithmetic would give it without rounding.

    Finite values: the exactly rounded sum (±inf when it exceeds the doubles, never
    OverflowError). With nan, or with both +inf and −inf, the result is nan; otherwise
    an infinity decides it. So it never raises, and the order of the values does not matter.
    """
    if all(math.isfinite(v) for v in values):
        try:
            return math.fsum(values)
        except OverflowError:  # an intermediate partial overflowed: add exactly instead
            exact = sum(map(Fraction, values), Fraction(0))
            try:
                return float(exact)
            except OverflowError:
                return math.inf if exact > 0 else -math.inf
    if any(math.isnan(v) for v in values) or (math.inf in values and -math.inf in values):
        return math.nan
    return math.inf if math.inf in values else -math.inf


def total_of(partial_sums: Sequence[npt.NDArray[np.float64 | np.complex128]]) -> Any:
    """Add the slices' sums exactly rounded, component by component (real and imaginary parts
    apart): a float for a real scalar integrand, a complex for a complex one, an ndarray of
    shape (...) for a vector-valued one."""
    if len(partial_sums) == 1:  # one slice: its pairwise sum is the result
        single = np.asarray(partial_sums[0])
        return single.item() if single.ndim == 0 else single
    shapes = {np.shape(s) for s in partial_sums}
    if len(shapes) > 1:
        raise ValueError(f"f must return the same shape for every slice of nodes, got {sorted(shapes)}")
    stacked = np.stack([np.asarray(s) for s in partial_sums])  # complex if any slice was
    columns = stacked.reshape(len(partial_sums), -1).T
    if stacked.dtype.kind == "c":
        totals = np.empty(len(columns), dtype=np.complex128)
        totals.real = [exact_sum(column.real.tolist()) for column in columns]
        totals.imag = [exact_sum(column.imag.tolist()) for column in columns]
    else:
        totals = np.array([exact_sum(column.tolist()) for column in columns], dtype=np.float64)
    result = totals.reshape(stacked.shape[1:])
    return result[()].item() if result.ndim == 0 else result


def integrate(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunk: SupportsIndex | None = None,
    faithful: bool = True,
) -> Any:
    """Gauss–Legendre approximation of the integral of *f* from *a* to *b* with *n* nodes.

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
        gives the oriented integral, the negative of that from b to a.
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

    Returns
    -------
    float, complex or ndarray
        ``Σ w_k f(x_k)``: a float for a real integrand, a complex for a complex
        one, an array of shape ``(...)`` (float64 or complex128) for one returning
        shape ``(..., m)``. Each slice is summed pairwise and the slice sums are
        added exactly rounded, so the chunk size changes the result only by
        rounding within slices. Infinite and NaN values give the IEEE result
        (``inf``, ``-inf`` or ``nan``) as the value, in any chunking, and so does a
        sum that exceeds the largest double.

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
    order = rule_order_of(n)
    affine = AffineMap.onto(bound_of(a, "a"), bound_of(b, "b"))
    size = chunk_of(chunk)
    precise = faithful_of(faithful)
    if order <= size:
        return total_of([slice_sum(f, order, 0, order, affine, precise)])
    progress = Progress("kelvor.integrate", order)
    partial_sums = []
    for start, stop in slice_bounds(order, size):
        partial_sums.append(slice_sum(f, order, start, stop, affine, precise))
        progress.update(stop)
    progress.finish()
    return total_of(partial_sums)
