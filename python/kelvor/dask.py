"""Gauss–Legendre rules and integrals as Dask computations (``pip install kelvor[dask]``).

Every node–weight pair of a rule can be computed on its own, so each block of a
rule is produced where its task runs, from the order and the block's positions
alone: nothing but those few integers travels to the workers, and the blocks carry
the same bits as the corresponding elements of the whole rule. The functions use
whatever Dask scheduler is active — threads, processes or a ``distributed`` cluster.
"""

from __future__ import annotations

import uuid
from collections.abc import Sequence
from typing import Any, SupportsIndex

import dask
import dask.array as da
import numpy as np
import numpy.typing as npt
from dask.base import tokenize
from dask.blockwise import blockwise
from dask.delayed import Delayed
from dask.highlevelgraph import HighLevelGraph, MaterializedLayer
from dask.layers import ArraySliceDep
from dask.utils import parse_bytes

from kelvor._integrate import Integrand, LostWeights, request_of, slice_sum, total_of
from kelvor._kinds import Kind
from kelvor._request import FloatArray, Map, Request, order_of, rule_slice
from kelvor._rules import WeightForm

# Nodes per block when none is given: 32 MiB per block of each array.
DEFAULT_BLOCK = 1 << 22

# Dask keeps the length of every block (and the scheduler a task for each): beyond this many
# blocks merely describing the rule would take minutes and gigabytes, so such a request is
# refused with the advice to use larger blocks.
MAX_BLOCKS = 1 << 24

Chunks = SupportsIndex | Sequence[SupportsIndex] | str | None


