"""What `kelvor rule` writes to: device nodes and FIFOs are written through and never
replaced, symbolic links keep their link, a disk that fills part-way or a full device
ends with status 2 and one line, a pipe closed early ends quietly, and progress never
lands among the data on a terminal. Each case runs the command in a subprocess."""

from __future__ import annotations

import os
import pty
import re
import select
import signal
import stat
import subprocess
import sys
import threading
import time
from collections.abc import Iterator
from pathlib import Path

import numpy as np
import pytest

import kelvor
import kelvor._progress

KELVOR = [sys.executable, "-m", "kelvor"]


def kelvor_run(
    argv: list[str], cwd: Path, stdout: object = subprocess.PIPE
) -> subprocess.CompletedProcess[bytes]:
    return subprocess.run(  # type: ignore[call-overload, no-any-return]
        [*KELVOR, *argv],
        cwd=cwd,
        stdin=subprocess.DEVNULL,
        stdout=stdout,
        stderr=subprocess.PIPE,
        timeout=120,
    )


def one_line_error(completed: subprocess.CompletedProcess[bytes], text: str) -> None:
    assert completed.returncode == 2, completed.stderr
    lines = completed.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("kelvor rule: error:") and text in lines[0], lines


def expected_csv(n: int) -> bytes:
    x, w = kelvor.rule(n, faithful=True)
    return ("x,w\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x.tolist(), w.tolist()))).encode()


def make_device(path: Path, minor: int) -> None:
    """A character device like /dev/null (minor 3) or /dev/full (minor 7)."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, minor))
    except PermissionError:
        pytest.skip("making device nodes needs CAP_MKNOD")


@pytest.mark.parametrize(
    ("minor", "via_link", "status", "message"),
    [
        (3, False, 0, ""),  # like /dev/null
        (3, True, 0, ""),
        (7, False, 2, "No space left on device"),  # like /dev/full
        (7, True, 2, "No space left on device"),
    ],
)
def test_a_device_is_written_through_and_never_replaced(
    tmp_path: Path, minor: int, via_link: bool, status: int, message: str
) -> None:
    device = tmp_path / "device.csv"
    make_device(device, minor)
    if via_link:
        (tmp_path / "link.csv").symlink_to("device.csv")
    completed = kelvor_run(["rule", "1000", "-o", "link.csv" if via_link else "device.csv"], tmp_path)
    if status:
        one_line_error(completed, message)
    else:
        assert completed.returncode == 0 and completed.stderr == b""
    mode = device.lstat()
    assert stat.S_ISCHR(mode.st_mode) and mode.st_rdev == os.makedev(1, minor)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["device.csv"] + (["link.csv"] if via_link else [])
    )


@pytest.mark.parametrize("name", ["pipe.csv", "pipe.npz"])
def test_a_fifo_is_written_through(tmp_path: Path, name: str) -> None:
    fifo = tmp_path / name
    os.mkfifo(fifo)
    received: list[bytes] = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    completed = kelvor_run(["rule", "3000", "-o", name], tmp_path)
    reader.join(timeout=60)
    assert completed.returncode == 0 and completed.stderr == b""
    assert fifo.is_fifo() and [p.name for p in tmp_path.iterdir()] == [name]
    if name.endswith(".csv"):
        assert received == [expected_csv(3000)]
    else:  # a zip archive streamed to a pipe, which cannot seek back
        (tmp_path / "copy.npz").write_bytes(received[0])
        with np.load(tmp_path / "copy.npz") as archive:
            expected = kelvor.rule(3000, faithful=True)
            assert (
                archive["x"].tobytes() == expected[0].tobytes()
                and archive["w"].tobytes() == expected[1].tobytes()
            )


@pytest.mark.parametrize("target_exists", [True, False])
@pytest.mark.parametrize("hops", [1, 2])
def test_a_symbolic_link_keeps_its_link_and_its_target_is_replaced(
    tmp_path: Path, target_exists: bool, hops: int
) -> None:
    (tmp_path / "data").mkdir()
    target = tmp_path / "data" / "rule.csv"
    if target_exists:
        target.write_text("old\n")
        old_inode = target.stat().st_ino
    (tmp_path / "link1.csv").symlink_to(target)
    if hops == 2:
        (tmp_path / "link2.csv").symlink_to("link1.csv")
    link = tmp_path / f"link{hops}.csv"
    completed = kelvor_run(["rule", "40", "-o", link.name], tmp_path)
    assert completed.returncode == 0 and completed.stderr == b""
    assert link.is_symlink() and (tmp_path / "link1.csv").readlink() == target
    assert target.read_bytes() == expected_csv(40)
    if target_exists:
        assert target.stat().st_ino != old_inode  # replaced as a whole, not rewritten in place
    assert [p.name for p in (tmp_path / "data").iterdir()] == ["rule.csv"]


@pytest.fixture
def small_disk(tmp_path: Path) -> Iterator[Path]:
    """A 1 MiB tmpfs: writes succeed until it fills, then fail with ENOSPC."""
    mount_point = tmp_path / "disk"
    mount_point.mkdir()
    mounted = subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(mount_point)], capture_output=True
    )
    if mounted.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {mounted.stderr.decode().strip()}")
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", str(mount_point)], check=True)


@pytest.mark.parametrize(
    ("argv", "to_stdout"),
    [
        (["rule", "200000", "--format", "csv"], True),
        (["rule", "200000", "--format", "npy"], True),
        (["rule", "200000", "--format", "json"], True),
        (["rule", "200000", "-o", "{disk}/r.csv"], False),
        (["rule", "100000", "-o", "{disk}/r.json"], False),  # at least 600 kB: not refused up front
    ],
)
def test_a_disk_that_fills_part_way_is_an_error(small_disk: Path, argv: list[str], to_stdout: bool) -> None:
    argv = [arg.format(disk=small_disk) for arg in argv]
    if to_stdout:
        with open(small_disk / "out", "wb") as out:
            completed = kelvor_run(argv, small_disk.parent, stdout=out)
        one_line_error(completed, "cannot write to standard output: No space left on device")
        assert (small_disk / "out").stat().st_size > 0  # earlier writes went through
    else:
        one_line_error(completed := kelvor_run(argv, small_disk.parent), "No space left on device")
        assert list(small_disk.iterdir()) == []


@pytest.mark.parametrize(
    ("name", "size"),
    [
        ("r.npy", "1.5 MiB (1600128 bytes)"),  # the size is known: 16 bytes a node and the header
        ("r.npz", "1.5 MiB (1600256 bytes)"),  # at least the two members
        ("r.txt", "5.4 MiB (5700057 bytes)"),  # fixed-width columns: known too
        ("r.csv", None),  # at least 4 bytes a node, 400 kB: left to fill the disk
    ],
)
def test_a_file_too_large_for_the_disk_is_refused_before_writing(
    small_disk: Path, name: str, size: str | None
) -> None:
    target = small_disk / name
    target.write_bytes(b"old")
    completed = kelvor_run(["rule", "100000", "-o", str(target)], small_disk)
    if size is None:
        one_line_error(completed, "No space left on device")
    else:
        one_line_error(completed, f"it takes {size}, more than the ")
        assert re.search(r"the 10\d\d\.\d KiB free on its file system$", completed.stderr.decode().strip())
    assert [p.name for p in small_disk.iterdir()] == [name] and target.read_bytes() == b"old"


def test_a_mistyped_order_is_refused_before_filling_the_disk(tmp_path: Path) -> None:
    # 2**60 - 1 nodes: 16 EiB as npy, more than any file system holds.
    completed = kelvor_run(["rule", str(2**60 - 1), "-o", "big.npy"], tmp_path)
    one_line_error(completed, "it takes 16.0 EiB (18446744073709551728 bytes), more than the")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    "argv", [["rule", "20"], ["rule", "20", "--format", "npy"], ["pair", "5", "1"], ["check", "3"]]
)
def test_a_full_standard_output_is_an_error(tmp_path: Path, argv: list[str]) -> None:
    with open("/dev/full", "wb") as full:
        completed = subprocess.run([*KELVOR, *argv], stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert completed.returncode == 2, completed.stderr
    lines = completed.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].endswith("cannot write to standard output: No space left on device")


@pytest.mark.parametrize(
    ("closed", "argv", "status"),
    [
        (1, ["rule", "3"], 2),  # nowhere to write the data: one line on standard error
        (1, ["pair", "3", "1"], 2),
        (1, ["rule", "3", "-o", "r.csv"], 0),
        (2, ["rule", "3"], 0),  # nowhere to write messages: the data still goes out
        (2, ["rule", "3", "-o", "r.csv"], 0),
        (2, ["rule", "0"], 2),
    ],
)
def test_a_closed_standard_stream_gives_a_status_not_a_traceback(
    tmp_path: Path, closed: int, argv: list[str], status: int
) -> None:
    completed = subprocess.run(
        [*KELVOR, *argv],
        cwd=tmp_path,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        timeout=60,
        preexec_fn=lambda: os.close(closed),  # started with that stream closed, as by `>&-`
    )
    assert completed.returncode == status
    if closed == 1 and status:
        assert (
            completed.stderr
            == f"kelvor {argv[0]}: error: cannot write to standard output: it is closed\n".encode()
        )
    elif closed == 2 and not status and "-o" not in argv:
        assert completed.stdout == kelvor_run(argv, tmp_path).stdout  # as with standard error open
    if "-o" in argv:
        assert (tmp_path / "r.csv").read_bytes() == expected_csv(3)


@pytest.mark.parametrize("fmt", ["table", "csv", "json", "npy"])
def test_a_pipe_closed_early_ends_quietly(fmt: str) -> None:
    # Like any command killed by SIGPIPE: status 128 + 13, and nothing on standard error.
    process = subprocess.Popen(
        [*KELVOR, "rule", "10000000", "--format", fmt],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    assert process.stdout is not None
    head = process.stdout.read(200)
    process.stdout.close()
    started = time.monotonic()
    _, stderr = process.communicate(timeout=60)
    print(
        f"\nrule 10^7 --format {fmt} | head: ended {1000 * (time.monotonic() - started):.0f} ms after the close"
    )
    assert len(head) == 200
    assert process.returncode == 128 + signal.SIGPIPE and stderr == b""


def test_a_fifo_closed_early_ends_quietly(tmp_path: Path) -> None:
    fifo = tmp_path / "pipe.npy"
    os.mkfifo(fifo)

    def read_a_little() -> None:
        with open(fifo, "rb") as reader:
            reader.read(200)

    reader = threading.Thread(target=read_a_little, daemon=True)
    reader.start()
    completed = kelvor_run(["rule", "10000000", "-o", fifo.name], tmp_path)
    reader.join(timeout=60)
    assert completed.returncode == 128 + signal.SIGPIPE and completed.stderr == b""
    assert fifo.is_fifo() and [p.name for p in tmp_path.iterdir()] == [fifo.name]


# Runs `kelvor` with progress shown at once and at every slice, as a long run would.
EAGER_PROGRESS = (
    "import sys, kelvor._progress as progress\n"
    "from kelvor import cli\n"
    "progress.DELAY = progress.INTERVAL = 0.0\n"
    "cli.SLICE = 4\n"
    "sys.exit(cli.main(sys.argv[1:]))\n"
)


def run_on_a_terminal(argv: list[str], data_file: Path | None) -> tuple[int, str]:
    """Run with standard error on a pseudo-terminal (and standard output too, unless
    *data_file*); return the status and what appeared on the terminal."""
    controller, terminal = pty.openpty()
    with open(data_file, "wb") if data_file else open(os.dup(terminal), "wb") as stdout:
        process = subprocess.Popen(
            [sys.executable, "-c", EAGER_PROGRESS, *argv],
            stdin=subprocess.DEVNULL,
            stdout=stdout,
            stderr=terminal,
        )
    os.close(terminal)
    shown = b""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if select.select([controller], [], [], 0.1)[0]:
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # the other side is closed
                break
            if not chunk:
                break
            shown += chunk
        elif process.poll() is not None:
            break
    os.close(controller)
    return process.wait(timeout=60), shown.decode().replace("\r\n", "\n")


@pytest.mark.parametrize("fmt", ["table", "csv", "json"])
def test_progress_stays_out_of_data_on_the_same_terminal(tmp_path: Path, fmt: str) -> None:
    status, shown = run_on_a_terminal(["rule", "40", "--format", fmt], None)
    assert status == 0
    assert "%" not in shown and "kelvor rule" not in shown and "\r" not in shown
    if fmt == "csv":
        assert shown.encode() == expected_csv(40)


def test_progress_shows_when_the_data_goes_elsewhere(tmp_path: Path) -> None:
    status, shown = run_on_a_terminal(["rule", "40", "--format", "csv"], tmp_path / "out.csv")
    assert status == 0
    assert shown.startswith("\rkelvor rule 40:") and shown.endswith("100.0% (0 s)\n")
    assert (tmp_path / "out.csv").read_bytes() == expected_csv(40)


def test_a_terminal_that_goes_away_stops_the_progress_and_nothing_else(tmp_path: Path) -> None:
    # As under nohup: the terminal closes mid-run and progress writes fail with EIO. The
    # rule must still be written whole, with status 0. (Progress fills the terminal's
    # buffer long before the run ends, so the run is still going when it closes.)
    controller, terminal = pty.openpty()
    target = tmp_path / "r.npy"
    process = subprocess.Popen(
        [sys.executable, "-c", EAGER_PROGRESS, "rule", "40000", "-o", str(target)],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=terminal,
    )
    os.close(terminal)
    try:
        assert select.select([controller], [], [], 60)[0], "no progress appeared"
        assert b"kelvor rule 40000:" in os.read(controller, 65536)
    finally:
        os.close(controller)  # the terminal goes away: the next progress write fails
    assert process.wait(timeout=120) == 0
    assert np.load(target).tobytes() == np.stack(kelvor.rule(40000)).tobytes()


def test_a_failing_progress_stream_is_dropped_quietly() -> None:
    class GoneTerminal:
        def isatty(self) -> bool:
            return True

        def write(self, s: str, /) -> int:
            raise OSError(5, "Input/output error")

        def flush(self) -> None:
            raise OSError(5, "Input/output error")

    progress = kelvor._progress.Progress("job", 10, stream=GoneTerminal(), delay=0.0, interval=0.0)
    progress.update(5)
    progress.update(7)
    progress.end_line()
    progress.finish()
    assert not progress.enabled


needs_root = pytest.mark.skipif(os.geteuid() != 0, reason="changing owners needs root")
OTHER_USER = 4321


@needs_root
def test_a_replaced_file_keeps_its_owner_and_group_but_not_its_set_id_bits(tmp_path: Path) -> None:
    # As `sudo kelvor rule 5 -o ~/rule.csv` over a user's file.
    target = tmp_path / "rule.csv"
    target.write_text("old\n")
    os.chown(target, OTHER_USER, OTHER_USER + 1)
    os.chmod(target, 0o6640)
    (tmp_path / "other-name.csv").hardlink_to(target)
    completed = kelvor_run(["rule", "5", "-o", target.name], tmp_path)
    assert completed.returncode == 0, completed.stderr
    status = target.stat()
    assert (status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)) == (OTHER_USER, OTHER_USER + 1, 0o640)
    assert target.read_bytes() == expected_csv(5)
    # Replaced by a rename: the name now refers to a new file, another hard link keeps the old one.
    assert (tmp_path / "other-name.csv").read_text() == "old\n"


@needs_root
@pytest.mark.parametrize(
    ("link_owner", "directory_mode", "directory_owner", "through", "followed"),
    [
        (OTHER_USER, 0o1777, 0, "file", False),  # another user's link in a /tmp-like directory
        (OTHER_USER, 0o1777, 0, "directory", False),  # the same for a link to a directory
        (0, 0o1777, 0, "file", True),  # the caller's own link
        (OTHER_USER, 0o0777, 0, "file", True),  # not sticky
        (OTHER_USER, 0o1775, 0, "file", True),  # not world-writable
        (OTHER_USER, 0o1777, OTHER_USER, "file", True),  # the link's owner owns the directory
    ],
)
def test_symbolic_links_are_followed_only_where_the_kernel_would(
    tmp_path: Path, link_owner: int, directory_mode: int, directory_owner: int, through: str, followed: bool
) -> None:
    private = tmp_path / "private"
    private.mkdir()
    secret = private / "rule.csv"
    secret.write_text("root only\n")
    secret.chmod(0o600)
    shared = tmp_path / "shared"
    shared.mkdir()
    link = shared / ("rule.csv" if through == "file" else "dir")
    link.symlink_to(secret if through == "file" else private)
    os.lchown(link, link_owner, link_owner)
    os.chown(shared, directory_owner, directory_owner)
    shared.chmod(directory_mode)
    name = "shared/rule.csv" if through == "file" else "shared/dir/rule.csv"
    completed = kelvor_run(["rule", "2", "-o", name], tmp_path)
    if followed:
        assert completed.returncode == 0 and secret.read_bytes() == expected_csv(2)
    else:
        one_line_error(
            completed, "is a symbolic link owned by another user (uid 4321) in a sticky, world-writable"
        )
        assert secret.read_text() == "root only\n" and sorted(p.name for p in private.iterdir()) == [
            "rule.csv"
        ]
