"""The kelvor command: every output format reads back to identical bits, bad arguments
end with status 2 and one line, failed writes leave nothing behind, progress stays off pipes
and off the data. (Signals, odd output files and full disks: test_pkg_cli_outputs.py.)"""

from __future__ import annotations

import contextlib
import io
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt
import pytest
from conftest import FakeTerminal

import _kelvor
import kelvor
import kelvor._progress
from kelvor import cli

FloatArray = npt.NDArray[np.float64]
KELVOR = [sys.executable, "-m", "kelvor"]


def best(n: int, a: float = -1.0, b: float = 1.0) -> tuple[FloatArray, FloatArray]:
    """What the command writes by default: the correctly rounded rule."""
    return kelvor.rule(n, a, b, faithful=True)


def read_back(path: Path, fmt: str) -> tuple[FloatArray, FloatArray]:
    if fmt == "table":
        table = np.loadtxt(path, skiprows=1, ndmin=2)
        assert (table[:, 0] == np.arange(len(table), 0, -1)).all()  # k = 1 nearest x = +1, at the bottom
        return table[:, 1].copy(), table[:, 2].copy()
    if fmt == "csv":
        assert path.read_text().startswith("x,w\n")
        table = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
        return table[:, 0].copy(), table[:, 1].copy()
    if fmt == "json":
        document = json.loads(path.read_text())
        return np.array(document["x"]), np.array(document["w"])
    if path.suffix == ".npz":
        with np.load(path) as archive:
            return archive["x"], archive["w"]
    x, w = np.load(path)
    return x, w


def assert_same_bits(got: tuple[FloatArray, FloatArray], expected: tuple[FloatArray, FloatArray]) -> None:
    assert got[0].dtype == np.float64 and got[0].tobytes() == expected[0].tobytes()
    assert got[1].dtype == np.float64 and got[1].tobytes() == expected[1].tobytes()


FORMATS = [
    ("table", "rule.txt"),
    ("csv", "rule.csv"),
    ("json", "rule.json"),
    ("npy", "rule.npy"),
    ("npy", "rule.npz"),
]


@pytest.mark.parametrize(("fmt", "name"), FORMATS)
@pytest.mark.parametrize(
    ("n", "interval"), [(1, None), (13, None), (13, ("-1e-3", "2.5")), (200, ("5", "-0.125"))]
)
def test_every_format_round_trips_to_identical_bits(
    tmp_path: Path,
    monkeypatch: pytest.MonkeyPatch,
    fmt: str,
    name: str,
    n: int,
    interval: tuple[str, str] | None,
) -> None:
    monkeypatch.setattr(cli, "SLICE", 5)  # several slices, so their seams are covered too
    target = tmp_path / name
    argv = ["rule", str(n), "-o", str(target)]
    if interval:
        argv += ["--interval", *interval]
    assert cli.main(argv + ["--format", fmt]) == 0
    a, b = (float(v) for v in interval) if interval else (-1.0, 1.0)
    assert_same_bits(read_back(target, fmt), best(n, a, b))
    assert [p.name for p in tmp_path.iterdir()] == [name]


@pytest.mark.parametrize(("fmt", "name"), FORMATS)
@pytest.mark.parametrize("kind", ["lobatto", "radau-left", "radau-right"])
def test_every_format_writes_the_end_point_rules(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, fmt: str, name: str, kind: str
) -> None:
    monkeypatch.setattr(cli, "SLICE", 5)
    target = tmp_path / name
    assert (
        cli.main(["rule", "13", "--kind", kind, "--interval", "0", "2", "-o", str(target), "--format", fmt])
        == 0
    )
    assert_same_bits(read_back(target, fmt), kelvor.rule(13, 0.0, 2.0, kind=kind))  # type: ignore[arg-type]


@pytest.mark.parametrize(
    ("argv", "words"),
    [
        (["rule", "1", "--kind", "lobatto"], "at least 2 points"),
        (["rule", "5", "--kind", "radau-left", "--formula"], "always correctly rounded"),
        (["pair", "5", "2", "--kind", "lobatto", "--formula"], "always correctly rounded"),
        (["rule", "5", "--kind", "gauss"], "invalid choice"),
    ],
)
def test_end_point_rules_refuse_what_they_do_not_have(
    argv: list[str], words: str, capsys: pytest.CaptureFixture[str]
) -> None:
    with pytest.raises(SystemExit) if "gauss" in argv else contextlib.nullcontext():
        assert cli.main(argv) == 2
    assert words in capsys.readouterr().err


