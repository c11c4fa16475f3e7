"""Long native calls release the interpreter lock and stop promptly on Ctrl-C.

Each case runs in an interpreter of its own under a timeout. There a helper
thread sends SIGINT to the process while the main thread is inside the call;
the helper can run at all only because the call released the lock. The call
must end with KeyboardInterrupt soon after the signal, give back its memory,
and the next call must work.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from collections.abc import Callable

import pytest

TIMEOUT_S = 120.0

# Each of these runs for seconds on one thread (40 million positions, or an
# O(n²) Newton rule). (A long rule of every family of the registry: test_families.py.)
LONG_CALLS = {
    "roots_legendre": "_kelvor.roots_legendre(40_000_000)",
    "roots_legendre_brute": "_kelvor.roots_legendre_brute(100_000)",
    "rule_slice": "_ext.rule_slice(2**40, 0, 40_000_000)",
    "rule_slice_faithful": "_ext.rule_slice(2**40, 0, 40_000_000, faithful=True)",
    "rule_slice_faithful_out": "_ext.rule_slice(2**40, 0, 40_000_000, faithful=True, "
    "out=(np.empty(40_000_000), np.empty(40_000_000)))",
}

# Small calls after the interrupt, against their values from a fresh interpreter.
CHECK_CALLS = """
def check_calls():
    out = []
    for x, w in (_kelvor.roots_legendre(10_001), _kelvor.roots_legendre_brute(300),
                 _ext.rule_slice(10**6, 0, 10_000), _ext.rule_slice(10**6, 0, 10_000, faithful=True)):
        out.append(hashlib.sha256(x.tobytes() + w.tobytes()).hexdigest())
    return out
"""

INTERRUPT_SCRIPT = """
import hashlib, json, os, signal, threading, time
import _kelvor
import numpy as np
from kelvor import _ext
{check}

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

_kelvor.roots_legendre(5000), _ext.rule_slice(5000, 0, 5000)  # NumPy's C interface, loaded once
baseline = rss()
sent = []

def interrupt():
    time.sleep(0.25)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)

threading.Thread(target=interrupt, daemon=True).start()
start = time.monotonic()
try:
    {call}
    outcome = "completed"
except KeyboardInterrupt:
    outcome = "interrupted"
stopped = time.monotonic()
print(json.dumps({{
    "outcome": outcome,
    "latency": stopped - sent[0] if sent else None,
    "ran": stopped - start,
    "rss_growth": rss() - baseline,
    "after": check_calls(),
}}))
"""


@pytest.fixture(scope="module")
def fresh_check_values(run_python: Callable[..., str]) -> list[str]:
    code = "import hashlib, json, _kelvor\nfrom kelvor import _ext\n" + CHECK_CALLS
    return json.loads(run_python(code + "print(json.dumps(check_calls()))", TIMEOUT_S))  # type: ignore[no-any-return]


@pytest.mark.parametrize("threads", ["1", "2"])
@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_ctrl_c_stops_a_long_call_promptly(
    name: str, threads: str, fresh_check_values: list[str], run_python: Callable[..., str]
) -> None:
    code = textwrap.dedent(INTERRUPT_SCRIPT).format(check=CHECK_CALLS, call=LONG_CALLS[name])
    result = json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": threads}))
    assert result["outcome"] == "interrupted", result
    # Measured here: a few milliseconds. The margin is for a loaded machine.
    assert result["latency"] < 2.0, result
    # The zero-filled rule (640 MB for 40 million positions) is given back.
    assert result["rss_growth"] < 64 * 2**20, result
    assert result["after"] == fresh_check_values


TICKER_SCRIPT = """
import json, threading, time
import _kelvor
from kelvor import _ext

_kelvor.roots_legendre(5000)
gaps = []
done = threading.Event()

def ticker():
    last = time.monotonic()
    while not done.is_set():
        time.sleep(0.01)
        now = time.monotonic()
        gaps.append(now - last)
        last = now

