"""Gauss–Legendre rules and integrals as Dask computations (``pip install kelvor[dask]``).

Every node–weight pair of a rule can be computed on its own, so each block of a
rule is produced where its task runs, from the order and the block's positions
alone: nothing but those few integers travels to the workers, and the blocks carry
the same bits as the corresponding elements of the whole rule. The functions use
whatever Dask scheduler is active — threads, processes or a ``distributed`` cluster.
"""

from __future__ import annotations

import math
from collections.abc import Sequence
from itertools import accumulate
from typing import SupportsIndex

import dask
import dask.array as da
import numpy as np
from dask.delayed import delayed

from kelvor._integrate import Integrand, slice_integral
from kelvor._rules import AffineMap, FloatArray, bound_of, order_of, rule_slice

# Nodes per block when none is given: 32 MiB per block of each array.
DEFAULT_BLOCK = 1 << 22

Chunks = SupportsIndex | Sequence[SupportsIndex] | None


def block_lengths(n: int, chunks: Chunks) -> tuple[int, ...]:
    """Block lengths covering n nodes: equal blocks of at most *chunks* nodes (the last one
    shorter), or the given sequence of positive lengths, which must add up to n."""
    if chunks is None or not isinstance(chunks, Sequence):
        size = DEFAULT_BLOCK if chunks is None else order_of(chunks, "chunks")
        return tuple(min(size, n - start) for start in range(0, n, size))
    lengths = tuple(order_of(length, "every block length") for length in chunks)
    if sum(lengths) != n:
        raise ValueError(f"block lengths must add up to n={n}, they add up to {sum(lengths)}")
    return lengths


def block_ranges(lengths: tuple[int, ...]) -> list[tuple[int, int]]:
    stops = list(accumulate(lengths))
    return [(stop - length, stop) for length, stop in zip(lengths, stops)]


def rule_block(n: int, start: int, stop: int, affine: AffineMap, faithful: bool) -> tuple[FloatArray, FloatArray]:
    return rule_slice(n, start, stop, affine, faithful=faithful)


def rule(
    n: SupportsIndex,
    a: float = -1.0,
    b: float = 1.0,
    *,
    chunks: Chunks = None,
    faithful: bool = False,
) -> tuple[da.Array, da.Array]:
    """The n-point rule on the interval from *a* to *b* as two lazy Dask arrays.

    Parameters
    ----------
    n : int
        Number of nodes, at least 1.
    a, b : float
        Finite bounds, with the meaning of :func:`kelvor.rule` (``a > b``
        negates the weights).
    chunks : int or sequence of int, optional
        Nodes per block (default 2**22), or the lengths of all blocks.
    faithful : bool
        Use the faithful variant of the rule.

    Returns
    -------
    x, w : dask.array.Array of float64, shape (n,)
        Nodes ascending and weights, with equal chunks. Each block is computed by
        one task where it runs; computing x and w together runs each task once.
        The values equal ``kelvor.rule(n, a, b)`` bit for bit.

    Examples
    --------
    >>> import kelvor, kelvor.dask
    >>> x, w = kelvor.dask.rule(10, 0.0, 1.0, chunks=4)
    >>> x.chunks
    ((4, 4, 2),)
    >>> xs, ws = dask.compute(x, w, scheduler="sync")
    >>> bool((xs == kelvor.rule(10, 0.0, 1.0)[0]).all())
    True
    """
    order = order_of(n)
    affine = AffineMap.onto(bound_of(a, "a"), bound_of(b, "b"))
    x_blocks: list[da.Array] = []
    w_blocks: list[da.Array] = []
    for start, stop in block_ranges(block_lengths(order, chunks)):
        block = delayed(rule_block, pure=True, nout=2)(order, start, stop, affine, faithful)
        meta = np.empty(0, dtype=np.float64)
        x_blocks.append(da.from_delayed(block[0], shape=(stop - start,), dtype=np.float64, meta=meta))
        w_blocks.append(da.from_delayed(block[1], shape=(stop - start,), dtype=np.float64, meta=meta))
    return da.concatenate(x_blocks), da.concatenate(w_blocks)


def exact_sum(partial_sums: list[float]) -> float:
    return math.fsum(partial_sums)


def integrate(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunks: Chunks = None,
    faithful: bool = False,
) -> float:
    """Gauss–Legendre approximation of the integral of *f* from *a* to *b*, block by block on Dask.

    Each task makes its block of the rule, calls the vectorised *f* on the block's
    nodes and returns the block's pairwise sum of ``w·f(x)``; one final task adds
    these block sums exactly rounded (``math.fsum``). So the result is the
    streaming :func:`kelvor.integrate` with ``chunk`` equal to the block length,
    bit for bit, whatever scheduler runs it. *f* travels to the workers (it must
    be picklable, e.g. by cloudpickle); nodes never do.

    Parameters
    ----------
    f : callable
        Vectorised real integrand, as for :func:`kelvor.integrate`.
    a, b : float
        Finite bounds; ``a > b`` gives the oriented integral.
    n : int
        Number of nodes, at least 1.
    chunks : int or sequence of int, optional
        Nodes per block (default 2**22), or the lengths of all blocks.
    faithful : bool
        Use the faithful variant of the rule.

    Returns
    -------
    float
        The computed integral.

    Examples
    --------
    >>> import kelvor.dask
    >>> with dask.config.set(scheduler="threads"):
    ...     kelvor.dask.integrate(np.cos, 0.0, np.pi / 2, 50, chunks=16)
    1.0
    """
    order = order_of(n)
    affine = AffineMap.onto(bound_of(a, "a"), bound_of(b, "b"))
    partials = [
        delayed(slice_integral, pure=False)(f, order, start, stop, affine, faithful)
        for start, stop in block_ranges(block_lengths(order, chunks))
    ]
    total = delayed(exact_sum, pure=False)(partials)
    return float(total.compute())