@pytest.mark.parametrize(
    ("options", "faithful"), [([], True), (["--faithful"], True), (["--formula"], False)]
)
def test_method_options_select_the_rule_and_json_says_which(
    tmp_path: Path, options: list[str], faithful: bool
) -> None:
    target = tmp_path / "r.json"
    assert cli.main(["rule", "7", "-o", str(target), *options]) == 0
    assert json.loads(target.read_text())["faithful"] is faithful
    assert_same_bits(read_back(target, "json"), kelvor.rule(7, faithful=faithful))
    assert (
        kelvor.rule(7, faithful=True)[0][3] == 0.0 != kelvor.rule(7, faithful=False)[0][3]
    )  # the two differ


@pytest.mark.parametrize(
    ("name", "fmt"),
    [("r.csv", "csv"), ("r.JSON", "json"), ("r.npy", "npy"), ("r.npz", "npy"), ("r.dat", "table")],
)
def test_format_follows_the_file_suffix(tmp_path: Path, name: str, fmt: str) -> None:
    assert cli.main(["rule", "6", "-o", str(tmp_path / name)]) == 0
    assert_same_bits(read_back(tmp_path / name, fmt), best(6))


def test_standard_output_carries_the_same_bits(tmp_path: Path) -> None:
    for fmt, name in FORMATS[:4]:
        completed = subprocess.run([*KELVOR, "rule", "9", "--format", fmt], capture_output=True, check=True)
        assert completed.stderr == b""
        (tmp_path / name).write_bytes(completed.stdout)
        assert_same_bits(read_back(tmp_path / name, fmt), best(9))


def test_table_is_the_default_and_numbers_nodes_like_pair(capsys: pytest.CaptureFixture[str]) -> None:
    # k = 1 is the node nearest x = +1 in the table as in `kelvor pair N K`.
    assert cli.main(["rule", "3"]) == 0
    rows = [line.split() for line in capsys.readouterr().out.splitlines()]
    assert rows == [
        ["k", "x", "w"],
        ["3", "-0.7745966692414834", "0.5555555555555556"],
        ["2", "0.0", "0.8888888888888888"],
        ["1", "0.7745966692414834", "0.5555555555555556"],
    ]
    for k in (1, 2, 3):
        assert cli.main(["pair", "3", str(k)]) == 0
        assert capsys.readouterr().out.splitlines()[2].split()[2] == rows[4 - k][1]
    help_text = subprocess.run([*KELVOR, "rule", "--help"], capture_output=True, text=True, check=True).stdout
    assert "k = 1 nearest x = +1" in " ".join(help_text.split())


@pytest.mark.parametrize(
    ("argv", "text"),
    [
        (["rule", "0"], "at least 1"),
        (["rule", "-3"], "at least 1"),
        (["rule", "2.5"], "whole number"),
        (["rule", "5_0"], "digits 0-9"),
        (["rule", "\u0665"], "digits 0-9"),  # ARABIC-INDIC DIGIT FIVE
        (["rule", "\uff15"], "digits 0-9"),  # FULLWIDTH DIGIT FIVE
        (["rule", "+5"], "digits 0-9"),
        (["rule", " 5"], "digits 0-9"),
        (["rule", "0x10"], "digits 0-9"),
        (["rule", "9" * 5000], "too large"),
        (["rule", str(2**64)], "n=18446744073709551616 exceeds the largest rule, 2**60 - 1"),
        (["rule", str(2**64), "-o", "never-written.csv"], "exceeds the largest rule, 2**60 - 1"),
        (["pair", str(2**64), "1"], "n=18446744073709551616 exceeds the largest order, 2**64 - 1"),
        (["pair", "5", "\u0661"], "digits 0-9"),
        (["rule", "5", "--formula", "--faithful"], "not allowed with"),
        (["rule", "5", "--format", "xml"], "invalid choice"),
        (["rule", "5", "--interval", "0"], "expected 2 arguments"),
        (["rule", "5", "--interval", "0", "inf"], "must be finite"),
        (["rule", "5", "--interval", "nan", "1"], "must be finite"),
        (["rule", "5", "--interval", "-inf", "-1e-3"], "must be finite"),
        (["rule", "5", "--interval", "-1e308", "1e308"], "too wide"),
        (["rule", "5", "--interval", "0x1p-1074", "0x1p-1073"], "too narrow"),
        (["rule", "5", "--interval", "0x1zp3", "1"], "expected a number (decimal or hexadecimal"),
        (["rule", "5", "--interval", "0x1p9999", "1"], "expected a number"),
        (["rule", "5", "-o", "/proc/version/rule.csv"], "cannot write"),
        (["rule", "5", "-o", "missing/rule.csv"], "No such file or directory"),
        (["rule", "5", "-o", "new/"], "not a file name"),
        (["rule", "5", "-o", ""], "not a file name"),
        (["rule", "5", "-o", "."], "not a file name"),
        (["rule", str(2**60)], "n=1152921504606846976 exceeds the largest rule, 2**60 - 1"),
        (["pair", "5", "6"], "1 <= K <= N = 5"),
        (["pair", "5", "0"], "at least 1"),
        (["pair", "0", "1"], "at least 1"),
        (["check", str(2**31)], "2147483647"),
        (["frobnicate"], "invalid choice"),
        ([], "required"),
    ],
)
def test_bad_arguments_exit_2_with_one_line(tmp_path: Path, argv: list[str], text: str) -> None:
    completed = subprocess.run(
        [*KELVOR, *argv], capture_output=True, text=True, stdin=subprocess.DEVNULL, cwd=tmp_path
    )
    assert completed.returncode == 2, completed.stderr
    assert list(tmp_path.iterdir()) == []
    assert completed.stdout == ""
    lines = completed.stderr.splitlines()
    assert len(lines) == 1 and text in lines[0] and lines[0].startswith("kelvor"), completed.stderr


