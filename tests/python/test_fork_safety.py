"""Every kind of rule in a child made by fork(), bit for bit as in the parent.

GNU OpenMP's thread pool does not survive fork(): a child of a process that has
run a parallel region waits forever in its next one unless the library keeps
it on the calling thread. multiprocessing forks by default on Linux, so this
is what a Pool or a Dask process worker does. The parent and the child run in
an interpreter of their own under a timeout, so a hang fails the test instead
of stopping the suite.
"""

from __future__ import annotations

import textwrap
from collections.abc import Callable

import pytest

TIMEOUT_S = 120.0

SCRIPT = """
import hashlib
import multiprocessing
import sys
import warnings

import _kelvor
import kelvor

warnings.simplefilter("ignore", DeprecationWarning)  # fork of a threaded process

# Each large enough to be split between threads in the parent: the fast
# formula, the faithful evaluator with and without its Newton step, a faithful
# rule on the calling thread and the Newton reference solver. (Every family of
# the registry under fork: test_families.py.)
CASES = [("fast", 200_001), ("faithful", 200_001), ("faithful", 300), ("faithful", 101), ("newton", 301)]


def compute(kind, n):
    if kind == "newton":
        x, w = _kelvor.roots_legendre_brute(n)
    else:
        x, w = kelvor.rule(n, faithful=kind == "faithful")
    return hashlib.sha256(x.tobytes() + w.tobytes()).hexdigest()


def child(conn):
    conn.send([compute(*case) for case in CASES])
    conn.close()


before = [compute(*case) for case in CASES] if PARENT_RUNS_FIRST else None
context = multiprocessing.get_context("fork")
receiver, sender = context.Pipe(duplex=False)
process = context.Process(target=child, args=(sender,))
process.start()
if not receiver.poll(60):
    process.kill()
    print("child hangs")
    sys.exit(1)
got = receiver.recv()
process.join(10)
reference = [compute(*case) for case in CASES]
assert got == reference, [case for case, a, b in zip(CASES, got, reference) if a != b]
assert before is None or before == reference
print("ok")
"""


@pytest.mark.parametrize(
    "parent_runs_first", [True, False], ids=["after-threaded-rules", "parent-ran-nothing"]
)
def test_forked_child_computes_every_rule_like_the_parent(
    parent_runs_first: bool, run_python: Callable[..., str]
) -> None:
    # Threads even on a one-core machine; a child that hangs makes the runner fail on its timeout.
    stdout = run_python(
        f"PARENT_RUNS_FIRST = {parent_runs_first}\n" + textwrap.dedent(SCRIPT),
        TIMEOUT_S,
        {"OMP_NUM_THREADS": "2"},
    )
    assert stdout.strip() == "ok"
