"""Shared setup and fixtures of the Python tests.

The high-precision reference (tools/reference.py) and the tools' helpers are
imported as top-level modules from the tools folder, as the tools themselves
import them.
"""

from __future__ import annotations

import io
import os
import signal
import subprocess
import sys
from collections.abc import Callable
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
TOOLS = REPO / "tools"
if str(TOOLS) not in sys.path:
    sys.path.insert(0, str(TOOLS))


# Signals the tests send to the processes they start (and a few to this one), expecting
# their default actions there: KeyboardInterrupt for SIGINT, the end of the process for
# SIGTERM and SIGHUP.
SIGNALS_UNDER_TEST = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def _ignore(signum: int, frame: object) -> None:
    """A handler that does what SIG_IGN does here, but that exec() resets to the default."""


def pytest_configure(config: pytest.Config) -> None:
    """Give the signals under test their default actions in every process the tests start.

    A test run started as a background job of a script or under nohup inherits SIGINT or
    SIGHUP ignored, and an ignored signal stays ignored across fork() and exec(), so every
    child would inherit it and no signal test could pass. A caught signal is reset to its
    default by exec(): so each ignored one is caught here instead, SIGINT as a plain Python
    program catches it (KeyboardInterrupt, for the tests that interrupt this process) and the
    others by a handler that ignores them, as this run was asked to.
    """
    for signum in SIGNALS_UNDER_TEST:
        if signal.getsignal(signum) == signal.SIG_IGN:
            signal.signal(signum, signal.default_int_handler if signum == signal.SIGINT else _ignore)


def _run_python(source: str, timeout: float = 120.0, env: dict[str, str] | None = None) -> str:
    """Run `source` in a fresh interpreter in a process group of its own, so that
    on a timeout every process it forked is killed with it; fail the test on a
    timeout or a non-zero exit, and return the standard output."""
    child = subprocess.Popen(
        [sys.executable, "-c", source],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env={**os.environ, **(env or {})},
        start_new_session=True,
    )
    try:
        stdout, stderr = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        pytest.fail(f"child interpreter still running after {timeout:.0f} s: deadlock")
    assert child.returncode == 0, stderr
    return stdout


@pytest.fixture(scope="session")
def run_python() -> Callable[..., str]:
    """run_python(source, timeout=120.0, env=None) -> standard output of a child interpreter."""
    return _run_python


def _slice_ranges(n: int) -> list[tuple[int, int]]:
    """The whole rule, first and last elements, single elements and short runs
    across the middle, the two halves, and random ranges (seeded by n)."""
    middle = n // 2
    ranges = {
        (0, n),
        (0, min(1, n)),
        (max(n - 1, 0), n),
        (max(middle - 2, 0), min(middle + 3, n)),
        (middle, min(middle + 1, n)),
        (0, middle),
        (middle, n),
        (n // 10, n - n // 10),
    }
    rng = np.random.default_rng(n)
    for _ in range(12):
        start, stop = sorted(int(v) for v in rng.integers(0, n + 1, 2))
        ranges.add((start, stop))
    return sorted(ranges)


@pytest.fixture
def slice_ranges() -> Callable[[int], list[tuple[int, int]]]:
    """slice_ranges(n) -> the [start, stop) ranges of an n-point rule that slice tests walk."""
    return _slice_ranges


class FakeTerminal(io.StringIO):
    """A text stream that claims to be a terminal and keeps what is written to it."""

    def isatty(self) -> bool:
        return True


@pytest.fixture
def fake_terminal() -> FakeTerminal:
    return FakeTerminal()
