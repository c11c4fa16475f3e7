"""The kelvor command: every output format reads back to identical bits, bad arguments
end with status 2 and one line, failed writes leave nothing behind, progress stays off pipes."""

from __future__ import annotations

import io
import json
import os
import subprocess
import sys
from pathlib import Path

import _kelvor
import numpy as np
import numpy.typing as npt
import pytest

import kelvor
import kelvor._progress
from kelvor import cli

FloatArray = npt.NDArray[np.float64]
KELVOR = [sys.executable, "-m", "kelvor"]


def read_back(path: Path, fmt: str) -> tuple[FloatArray, FloatArray]:
    if fmt == "table":
        table = np.loadtxt(path, skiprows=1, ndmin=2)
        assert (table[:, 0] == np.arange(1, len(table) + 1)).all()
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


FORMATS = [("table", "rule.txt"), ("csv", "rule.csv"), ("json", "rule.json"), ("npy", "rule.npy"), ("npy", "rule.npz")]


@pytest.mark.parametrize(("fmt", "name"), FORMATS)
@pytest.mark.parametrize(("n", "interval"), [(1, None), (13, None), (13, ("-1e-3", "2.5")), (200, ("5", "-0.125"))])
def test_every_format_round_trips_to_identical_bits(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, fmt: str, name: str, n: int, interval: tuple[str, str] | None
) -> None:
    monkeypatch.setattr(cli, "SLICE", 5)  # several slices, so their seams are covered too
    target = tmp_path / name
    argv = ["rule", str(n), "-o", str(target)]
    if interval:
        argv += ["--interval", *interval]
    assert cli.main(argv + ["--format", fmt]) == 0
    a, b = (float(v) for v in interval) if interval else (-1.0, 1.0)
    assert_same_bits(read_back(target, fmt), kelvor.rule(n, a, b))
    assert [p.name for p in tmp_path.iterdir()] == [name]


@pytest.mark.parametrize(("name", "fmt"), [("r.csv", "csv"), ("r.JSON", "json"), ("r.npy", "npy"), ("r.npz", "npy"), ("r.dat", "table")])
def test_format_follows_the_file_suffix(tmp_path: Path, name: str, fmt: str) -> None:
    assert cli.main(["rule", "6", "-o", str(tmp_path / name)]) == 0
    assert_same_bits(read_back(tmp_path / name, fmt), kelvor.rule(6))


def test_standard_output_carries_the_same_bits(tmp_path: Path) -> None:
    for fmt, name in FORMATS[:4]:
        completed = subprocess.run([*KELVOR, "rule", "9", "--format", fmt], capture_output=True, check=True)
        assert completed.stderr == b""
        (tmp_path / name).write_bytes(completed.stdout)
        assert_same_bits(read_back(tmp_path / name, fmt), kelvor.rule(9))


def test_table_is_the_default_on_standard_output(capsys: pytest.CaptureFixture[str]) -> None:
    assert cli.main(["rule", "2"]) == 0
    assert capsys.readouterr().out.split() == ["k", "x", "w", "1", "-0.5773502691896257", "1.0", "2", "0.5773502691896257", "1.0"]


@pytest.mark.parametrize(
    ("argv", "text"),
    [
        (["rule", "0"], "at least 1"),
        (["rule", "-3"], "at least 1"),
        (["rule", "2.5"], "whole number"),
        (["rule", "5", "--format", "xml"], "invalid choice"),
        (["rule", "5", "--interval", "0"], "expected 2 arguments"),
        (["rule", "5", "--interval", "0", "inf"], "must be finite"),
        (["rule", "5", "--interval", "nan", "1"], "must be finite"),
        (["rule", "5", "--interval", "-inf", "-1e-3"], "must be finite"),
        (["rule", "5", "--interval", "-1e308", "1e308"], "too wide"),
        (["rule", "5", "-o", "/proc/version/rule.csv"], "cannot write"),
        (["rule", str(2**60)], "exceeds the largest rule"),
        (["pair", "5", "6"], "1 <= K <= N = 5"),
        (["pair", "5", "0"], "at least 1"),
        (["pair", "0", "1"], "at least 1"),
        (["check", str(2**31)], "2147483647"),
        (["frobnicate"], "invalid choice"),
        ([], "required"),
    ],
)
def test_bad_arguments_exit_2_with_one_line(argv: list[str], text: str) -> None:
    completed = subprocess.run([*KELVOR, *argv], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert completed.returncode == 2, completed.stderr
    assert completed.stdout == ""
    lines = completed.stderr.splitlines()
    assert len(lines) == 1 and text in lines[0] and lines[0].startswith("kelvor"), completed.stderr


def test_npy_is_refused_on_a_terminal(monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]) -> None:
    monkeypatch.setattr(sys.stdout, "isatty", lambda: True)
    assert cli.main(["rule", "5", "--format", "npy"]) == 2
    assert "binary" in capsys.readouterr().err