@pytest.mark.parametrize(
    ("interval", "expected"),
    [
        (["0x1p-3", "1"], (0.125, 1.0)),
        (["-0x1.8p1", "0X.8P0"], (-3.0, 0.5)),
        (["-0x0p+0", "0x1"], (-0.0, 1.0)),
    ],
)
def test_hexadecimal_bounds_as_pair_prints_them_are_accepted(
    capsys: pytest.CaptureFixture[str], interval: list[str], expected: tuple[float, float]
) -> None:
    assert cli.main(["rule", "4", "--format", "csv", "--interval", *interval]) == 0
    table = np.loadtxt(io.StringIO(capsys.readouterr().out), delimiter=",", skiprows=1)
    assert_same_bits((table[:, 0].copy(), table[:, 1].copy()), best(4, *expected))


@pytest.mark.parametrize("argv", [["--help"], ["rule", "--help"]])
def test_help_that_cannot_be_written_is_an_error(argv: list[str]) -> None:
    with open("/dev/full", "wb") as full:
        completed = subprocess.run([*KELVOR, *argv], stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert completed.returncode == 2
    assert completed.stderr.decode().splitlines() == [
        "kelvor: error: cannot write its help: No space left on device"
    ]


def test_npy_is_refused_on_a_terminal(
    monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    monkeypatch.setattr(sys.stdout, "isatty", lambda: True)
    assert cli.main(["rule", "5", "--format", "npy"]) == 2
    assert "binary" in capsys.readouterr().err


def test_failed_write_leaves_old_file_and_no_temporary(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    target = tmp_path / "rule.csv"
    target.write_text("precious\n")
    os.chmod(target, 0o640)
    calls = 0

    def failing_slice(*args: object, **kwargs: object) -> tuple[FloatArray, FloatArray]:
        nonlocal calls
        calls += 1
        if calls == 3:
            raise OSError(28, "No space left on device")
        return kelvor._rules.rule_slice(*args, **kwargs)  # type: ignore[arg-type]

    monkeypatch.setattr(cli, "SLICE", 4)
    monkeypatch.setattr(cli, "rule_slice", failing_slice)
    assert cli.main(["rule", "20", "-o", str(target)]) == 2
    assert target.read_text() == "precious\n"
    assert [p.name for p in tmp_path.iterdir()] == ["rule.csv"]
    # a successful rewrite keeps the file's permissions
    monkeypatch.setattr(cli, "rule_slice", kelvor._rules.rule_slice)
    assert cli.main(["rule", "20", "-o", str(target)]) == 0
    assert os.stat(target).st_mode & 0o777 == 0o640
    assert_same_bits(read_back(target, "csv"), best(20))


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_a_signal_right_after_the_temporary_file_is_made_removes_it(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str], signum: int
) -> None:
    # The signal arrives while the temporary file is being created, before the code that
    # removes it on failure is in place; it must be held until that code is.
    make_temporary = tempfile.mkstemp

    def signalled_mkstemp(*args: Any, **kwargs: Any) -> tuple[int, str]:
        made = make_temporary(*args, **kwargs)
        os.kill(os.getpid(), signum)
        return made

    monkeypatch.setattr(tempfile, "mkstemp", signalled_mkstemp)
    (tmp_path / "r.csv").write_text("old\n")
    assert cli.main(["rule", "5", "-o", str(tmp_path / "r.csv")]) == 128 + signum
    assert [p.name for p in tmp_path.iterdir()] == ["r.csv"] and (tmp_path / "r.csv").read_text() == "old\n"
    assert len(capsys.readouterr().err.splitlines()) == 1


def test_writing_over_a_directory_fails_cleanly(tmp_path: Path) -> None:
    (tmp_path / "d.csv").mkdir()
    assert cli.main(["rule", "3", "-o", str(tmp_path / "d.csv")]) == 2
    assert [p.name for p in tmp_path.iterdir()] == ["d.csv"]


@pytest.mark.parametrize(
    "name",
    [
        "r" * 246 + ".csv",  # 250 bytes: the temporary name must still fit in 255
        "r" * 251 + ".csv",  # 255 bytes, the longest name there is
        "é" * 125 + ".csv",  # 254 bytes in 129 characters: the limit counts bytes
    ],
)
def test_the_longest_file_names_can_be_written(tmp_path: Path, name: str) -> None:
    target = tmp_path / name
    target.write_text("old\n")
    assert cli.main(["rule", "4", "-o", str(target)]) == 0
    assert_same_bits(read_back(target, "csv"), best(4))
    assert [p.name for p in tmp_path.iterdir()] == [name]


def test_progress_appears_on_a_terminal_and_ends_its_line(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, fake_terminal: io.StringIO
) -> None:
    monkeypatch.setattr(sys, "stderr", fake_terminal)
    monkeypatch.setattr(kelvor._progress, "DELAY", 0.0)
    monkeypatch.setattr(kelvor._progress, "INTERVAL", 0.0)
    monkeypatch.setattr(cli, "SLICE", 4)
    # json takes two passes, nodes then weights; npy and npz into a file one, slice by slice.
    for name, percents in (("r.json", (50.0, 100.0)), ("r.npy", (20.0, 80.0)), ("r.npz", (20.0, 80.0))):
        assert cli.main(["rule", "20", "-o", str(tmp_path / name)]) == 0
        shown = fake_terminal.getvalue()
        assert shown.startswith("\rkelvor rule 20:") and shown.endswith("100.0% (0 s)\n"), name
        assert all(f"{p:5.1f}%" in shown for p in percents) and shown.count("\n") == 1, name
        fake_terminal.seek(0)
        fake_terminal.truncate()


def test_no_progress_when_the_data_goes_to_a_terminal(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, fake_terminal: io.StringIO
) -> None:
    # Standard output on a terminal may be the very terminal standard error is on:
    # a progress line there would land among the rows.
    screen = FakeTerminal()
    monkeypatch.setattr(sys, "stdout", screen)
    monkeypatch.setattr(sys, "stderr", fake_terminal)
    monkeypatch.setattr(kelvor._progress, "DELAY", 0.0)
    monkeypatch.setattr(kelvor._progress, "INTERVAL", 0.0)
    monkeypatch.setattr(cli, "SLICE", 4)
    assert cli.main(["rule", "20", "--format", "csv"]) == 0
    assert fake_terminal.getvalue() == ""
    assert "%" not in screen.getvalue() and screen.getvalue().count("\n") == 21
    progress = kelvor._progress.Progress(
        "job", 10, stream=fake_terminal, data=screen, delay=0.0, interval=0.0
    )
    progress.update(5)
    progress.finish()
    assert fake_terminal.getvalue() == ""


def test_progress_stays_silent_before_its_delay_and_off_terminals(fake_terminal: io.StringIO) -> None:
    now = [0.0]
    quick = kelvor._progress.Progress("job", 10, stream=fake_terminal, clock=lambda: now[0])
    quick.update(5)
    quick.finish()
    assert fake_terminal.getvalue() == ""
    pipe = io.StringIO()
    slow = kelvor._progress.Progress("job", 10, stream=pipe, clock=lambda: now[0])
    now[0] = 100.0
    slow.update(5)
    slow.finish()
    assert pipe.getvalue() == ""


def test_large_rule_written_through_a_pipe_shows_no_progress(tmp_path: Path) -> None:
    # 3·2^20 nodes, npy: long enough to pass the progress delay on a slow machine,
    # and stderr is a pipe, so nothing may appear there.
    n = 3 << 20
    completed = subprocess.run(
        [*KELVOR, "rule", str(n), "-o", str(tmp_path / "big.npy")], capture_output=True
    )
    assert completed.returncode == 0 and completed.stderr == b"" and completed.stdout == b""
    x, w = np.load(tmp_path / "big.npy", mmap_mode="r")
    assert_same_bits((np.array(x[-3:]), np.array(w[:3])), (best(n)[0][-3:], best(n)[1][:3]))


def test_npz_is_written_in_slices(tmp_path: Path) -> None:
    # 10^7 nodes: 160 MB as whole arrays. Written slice by slice, the peak stays near the
    # interpreter's own; measured in a fresh process by its peak RSS.
    n = 10**7
    script = (
        "import resource, sys\n"
        "from kelvor import cli\n"
        "base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        f"status = cli.main(['rule', '{n}', '-o', sys.argv[1]])\n"
        "print(status, base, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"
    )
    target = tmp_path / "r.npz"
    completed = subprocess.run(
        [sys.executable, "-c", script, str(target)], capture_output=True, text=True, check=True, timeout=300
    )
    status, base_kib, peak_kib = map(int, completed.stdout.split())
    assert status == 0 and (peak_kib - base_kib) / 1024 < 40, completed.stdout
    with np.load(target) as archive:
        x, w = archive["x"], archive["w"]
    expected = best(n)
    assert x.shape == w.shape == (n,)
    assert x.tobytes() == expected[0].tobytes() and w.tobytes() == expected[1].tobytes()


def zip_module_archive(n: int) -> bytes:
    """x.npy and w.npy of the default rule streamed by the zip module into a file that can
    seek, one member after the other: the archive the command must write."""
    x, w = best(n)
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w", compression=zipfile.ZIP_STORED, allowZip64=True) as archive:
        for name, values in (("x.npy", x), ("w.npy", w)):
            header = cli.npy_header((n,))
            with archive.open(name, "w", force_zip64=len(header) + 8 * n > zipfile.ZIP64_LIMIT) as member:
                member.write(header)
                member.write(values.astype("<f8").tobytes())
    return stream.getvalue()


@pytest.mark.parametrize(
    ("n", "limit"),
    [
        (1, None),
        (13, None),
        (100, 1000),  # members below the limit, the central directory beyond it
        (108, 1000),  # the second member's header beyond it, its size not
        (200, 1000),  # members beyond it: zip64 sizes in every record
    ],
)
def test_npz_written_in_one_pass_has_the_zip_modules_bytes(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, n: int, limit: int | None
) -> None:
    # The archive is laid out by hand so that both members fill in one pass; a lowered
    # zip64 limit walks its zip64 branches on small rules.
    if limit is not None:
        monkeypatch.setattr(zipfile, "ZIP64_LIMIT", limit)
    monkeypatch.setattr(cli, "SLICE", 64)
    assert cli.main(["rule", str(n), "-o", str(tmp_path / "r.npz")]) == 0
    assert (tmp_path / "r.npz").read_bytes() == zip_module_archive(n)


@pytest.mark.parametrize("name", ["r.npy", "r.npz"])
def test_binary_formats_compute_each_slice_once_into_a_file(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, name: str
) -> None:
    computed: list[tuple[int, int]] = []

    def counted(n: int, start: int, stop: int, *args: Any, **kwargs: Any) -> tuple[FloatArray, FloatArray]:
        computed.append((start, stop))
        return kelvor._rules.rule_slice(n, start, stop, *args, **kwargs)

    monkeypatch.setattr(cli, "rule_slice", counted)
    monkeypatch.setattr(cli, "SLICE", 8)
    assert cli.main(["rule", "30", "-o", str(tmp_path / name)]) == 0
    assert computed == [(0, 8), (8, 16), (16, 24), (24, 30)]
    assert_same_bits(read_back(tmp_path / name, "npy"), best(30))


@pytest.mark.parametrize(
    "placing",
    [
        "after other output",  # a file that can seek, the rule starting part way in
        "appended",  # O_APPEND: every write lands at the end, so no seeking
        "piped",
    ],
)
def test_npy_on_standard_output_is_the_same_bytes_wherever_it_goes(tmp_path: Path, placing: str) -> None:
    assert cli.main(["rule", "70000", "-o", str(tmp_path / "r.npy")]) == 0
    expected = (tmp_path / "r.npy").read_bytes()
    target = tmp_path / "out"
    target.write_bytes(b"before\n")
    command = [*KELVOR, "rule", "70000", "--format", "npy"]
    if placing == "piped":
        got = subprocess.run(command, capture_output=True, check=True).stdout
        assert got == expected
        return
    with open(target, "ab" if placing == "appended" else "r+b") as out:
        out.seek(0, os.SEEK_END)
        subprocess.run(command, stdout=out, check=True)
    assert target.read_bytes() == b"before\n" + expected
    x, w = np.load(io.BytesIO(expected))
    assert_same_bits((x, w), best(70000))


def test_npz_members_too_large_for_plain_zip_are_declared_zip64(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    # Members beyond 2 GiB need the zip64 form, declared before they are streamed; a
    # lowered limit shows it on a small rule.
    monkeypatch.setattr(zipfile, "ZIP64_LIMIT", 1000)
    monkeypatch.setattr(cli, "SLICE", 64)
    assert cli.main(["rule", "200", "-o", str(tmp_path / "r.npz")]) == 0
    monkeypatch.undo()
    assert_same_bits(read_back(tmp_path / "r.npz", "npy"), best(200))


@pytest.mark.parametrize(("n", "k"), [(1, 1), (5, 2), (1000, 999)])
@pytest.mark.parametrize("faithful", [True, False])
def test_pair_prints_every_bit(n: int, k: int, faithful: bool, capsys: pytest.CaptureFixture[str]) -> None:
    assert cli.main(["pair", str(n), str(k)] + ([] if faithful else ["--formula"])) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == f"pair N={n} K={k} ({'correctly rounded' if faithful else 'formula'})"
    printed = {
        line.split()[0]: (float(line.split()[2]), float.fromhex(line.split()[3])) for line in lines[1:]
    }
    node = kelvor.pair(n, k, faithful=faithful)
    if not faithful:
        glpair = _kelvor.GLPair(n, k)
        assert node == (glpair.theta, glpair.x(), glpair.weight)
    for name, value in zip(("theta", "x", "weight"), node):
        assert printed[name] == (value, value)


CHECK_LINE = re.compile(r"= (\S+) \(tolerance ±?(\S+?)[,;)].*: (ok|EXCEEDED)$")


def check_verdicts(out: list[str]) -> list[bool]:
    """Each measured line's verdict, after checking that it agrees with the printed value and tolerance."""
    verdicts = []
    for line in out:
        if (match := CHECK_LINE.search(line)) is not None:
            value, tolerance, verdict = abs(float(match[1])), float(match[2]), match[3] == "ok"
            assert (value <= tolerance) == verdict, line
            verdicts.append(verdict)
    assert len(verdicts) == 3, out
    assert out[-1].startswith("OK:" if all(verdicts) else "FAIL:"), out
    return verdicts


@pytest.mark.parametrize("n", [1, 2, 3, 57, 100, 101, 600])
@pytest.mark.parametrize("options", [[], ["--formula"]])
def test_check_reports_agreement(n: int, options: list[str], capsys: pytest.CaptureFixture[str]) -> None:
    assert cli.main(["check", str(n), *options]) == 0
    out = capsys.readouterr().out.splitlines()
    assert all(check_verdicts(out))
    assert f"order {n}" in out[-1] and ("formula" in out[0]) == bool(options)


def test_check_fails_on_a_wrong_rule(
    monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    def skewed(*args: object, **kwargs: object) -> tuple[FloatArray, FloatArray]:
        x, w = kelvor._rules.rule_slice(*args, **kwargs)  # type: ignore[arg-type]
        x[3] = np.nextafter(np.nextafter(x[3], 2.0), 2.0) + 1e-14
        return x, w

    monkeypatch.setattr(cli, "rule_slice", skewed)
    assert cli.main(["check", "40"]) == 1
    assert check_verdicts(capsys.readouterr().out.splitlines()) == [False, True, True]


def test_console_script_is_installed() -> None:
    script = Path(sys.executable).with_name("kelvor")
    completed = subprocess.run(
        [str(script), "rule", "1", "--format", "csv"], capture_output=True, text=True, check=True
    )
    assert completed.stdout == "x,w\n0.0,2.0\n"
