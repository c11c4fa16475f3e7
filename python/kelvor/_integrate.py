"""Gauss–Legendre integration in bounded memory: the rule is produced and used slice by slice."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import SupportsIndex

import numpy as np
import numpy.typing as npt

from kelvor._progress import Progress
from kelvor._rules import AffineMap, FloatArray, bound_of, order_of, rule_slice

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


def weighted_values(f: Integrand, x: FloatArray, w: FloatArray) -> FloatArray:
    """w·f(x), after checking that f gave one real value per node."""
    x.flags.writeable = False  # f sees the nodes but cannot disturb them
    values = np.asarray(f(x))
    if values.shape != x.shape:
        raise ValueError(
            f"f must return one value per node: called on an array of shape {x.shape}, "
            f"it returned shape {values.shape}"
        )
    if values.dtype.kind not in "fiub":
        raise TypeError(
            f"f must return real numbers, got dtype {values.dtype}"
            + (" (integrate the real and imaginary parts separately)" if values.dtype.kind == "c" else "")
        )
    product: FloatArray = w * values.astype(np.float64, copy=False)
    return product


def slice_integral(f: Integrand, n: int, start: int, stop: int, affine: AffineMap, faithful: bool) -> float:
    """Σ w·f(x) over positions [start, stop) of the mapped rule, summed pairwise by NumPy."""
    x, w = rule_slice(n, start, stop, affine, faithful=faithful)
    return float(np.sum(weighted_values(f, x, w)))


def integrate(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunk: SupportsIndex | None = None,
    faithful: bool = False,
) -> float:
    """Gauss–Legendre approximation of the integral of *f* from *a* to *b* with *n* nodes.

    Parameters
    ----------
    f : callable
        A vectorised integrand: called with a read-only float64 array of nodes
        it returns an array of the same shape of real values (``np.cos``, a
        lambda over NumPy operations, …).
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
        Use the faithful variant of the rule.

    Returns
    -------
    float
        ``Σ w_k f(x_k)``: each slice is summed pairwise and the slice sums are
        added exactly rounded (``math.fsum``), so the chunk size changes the
        result only by rounding within slices.

    Raises
    ------
    ValueError
        If n < 1 or chunk < 1, a bound is infinite or NaN, or f returns an
        array whose shape is not that of the nodes.
    TypeError
        If f returns complex or non-numeric values.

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
    >>> kelvor.integrate(lambda x: 1.0, 0.0, 1.0, 3)
    Traceback (most recent call last):
        ...
    ValueError: f must return one value per node: called on an array of shape (3,), it returned shape ()
    """
    order = order_of(n)
    affine = AffineMap.onto(bound_of(a, "a"), bound_of(b, "b"))
    size = chunk_of(chunk)
    if order <= size:
        return slice_integral(f, order, 0, order, affine, faithful)
    progress = Progress("kelvor.integrate", order)
    partial_sums: list[float] = []
    for start, stop in slice_bounds(order, size):
        partial_sums.append(slice_integral(f, order, start, stop, affine, faithful))
        progress.update(stop)
    progress.finish()
    return math.fsum(partial_sums)
