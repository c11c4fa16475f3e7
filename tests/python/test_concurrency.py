"""Many Python threads, thread pools and forked processes using the module at
once, each with OpenMP inside: the same bits as one thread, and no deadlock.

Everything that could hang runs in a child interpreter under a timeout, so a
deadlock fails the test instead of stopping the suite.
"""

from __future__ import annotations

import textwrap
from collections.abc import Callable

import pytest

TIMEOUT_S = 120.0

# Shared by the child scripts: every entry point, each call reduced to a digest
# of its raw output bytes.
WORKLOAD = """
import hashlib
import struct
import _kelvor
from kelvor import _ext

def digest(*parts):
    h = hashlib.sha256()
    for p in parts:
        h.update(p if isinstance(p, bytes) else p.tobytes())
    return h.hexdigest()

def glpairs(n):
    h = hashlib.sha256()
    for k in range(1, n + 1, max(1, n // 97)):
        p = _kelvor.GLPair(n, k)
        h.update(struct.pack("<3d", p.theta, p.weight, p.x()))
    return h.hexdigest()

CALLS = [
    ("roots_legendre", lambda n: digest(*_kelvor.roots_legendre(n))),
    ("roots_legendre_brute", lambda n: digest(*_kelvor.roots_legendre_brute(n))),
    ("rule_slice", lambda n: digest(*_ext.rule_slice(n, n // 3, n - n // 5))),
    ("GLPair", glpairs),
    ("pair", lambda n: digest(struct.pack("<3d", *_ext.pair(n, n // 2 + 1)))),
]
ORDERS = [1, 2, 7, 100, 101, 1000]
BIG_ORDERS = [4097, 50_000, 100_001]  # not for the O(n²) Newton solver

def work(names=None, big=True):
    out = {}
    for name, call in CALLS:
        if names and name not in names:
            continue
        orders = ORDERS + (BIG_ORDERS if big and name != "roots_legendre_brute" else [])
        for n in orders:
            out[f"{name}({n})"] = call(n)
    return out
"""


@pytest.fixture
def run_child(run_python: Callable[..., str]) -> Callable[..., str]:
    """run_child(body, env=None): WORKLOAD + body in a fresh interpreter, under TIMEOUT_S."""

    def run(body: str, env: dict[str, str] | None = None) -> str:
        return run_python(WORKLOAD + textwrap.dedent(body), timeout=TIMEOUT_S, env=env)

    return run


def test_threads_calling_every_entry_point_get_single_thread_bits(run_child: Callable[..., str]) -> None:
    # The first whole-rule calls of the child happen in eight threads at once,
    # so pybind11's one-time NumPy lookup (which releases the interpreter lock)
    # is raced too.
    out = run_child(
        """
        import threading
        start = threading.Barrier(8)
        results = [None] * 8

        def thread_body(i):
            start.wait()
            results[i] = [work() for _ in range(2)]

        threads = [threading.Thread(target=thread_body, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        reference = work()
        for runs in results:
            for run in runs:
                assert run == reference, sorted(k for k in run if run[k] != reference[k])
        print("ok")
        """
    )
    assert out.strip() == "ok"


def test_nested_thread_pools_do_not_deadlock(run_child: Callable[..., str]) -> None:
    # Tasks that submit tasks to a second pool and wait for them, every level
    # calling into the module and its OpenMP regions.
    out = run_child(
        """
        from concurrent.futures import ThreadPoolExecutor
        reference = work(big=False)

        inner = ThreadPoolExecutor(max_workers=4)

        def outer_task(i):
            futures = [inner.submit(work, None, False) for _ in range(3)]
            mine = work(big=False)
            return [mine] + [f.result(timeout=60) for f in futures]

        with ThreadPoolExecutor(max_workers=4) as outer:
            for runs in outer.map(outer_task, range(6)):
                assert all(run == reference for run in runs)
        inner.shutdown()
        print("ok")
        """
    )
    assert out.strip() == "ok"


def test_forked_children_compute_the_same_bits(run_child: Callable[..., str]) -> None:
    # multiprocessing forks by default on Linux; GNU OpenMP's thread pool does
    # not survive fork(), so a child of a process that has already run a rule
    # must still finish its own.
    out = run_child(
        """
        import multiprocessing
        import warnings
        warnings.simplefilter("ignore", DeprecationWarning)  # fork of a threaded process
        reference = work(big=False)
        with multiprocessing.get_context("fork").Pool(2) as pool:
            results = pool.starmap(work, [(None, False)] * 4)
        assert all(r == reference for r in results)
        print("ok")
        """
    )
    assert out.strip() == "ok"


@pytest.mark.parametrize("threads", ["1", "2", "3", "64"])
def test_openmp_thread_count_does_not_change_the_bits(threads: str, run_child: Callable[..., str]) -> None:
    # 64 threads exceed the nodes of the small orders: most blocks are empty.
    reference = run_child("print(sorted(work().items()))")
    env = {"OMP_NUM_THREADS": threads, "OMP_WAIT_POLICY": "passive"}
    assert run_child("print(sorted(work().items()))", env=env) == reference
