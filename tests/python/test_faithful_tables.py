"""The committed tables of the faithful evaluator must be exactly what the generator makes."""
from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "gen_tables.py"
FAITHFUL_TABLES = REPO / "src" / "kelvor_faithful_tables.inc"


def test_committed_faithful_tables_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the tables")
    fresh = tmp_path / "kelvor_faithful_tables.inc"
    # The generator checks its own known values and margins and exits non-zero on a failure.
    subprocess.run(
        [
            sys.executable,
            str(GENERATOR),
            "--output",
            str(tmp_path / "kelvor_tables.inc"),
            "--faithful-output",
            str(fresh),
        ],
        check=True,
        cwd=REPO,
    )
    assert fresh.read_bytes() == FAITHFUL_TABLES.read_bytes(), (
        "src/kelvor_faithful_tables.inc differs from the generator output; regenerate it with "
        "python tools/gen_tables.py --output src/kelvor_tables.inc "
        "--faithful-output src/kelvor_faithful_tables.inc"
    )