def block_size_of(chunks: str) -> int:
    """Nodes per block for 'auto' (Dask's ``array.chunk-size``) or a size in bytes such as
    '64 MiB', counted in float64 values."""
    text = dask.config.get("array.chunk-size") if chunks == "auto" else chunks
    try:
        size = parse_bytes(text)
        if size < 1:
            raise ValueError
    except (ValueError, TypeError):
        raise ValueError(
            f"chunks must be a number of nodes, a sequence of block lengths, 'auto' or a size "
            f"such as '64 MiB', got {chunks!r}"
        ) from None
    return max(size // np.dtype(np.float64).itemsize, 1)


def block_lengths(n: int, chunks: Chunks) -> tuple[int, ...]:
    """Block lengths covering n nodes: equal blocks of at most *chunks* nodes (the last one
    shorter), or the given sequence of positive lengths, which must add up to n."""
    if chunks is None or isinstance(chunks, str) or not isinstance(chunks, Sequence):
        if chunks is None:
            size = DEFAULT_BLOCK
        elif isinstance(chunks, str):
            size = block_size_of(chunks)
        else:
            size = order_of(chunks, "chunks")
        full, rest = divmod(n, size)
        if full + (rest > 0) > MAX_BLOCKS:
            raise ValueError(
                f"n={n} in blocks of {size} nodes would make {full + (rest > 0)} blocks, more than "
                f"Dask can describe in reasonable time and memory ({MAX_BLOCKS}); pass chunks of at "
                f"least {-(-n // MAX_BLOCKS)} nodes"
            )
        # One int object shared by the equal blocks: 8 bytes per block.
        return (size,) * full + ((rest,) if rest else ())
    lengths = tuple(order_of(length, "every block length") for length in chunks)
    if sum(lengths) != n:
        raise ValueError(f"block lengths must add up to n={n}, they add up to {sum(lengths)}")
    return lengths


def rule_block(
    n: int,
    start: int,
    stop: int,
    affine: Map,
    faithful: bool,
    kind: str = "legendre",
    parameters: tuple[float, ...] = (),
    weights: str = "plain",
) -> tuple[FloatArray, FloatArray]:
    return rule_slice(
        n, start, stop, affine, faithful=faithful, kind=kind, parameters=parameters, weights=weights
    )


def rule_block_at(where: tuple[slice], request: Request) -> tuple[FloatArray, FloatArray]:
    """The block at positions where[0] = slice(start, stop): both arrays from one task."""
    start, stop = where[0].start, where[0].stop
    return rule_block(
        request.n,
        start,
        stop,
        request.map,
        request.faithful,
        request.kind,
        request.parameters,
        request.weights,
    )


def nodes_of(block: tuple[FloatArray, FloatArray]) -> FloatArray:
    return block[0]


def weights_of(block: tuple[FloatArray, FloatArray]) -> FloatArray:
    return block[1]


def rule(
    n: SupportsIndex,
    a: float = -1.0,
    b: float = 1.0,
    *,
    chunks: Chunks = None,
    faithful: bool = True,
    kind: Kind = "legendre",
    weights: WeightForm = "plain",
    log_weights: bool = False,
    **parameters: float,
) -> tuple[da.Array, da.Array]:
    """The n-point rule on the interval from *a* to *b* as two lazy Dask arrays.

    Parameters
    ----------
    n : int
        Number of nodes, from 1 to the largest rule (2**60 − 1).
    a, b : float
        Finite bounds, with the meaning of :func:`kelvor.rule` (``a > b``
        negates the weights).
    chunks : int, sequence of int or str, optional
        Nodes per block (default 2**22), the lengths of all blocks, ``'auto'``
        (blocks of Dask's ``array.chunk-size``, 128 MiB = 2**24 nodes unless
        configured otherwise) or a size per block such as ``'64 MiB'``. At most
        2**24 blocks.
    faithful : bool
        True (the default): the correctly rounded rule; False: the formula
        path, as for :func:`kelvor.rule`.
    kind : str
        ``"legendre"`` (the default), ``"lobatto"``, ``"radau-left"`` or
        ``"radau-right"``, as for :func:`kelvor.rule`.
    weights, log_weights
        The form of the weights (``"plain"``, ``"log"``, ``"scaled"``), as for
        :func:`kelvor.rule`.
    **parameters : float
        The family's parameters by name, and ``loc=``, ``scale=``, as for
        :func:`kelvor.rule`.

    Returns
    -------
    x, w : dask.array.Array of float64, shape (n,)
        Nodes ascending and weights. Each block is computed by one task where it
        runs; computing x and w together runs each task once. The values equal
        ``kelvor.rule(n, a, b, kind=kind)`` bit for bit. Building the arrays costs a few
        bytes per block and no work per block: the graph describes its blocks
        lazily.

    Raises
    ------
    TypeError, ValueError
        As :func:`kelvor.rule` for n, the bounds, *faithful* and *kind*;
        ``ValueError`` also for chunks that are not positive, block lengths that
        do not add up to n, or more than 2**24 blocks.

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
    request = Request.of(
        n, a, b, faithful=faithful, kind=kind, keywords=parameters, weights=weights, log_weights=log_weights
    )
    chunks_of_rule = (block_lengths(request.n, chunks),)
    # One task per block makes both arrays' blocks (a pair of arrays, never handed out
    # whole); x and w take their halves. The positions come from the block index at
    # graph materialisation, so nothing per block is built here.
    explicit = isinstance(chunks, Sequence) and not isinstance(chunks, str)
    name = "rule_block-" + tokenize(
        request.n,
        request.map,
        request.faithful,
        request.kind,
        request.parameters,
        request.weights,
        chunks_of_rule if explicit else chunks_of_rule[0][0],
    )
    layer = blockwise(
        rule_block_at, name, "i", ArraySliceDep(chunks_of_rule), "i", numblocks={}, request=request
    )
    meta = np.empty(0, dtype=np.float64)
    pairs = da.Array(layer, name, chunks_of_rule, meta=meta)
    token = name[len("rule_block-") :]
    x = da.map_blocks(nodes_of, pairs, dtype=np.float64, meta=meta, name="rule_x-" + token)
    w = da.map_blocks(weights_of, pairs, dtype=np.float64, meta=meta, name="rule_w-" + token)
    return x, w


def integrate(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunks: Chunks = None,
    faithful: bool = True,
    kind: Kind = "legendre",
    **parameters: float,
) -> Any:
    """Gauss–Legendre approximation of the integral of *f* from *a* to *b*, block by block on Dask.

    Each task makes its block of the rule, calls the vectorised *f* on the block's
    nodes and returns the block's pairwise sum of ``w·f(x)``; one final task adds
    these block sums exactly rounded. So the result is the streaming
    :func:`kelvor.integrate` with ``chunk`` equal to the block length, bit for bit,
    whatever scheduler runs it, for real, complex, vector-valued and constant
    integrands alike. *f* travels to the workers (it must be picklable, e.g. by
    cloudpickle); nodes never do.

    Parameters
    ----------
    f : callable
        Vectorised integrand, as for :func:`kelvor.integrate`: shape ``(m,)``,
        ``(..., m)`` or ``()``, real or complex.
    a, b : float
        Finite bounds; ``a > b`` gives the oriented integral.
    n : int
        Number of nodes, from 1 to the largest rule (2**60 − 1).
    chunks : int, sequence of int or str, optional
        As for :func:`rule`: nodes per block (default 2**22), the lengths of all
        blocks, ``'auto'`` or a size such as ``'64 MiB'``.
    faithful : bool
        True (the default): the correctly rounded rule; False: the formula path.
    kind : str
        The rule, as for :func:`kelvor.rule` (default ``"legendre"``).
    **parameters : float
        The family's parameters by name, as for :func:`kelvor.rule`.

    Returns
    -------
    float, complex or ndarray
        The computed integral, as :func:`kelvor.integrate` returns it (IEEE
        infinities and NaN as values).

    Raises
    ------
    TypeError, ValueError
        As :func:`rule` for the arguments, and as :func:`kelvor.integrate` for
        what *f* returns (raised when the tasks run).

    Warns
    -----
    kelvor.LostWeightsWarning
        As :func:`kelvor.integrate`, from the task that adds the blocks' sums,
        where weights lie below the smallest double and were summed as 0.

    Examples
    --------
    >>> import kelvor.dask
    >>> with dask.config.set(scheduler="threads"):
    ...     kelvor.dask.integrate(np.cos, 0.0, np.pi / 2, 50, chunks=16)
    1.0
    """
    return integral_graph(f, a, b, n, chunks=chunks, faithful=faithful, kind=kind, **parameters).compute()


def slice_sum_at(
    where: tuple[slice], f: Integrand, request: Request
) -> tuple[npt.NDArray[np.float64 | np.complex128], LostWeights | None]:
    """One block's sum, and the weights it summed as 0 (for a family with ln w)."""
    start, stop = where[0].start, where[0].stop
    lost = LostWeights() if request.family.log_weights else None
    partial = slice_sum(
        f, request.n, start, stop, request.map, request.faithful, request.kind, request.parameters, lost
    )
    return partial, lost


def integral_graph(
    f: Integrand,
    a: float,
    b: float,
    n: SupportsIndex,
    *,
    chunks: Chunks = None,
    faithful: bool = True,
    kind: Kind = "legendre",
    **parameters: float,
) -> Delayed:
    """The integral as one lazy value: a task per block (described lazily, like the blocks of
    :func:`rule`) and one task adding their sums, so that building it costs a few bytes per block."""
    request = request_of(n, a, b, faithful, kind, parameters)
    blocks = (block_lengths(request.n, chunks),)
    token = uuid.uuid4().hex  # f may be impure: never share results between calls
    sums = "slice_sum-" + token
    layer = blockwise(
        slice_sum_at,
        sums,
        "i",
        ArraySliceDep(blocks),
        "i",
        numblocks={},
        f=f,
        request=request,
    )
    total = "integral-" + token
    adding = MaterializedLayer({total: (total_of, [(sums, i) for i in range(len(blocks[0]))], request)})
    graph = HighLevelGraph({sums: layer, total: adding}, {sums: set(), total: {sums}})
    return Delayed(total, graph)
