"""The committed tables (quadrature, faithful, and the faithful evaluator's tabulated
nodes above order 100) must be exactly what the generator makes."""
from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "gen_tables.py"
TABLES = REPO / "src" / "core" / "tables.inc"
FAITHFUL_TABLES = REPO / "src" / "faithful" / "tables.inc"
REFINED_TABLES = REPO / "src" / "faithful" / "refined_tables.inc"


@pytest.mark.slow
def test_committed_tables_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the tables")
    fresh = {
        TABLES: tmp_path / "core_tables.inc",
        FAITHFUL_TABLES: tmp_path / "faithful_tables.inc",
        REFINED_TABLES: tmp_path / "refined_tables.inc",
    }
    # The generator checks its own known values and margins and exits non-zero on a failure.
    # About 25k nodes at 50 digits: some 15 s on two processes.
    subprocess.run(
        [sys.executable, str(GENERATOR), "--output", str(fresh[TABLES]),
         "--faithful-output", str(fresh[FAITHFUL_TABLES]), "--refined-output", str(fresh[REFINED_TABLES])],
        check=True,
        cwd=REPO,
        timeout=900,
    )
    for committed in (TABLES, FAITHFUL_TABLES, REFINED_TABLES):
        assert fresh[committed].read_bytes() == committed.read_bytes(), (
            f"{committed.relative_to(REPO)} differs from the generator output; regenerate the tables with "
            "python tools/gen_tables.py --output src/core/tables.inc "
            "--faithful-output src/faithful/tables.inc --refined-output src/faithful/refined_tables.inc"
        )


def committed_entry(name: str, index: int) -> float:
    """Entry `index` of the double array `name` in the committed file."""
    text = TABLES.read_text(encoding="ascii")
    match = re.search(rf"constexpr double {name}\[\d+\] = \{{(.*?)\}};", text, re.DOTALL)
    assert match is not None, f"array {name} not found"
    return float(match.group(1).replace("\n", " ").split(",")[index])


@pytest.mark.parametrize(
    ("name", "index", "expected"),
    [
        ("OddThetaZero45", 18, 0.9184551580529615),  # 1.2e-4 ulp from a rounding tie
        ("EvenW31", 17, 0.03203940058162468),  # 2.1e-4 ulp from a rounding tie
        ("JZ", 19, 62.048469190227166),  # under 1e-3 ulp below a midpoint
        ("Cl", 62, -0.10092368634714098),  # exact tie, kept at the larger magnitude
    ],
)
def test_near_tie_entries_are_committed(name: str, index: int, expected: float) -> None:
    assert committed_entry(name, index) == expected
