"""The committed quadrature tables must be exactly what the generator makes."""
from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "gen_tables.py"
TABLES = REPO / "src" / "kelvor_tables.inc"


def test_committed_tables_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the tables")
    fresh = tmp_path / "kelvor_tables.inc"
    # The generator checks its own known values and exits non-zero on a mismatch.
    subprocess.run(
        [sys.executable, str(GENERATOR), "--output", str(fresh)],
        check=True,
        cwd=REPO,
    )
    assert fresh.read_bytes() == TABLES.read_bytes(), (
        "src/kelvor_tables.inc differs from the generator output; regenerate it with "
        "python tools/gen_tables.py --output src/kelvor_tables.inc"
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