def test_failed_write_leaves_old_file_and_no_temporary(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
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
    assert_same_bits(read_back(target, "csv"), kelvor.rule(20))


def test_writing_over_a_directory_fails_cleanly(tmp_path: Path) -> None:
    (tmp_path / "d.csv").mkdir()
    assert cli.main(["rule", "3", "-o", str(tmp_path / "d.csv")]) == 2
    assert [p.name for p in tmp_path.iterdir()] == ["d.csv"]


class FakeTerminal(io.StringIO):
    def isatty(self) -> bool:
        return True


def test_progress_appears_on_a_terminal_and_ends_its_line(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    terminal = FakeTerminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    monkeypatch.setattr(kelvor._progress, "DELAY", 0.0)
    monkeypatch.setattr(kelvor._progress, "INTERVAL", 0.0)
    monkeypatch.setattr(cli, "SLICE", 4)
    assert cli.main(["rule", "20", "-o", str(tmp_path / "r.json")]) == 0
    shown = terminal.getvalue()
    assert shown.startswith("\rkelvor rule 20:") and shown.endswith("100.0% (0 s)\n")
    assert "50.0%" in shown  # json writes nodes, then weights: halfway after the nodes


def test_progress_stays_silent_before_its_delay_and_off_terminals() -> None:
    now = [0.0]
    terminal = FakeTerminal()
    quick = kelvor._progress.Progress("job", 10, stream=terminal, clock=lambda: now[0])
    quick.update(5)
    quick.finish()
    assert terminal.getvalue() == ""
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
    completed = subprocess.run([*KELVOR, "rule", str(n), "-o", str(tmp_path / "big.npy")], capture_output=True)
    assert completed.returncode == 0 and completed.stderr == b"" and completed.stdout == b""
    x, w = np.load(tmp_path / "big.npy", mmap_mode="r")
    assert_same_bits((np.array(x[-3:]), np.array(w[:3])), (kelvor.rule(n)[0][-3:], kelvor.rule(n)[1][:3]))


@pytest.mark.parametrize(("n", "k"), [(1, 1), (5, 2), (1000, 999)])
def test_pair_prints_every_bit(n: int, k: int, capsys: pytest.CaptureFixture[str]) -> None:
    assert cli.main(["pair", str(n), str(k)]) == 0
    lines = capsys.readouterr().out.splitlines()
    printed = {line.split()[0]: (float(line.split()[2]), float.fromhex(line.split()[3])) for line in lines[1:]}
    node = _kelvor.GLPair(n, k)
    for name, value in (("theta", node.theta), ("x", node.x()), ("weight", node.weight)):
        assert printed[name] == (value, value)


@pytest.mark.parametrize("n", [1, 2, 57, 100, 101, 600])
def test_check_reports_agreement(n: int, capsys: pytest.CaptureFixture[str]) -> None:
    assert cli.main(["check", str(n)]) == 0
    out = capsys.readouterr().out.splitlines()
    assert out[-1].startswith("OK:") and f"order {n}" in out[-1]
    assert any("ulp of 1" in line for line in out) and any("Σw − 2" in line for line in out)


def test_check_fails_on_a_wrong_rule(monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]) -> None:
    def skewed(*args: object, **kwargs: object) -> tuple[FloatArray, FloatArray]:
        x, w = kelvor._rules.rule_slice(*args, **kwargs)  # type: ignore[arg-type]
        x[3] = np.nextafter(np.nextafter(x[3], 2.0), 2.0) + 1e-14
        return x, w

    monkeypatch.setattr(cli, "rule_slice", skewed)
    assert cli.main(["check", "40"]) == 1
    assert capsys.readouterr().out.splitlines()[-1].startswith("FAIL:")


def test_console_script_is_installed() -> None:
    script = Path(sys.executable).with_name("kelvor")
    completed = subprocess.run([str(script), "rule", "1", "--format", "csv"], capture_output=True, text=True, check=True)
    assert completed.stdout == "x,w\n6.123233995736766e-17,2.0\n"
