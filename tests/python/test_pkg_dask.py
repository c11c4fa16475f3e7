"""kelvor.dask: lazy rules whose blocks are computed where they run, and block-wise integrals,
on the local schedulers and on a two-process distributed cluster over loopback."""

from __future__ import annotations

import math
import pickle
import subprocess
import sys
import tracemalloc
from collections.abc import Callable
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Any, TypeVar

import dask
import numpy as np
import numpy.typing as npt
import pytest
from dask.base import compute
from dask.highlevelgraph import HighLevelGraph
from distributed import Client, LocalCluster, get_task_stream

import kelvor
import kelvor.dask

FloatArray = npt.NDArray[np.float64]
EPS = 2.0**-52


@pytest.mark.parametrize("scheduler", ["sync", "threads"])
@pytest.mark.parametrize(
    ("n", "a", "b", "chunks", "expected_chunks"),
    [
        (1, -1.0, 1.0, None, (1,)),
        (10, 0.0, 1.0, 4, (4, 4, 2)),
        (1001, 3.0, -2.0, [500, 1, 500], (500, 1, 500)),
        (100_003, -1.0, 1.0, 1 << 14, None),
    ],
)
def test_dask_rule_equals_the_local_rule_bit_for_bit(
    scheduler: str,
    n: int,
    a: float,
    b: float,
    chunks: int | list[int] | None,
    expected_chunks: tuple[int, ...] | None,
) -> None:
    x, w = kelvor.dask.rule(n, a, b, chunks=chunks)
    if expected_chunks is not None:
        assert x.chunks == w.chunks == (expected_chunks,)
    assert x.dtype == w.dtype == np.float64 and x.shape == w.shape == (n,)
    xs, ws = compute(x, w, scheduler=scheduler)
    xr, wr = kelvor.rule(n, a, b)
    assert xs.tobytes() == xr.tobytes() and ws.tobytes() == wr.tobytes()


def test_the_graph_carries_no_nodes_and_each_block_runs_once(monkeypatch: pytest.MonkeyPatch) -> None:
    calls: list[tuple[int, int]] = []
    original = kelvor.dask.rule_block

    def counting(n: int, start: int, stop: int, *request: Any) -> tuple[FloatArray, FloatArray]:
        calls.append((start, stop))
        return original(n, start, stop, *request)

    n = 3_000_000
    x, w = kelvor.dask.rule(n, chunks=1 << 19)
    graph = dict(x.__dask_graph__()) | dict(w.__dask_graph__())
    assert len(pickle.dumps(graph, protocol=5)) < 100_000  # 48 MB of nodes and weights would not fit
    monkeypatch.setattr(kelvor.dask, "rule_block", counting)
    x, w = kelvor.dask.rule(n, chunks=1 << 19)
    compute(x, w, scheduler="sync")
    assert sorted(calls) == [(s, min(s + (1 << 19), n)) for s in range(0, n, 1 << 19)]


@pytest.mark.parametrize(
    ("chunks", "error", "text"),
    [
        (0, ValueError, "chunks"),
        ([3, 3], ValueError, "add up to n=7"),
        ([7, 0], ValueError, "block length"),
        (2.5, TypeError, "chunks"),
        ("a", ValueError, "'auto' or a size such as '64 MiB', got 'a'"),
        ("-8 B", ValueError, "got '-8 B'"),
    ],
)
def test_dask_rule_refuses_bad_chunks(chunks: object, error: type[Exception], text: str) -> None:
    with pytest.raises(error, match=text):
        kelvor.dask.rule(7, chunks=chunks)  # type: ignore[arg-type]


@pytest.mark.parametrize("chunks", [1, 7, 256, [1000, 1]])
def test_dask_integral_equals_the_streamed_one(chunks: int | list[int]) -> None:
    n = 1001

    def f(t: FloatArray) -> FloatArray:
        return np.cos(40.0 * t) + (t / 2) ** (2 * n - 1)

    with dask.config.set(scheduler="threads"):
        on_dask = kelvor.dask.integrate(f, -1.0, 2.0, n, chunks=chunks)
    if isinstance(chunks, int):  # same slices, same pairwise sums, same exact final sum
        assert on_dask == kelvor.integrate(f, -1.0, 2.0, n, chunk=chunks)
    whole = kelvor.integrate(f, -1.0, 2.0, n, chunk=n)
    x, w = kelvor.rule(n, -1.0, 2.0)
    assert abs(on_dask - whole) <= 4 * EPS * float(np.sum(np.abs(w * f(x))))
    exact = (math.sin(80.0) + math.sin(40.0)) / 40.0 + 2.0 * (1.0 - 2.0 ** (-2 * n)) / (2 * n)
    assert abs(on_dask - exact) <= 64 * n * EPS * abs(exact)