thread = threading.Thread(target=ticker)
thread.start()
time.sleep(0.05)
start = time.monotonic()
{call}
ran = time.monotonic() - start
done.set()
thread.join()
print(json.dumps({{"longest_gap": max(gaps), "ran": ran}}))
"""

# Each about a second or more on one thread.
TICKED_CALLS = {
    "roots_legendre": "_kelvor.roots_legendre(60_000_000)",
    "roots_legendre_brute": "_kelvor.roots_legendre_brute(8_000)",
    "rule_slice": "_ext.rule_slice(10**9, 0, 60_000_000)",
    "rule_slice_faithful": "_ext.rule_slice(10**9, 0, 60_000_000, faithful=True)",
    # Under a thousand nodes, but each costs O(n) on the recurrence: short by its length, it
    # still runs for about a second.
    "rule_slice_jacobi": "_ext.rule_slice(1000, 0, 1000, faithful=True, kind='jacobi', params=(2.5, 1.0))",
}


@pytest.mark.parametrize("name", sorted(TICKED_CALLS))
def test_other_threads_run_during_a_long_call(name: str, run_python: Callable[..., str]) -> None:
    code = textwrap.dedent(TICKER_SCRIPT).format(call=TICKED_CALLS[name])
    result = json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": "1"}))
    # A ticker every 10 ms: held through the call, its longest gap would be the
    # whole call. Measured here: about 10–15 ms. The margin is for a loaded machine.
    assert result["longest_gap"] < min(0.5, result["ran"] / 2), result


def test_two_python_threads_compute_rules_at_the_same_time(run_python: Callable[..., str]) -> None:
    # Each call records when it ran; with the lock released, the second call
    # starts before the first ends.
    code = textwrap.dedent(
        """
        import json, threading, time
        import _kelvor
        from kelvor import _ext
        _kelvor.roots_legendre(5000)
        spans = []
        barrier = threading.Barrier(2)

        def body(faithful):
            barrier.wait()
            start = time.monotonic()
            _ext.rule_slice(10**9, 0, 30_000_000, faithful=faithful)
            spans.append((start, time.monotonic()))

        threads = [threading.Thread(target=body, args=(f,)) for f in (False, True)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        (a0, a1), (b0, b1) = sorted(spans)
        print(json.dumps({"overlap": min(a1, b1) - max(a0, b0), "shorter": min(a1 - a0, b1 - b0)}))
        """
    )
    result = json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": "1"}))
    assert result["overlap"] > result["shorter"] / 2, result


# A program that ends (sys.exit here) while a daemon thread is inside a long call:
# the interpreter finalizes under it, and the process must still exit with the
# program's status, never abort.
EXIT_SCRIPT = """
import sys, threading, time
import numpy as np
import _kelvor, kelvor
x, w = np.empty(3_000_000), np.empty(3_000_000)
started = threading.Event()

def work():
    while True:
        started.set()
        {call}

threading.Thread(target=work, daemon=True).start()
started.wait()
time.sleep(0.3)
sys.exit(3)
"""

EXIT_CALLS = {
    "legendre": "kelvor.rule(3_000_000)",
    "formula": "kelvor.rule(3_000_000, faithful=False)",
    "lobatto": "kelvor.rule(3_000_000, kind='lobatto')",
    "radau_mapped": "kelvor.radau(3_000_000, 0.0, 1.0, fixed='right')",
    "out": "kelvor.rule(3_000_000, out=(x, w))",
    "integrate": "kelvor.integrate(np.cos, 0.0, 1.0, 10**10)",
    "roots_legendre": "_kelvor.roots_legendre(3_000_000)",
    "roots_legendre_brute": "_kelvor.roots_legendre_brute(20_000)",
}


@pytest.mark.parametrize("threads", ["1", "2"])
@pytest.mark.parametrize("name", sorted(EXIT_CALLS))
def test_the_program_exits_normally_while_a_daemon_thread_computes(name: str, threads: str) -> None:
    code = EXIT_SCRIPT.format(call=EXIT_CALLS[name])
    env = {**os.environ, "OMP_NUM_THREADS": threads}
    runs = 5 if name == "legendre" else 1
    for _ in range(runs):
        completed = subprocess.run(
            [sys.executable, "-c", code], env=env, capture_output=True, timeout=TIMEOUT_S
        )
        assert (completed.returncode, completed.stderr) == (3, b""), completed.stderr.decode()
