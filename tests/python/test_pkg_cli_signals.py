"""Signals end the kelvor command promptly: status 128 + signal, at most one line on
standard error, no temporary file left and an old output file untouched. Each run is a
subprocess with timeouts; the measured time from the signal to the exit is printed
(pytest -s) and held to a generous bound (the target is 0.2 s)."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import time
from collections.abc import Callable, Sequence
from pathlib import Path

import pytest

KELVOR = [sys.executable, "-m", "kelvor"]
LATENCY_BOUND = 2.0  # seconds; generous against a loaded machine, the target is 0.2


def wait_until(condition: Callable[[], bool], timeout: float = 60.0) -> None:
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "the run never reached the point to signal it at"
        time.sleep(0.005)


def signal_and_time(process: subprocess.Popen[bytes], signum: int) -> tuple[float, str]:
    """Send *signum*, wait for the exit; return the seconds it took and standard error."""
    started = time.monotonic()
    process.send_signal(signum)
    try:
        _, stderr = process.communicate(timeout=10)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    return time.monotonic() - started, stderr.decode()


def start(argv: Sequence[str], cwd: Path, **kwargs: object) -> subprocess.Popen[bytes]:
    return subprocess.Popen(  # type: ignore[call-overload, no-any-return]
        [*KELVOR, *argv], cwd=cwd, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs
    )


def assert_ended_cleanly(
    process: subprocess.Popen[bytes], signum: int, latency: float, stderr: str, label: str
) -> None:
    print(f"\n{label}: {signal.Signals(signum).name} -> exit in {latency * 1000:.0f} ms")
    assert process.returncode == 128 + signum, stderr
    assert latency < LATENCY_BOUND
    assert "Traceback" not in stderr and len(stderr.splitlines()) <= 1, stderr


ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


@pytest.mark.parametrize("signum", ENDING, ids=lambda s: signal.Signals(s).name)
@pytest.mark.parametrize("name", ["big.npy", "big.npz", "big.csv", "big.json"])
def test_a_signal_removes_the_temporary_file_and_keeps_the_old_one(
    tmp_path: Path, signum: int, name: str
) -> None:
    target = tmp_path / name
    target.write_bytes(b"old contents\n")
    process = start(["rule", "100000000", "-o", name], tmp_path, stdout=subprocess.DEVNULL)

    def writing() -> bool:
        return any(p.name != name and p.stat().st_size > 0 for p in tmp_path.iterdir())

    wait_until(lambda: writing() or process.poll() is not None)
    time.sleep(0.3)  # well into the writing
    latency, stderr = signal_and_time(process, signum)
    assert_ended_cleanly(process, signum, latency, stderr, f"rule 10^8 -o {name}")
    assert [p.name for p in tmp_path.iterdir()] == [name]
    assert target.read_bytes() == b"old contents\n"


@pytest.mark.parametrize("signum", ENDING, ids=lambda s: signal.Signals(s).name)
def test_a_signal_ends_a_write_blocked_on_a_full_pipe(tmp_path: Path, signum: int) -> None:
    # Nobody reads standard output: the command blocks in a write, and must still end
    # (without then blocking again on what it still holds when it exits).
    process = start(["rule", "100000000"], tmp_path, stdout=subprocess.PIPE)
    time.sleep(1.0)
    assert process.poll() is None
    started = time.monotonic()
    process.send_signal(signum)
    try:
        process.wait(timeout=10)
    finally:
        if process.poll() is None:
            process.kill()
    latency = time.monotonic() - started
    assert process.stdout is not None and process.stderr is not None
    stderr = process.stderr.read().decode()
    process.stdout.close()
    process.stderr.close()
    assert_ended_cleanly(process, signum, latency, stderr, "rule 10^8 | (unread pipe)")


def test_a_signal_ends_the_wait_for_a_fifo_reader(tmp_path: Path) -> None:
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    process = start(["rule", "5", "-o", str(fifo)], tmp_path, stdout=subprocess.DEVNULL)
    time.sleep(1.0)  # opening the FIFO waits for a reader that never comes
    latency, stderr = signal_and_time(process, signal.SIGINT)
    assert_ended_cleanly(process, signal.SIGINT, latency, stderr, "rule -o fifo (no reader)")
    assert [p.name for p in tmp_path.iterdir()] == ["fifo"] and fifo.is_fifo()


# A run whose final fsync hangs (a slow disk): it says so on standard error, then waits.
SLOW_SYNC = (
    "import os, sys, time\n"
    "from kelvor import cli\n"
    "def fsync(fd):\n"
    "    print('syncing', file=sys.stderr, flush=True)\n"
    "    time.sleep(60)\n"
    "os.fsync = fsync\n"
    "sys.argv[0] = 'kelvor'\n"
    "cli.entry_point()\n"
)


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM], ids=lambda s: signal.Signals(s).name)
def test_a_signal_ends_a_run_waiting_for_the_disk(tmp_path: Path, signum: int) -> None:
    (tmp_path / "r.csv").write_text("old\n")
    process = subprocess.Popen(
        [sys.executable, "-c", SLOW_SYNC, "rule", "1000", "-o", "r.csv"],
        cwd=tmp_path,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    assert process.stderr is not None
    assert process.stderr.readline() == b"syncing\n"
    latency, stderr = signal_and_time(process, signum)
    assert_ended_cleanly(process, signum, latency, stderr, "rule -o r.csv, in fsync")
    assert [p.name for p in tmp_path.iterdir()] == ["r.csv"] and (tmp_path / "r.csv").read_text() == "old\n"


def test_an_ignored_hangup_stays_ignored(tmp_path: Path) -> None:
    # Started under nohup, a run goes on after the terminal hangs up.
    process = start(
        ["rule", "10000000", "-o", "r.npy"],
        tmp_path,
        stdout=subprocess.DEVNULL,
        preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN),
    )
    wait_until(lambda: len(list(tmp_path.iterdir())) > 0 or process.poll() is not None)
    process.send_signal(signal.SIGHUP)
    _, stderr = process.communicate(timeout=120)
    assert process.returncode == 0 and stderr == b""
    assert [p.name for p in tmp_path.iterdir()] == ["r.npy"] and (
        tmp_path / "r.npy"
    ).stat().st_size == 128 + 16 * 10**7


@pytest.mark.parametrize(
    ("argv", "signum"),
    [
        (["check", "100000"], signal.SIGINT),  # the O(N²) Newton rule: one long native call
        (["check", "100000", "--formula"], signal.SIGINT),
        (["check", "100000"], signal.SIGTERM),  # raised through the native call like Ctrl-C
    ],
)
def test_a_signal_ends_a_long_check(tmp_path: Path, argv: list[str], signum: int) -> None:
    process = start(argv, tmp_path, stdout=subprocess.PIPE)
    time.sleep(1.5)
    assert process.poll() is None
    latency, stderr = signal_and_time(process, signum)
    assert_ended_cleanly(process, signum, latency, stderr, " ".join(argv))
    assert list(tmp_path.iterdir()) == []