def test_dask_integral_reports_a_wrong_integrand() -> None:
    with pytest.raises(ValueError, match="one value per node"):
        kelvor.dask.integrate(lambda t: t[:1], 0.0, 1.0, 10, chunks=4)


@pytest.mark.slow
def test_two_process_cluster_on_loopback_computes_the_same_bits() -> None:
    n, block = 3_000_000, 1 << 19
    with (
        LocalCluster(
            n_workers=2,
            processes=True,
            threads_per_worker=1,
            host="127.0.0.1",
            dashboard_address=None,
            silence_logs=True,
        ) as cluster,
        Client(cluster, timeout=60) as client,
    ):
        x, w = kelvor.dask.rule(n, 0.0, 3.0, chunks=block)
        with get_task_stream(client) as stream:
            xs, ws = client.compute([x, w], sync=False)
            xs_value, ws_value = xs.result(timeout=120), ws.result(timeout=120)
        xr, wr = kelvor.rule(n, 0.0, 3.0)
        assert xs_value.tobytes() == xr.tobytes() and ws_value.tobytes() == wr.tobytes()
        # the blocks were made by the worker processes, not shipped from here
        assert {task["worker"] for task in stream.data if "rule_block" in str(task["key"])} == set(
            cluster.scheduler.workers
        )

        def f(t: FloatArray) -> FloatArray:
            return np.cos(1000.0 * t)

        with ThreadPoolExecutor(1) as pool:
            on_cluster = pool.submit(kelvor.dask.integrate, f, 0.0, 3.0, n, chunks=block).result(timeout=120)
    assert on_cluster == kelvor.integrate(f, 0.0, 3.0, n, chunk=block)


@pytest.mark.slow
def test_readme_cluster_example_runs() -> None:
    example = Path(__file__).resolve().parents[2] / "examples" / "cluster_integral.py"
    completed = subprocess.run(
        [sys.executable, str(example), "2000000", "2"],
        capture_output=True,
        text=True,
        check=True,
        timeout=300,
    )
    assert "on 2 workers" in completed.stdout and "peak memory per worker" in completed.stdout


@pytest.mark.parametrize(
    ("n", "chunks", "config", "expected"),
    [
        (3 * 2**24 + 5, "auto", {}, (2**24, 2**24, 2**24, 5)),  # Dask's array.chunk-size, 128 MiB of float64
        (300, "auto", {"array.chunk-size": "1 KiB"}, (128, 128, 44)),
        (10**5, "64 KiB", {}, (8192,) * 12 + (1696,)),
        (3, "12 B", {}, (1, 1, 1)),  # less than one node per block: one node per block
    ],
)
def test_chunks_given_as_auto_or_in_bytes(
    n: int, chunks: str, config: dict[str, str], expected: tuple[int, ...]
) -> None:
    with dask.config.set(config):
        x, w = kelvor.dask.rule(n, chunks=chunks)
    assert x.chunks == w.chunks == (expected,)


_Built = TypeVar("_Built")


def built_within(budget: int, build: Callable[[], _Built]) -> _Built:
    tracemalloc.start()
    try:
        built = build()
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < budget, peak
    return built


def test_a_trillion_node_rule_and_integral_are_built_lazily() -> None:
    """Building the arrays or the integral describes the blocks, a few bytes each, and
    materialises no task per block."""
    n, block = 10**12, 1 << 22
    blocks = -(-n // block)
    # measured: about 72 bytes per block for the rule, 60 for the integral
    x, w = built_within(200 * blocks, lambda: kelvor.dask.rule(n, 0.0, 1.0))
    integral = built_within(200 * blocks, lambda: kelvor.dask.integral_graph(np.cos, 0.0, 1.0, n))
    assert x.numblocks == w.numblocks == (blocks,)
    for graph in (x.__dask_graph__(), w.__dask_graph__(), integral.__dask_graph__()):
        assert isinstance(graph, HighLevelGraph)
        assert sum(layer.is_materialized() for layer in graph.layers.values()) <= 1  # the final sum only
    # The ends of the rule, computed from the last and the first block alone
    tail, head = compute(x[-3:], w[:2], scheduler="sync")
    mapped = kelvor._rules.AffineMap.onto(0.0, 1.0)
    assert tail.tobytes() == kelvor._rules.rule_slice(n, n - 3, n, mapped)[0].tobytes()
    assert head.tobytes() == kelvor._rules.rule_slice(n, 0, 2, mapped)[1].tobytes()


@pytest.mark.parametrize(("n", "chunks", "smallest"), [(2**60 - 1, None, 2**36), (10**9, 2, 60)])
def test_more_blocks_than_dask_can_describe_are_refused_at_once(
    n: int, chunks: int | None, smallest: int
) -> None:
    with pytest.raises(ValueError, match=f"pass chunks of at least {smallest} nodes"):
        kelvor.dask.rule(n, chunks=chunks)
