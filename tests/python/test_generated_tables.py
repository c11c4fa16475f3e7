"""The committed tables (quadrature, faithful, the faithful evaluator's tabulated
nodes above order 100, the Lobatto and Radau evaluator's constants, and the
Hermite and Laguerre evaluators' constants) must be exactly what their generators
make."""

from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "gen_tables.py"
TABLES = REPO / "src" / "families" / "legendre" / "tables.inc"
FAITHFUL_TABLES = REPO / "src" / "families" / "legendre" / "faithful" / "tables.inc"
REFINED_TABLES = REPO / "src" / "families" / "legendre" / "faithful" / "refined_tables.inc"
ENDPOINT_GENERATOR = REPO / "tools" / "gen_endpoint_tables.py"
ENDPOINT_TABLES = REPO / "src" / "families" / "endpoint" / "tables.inc"
FAMILY_CONSTANTS_GENERATOR = REPO / "tools" / "gen_family_constants.py"
FAMILY_CONSTANTS = REPO / "src" / "numeric" / "constants.inc"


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
        [
            sys.executable,
            str(GENERATOR),
            "--output",
            str(fresh[TABLES]),
            "--faithful-output",
            str(fresh[FAITHFUL_TABLES]),
            "--refined-output",
            str(fresh[REFINED_TABLES]),
        ],
        check=True,
        cwd=REPO,
        timeout=900,
    )
    for committed in (TABLES, FAITHFUL_TABLES, REFINED_TABLES):
        assert fresh[committed].read_bytes() == committed.read_bytes(), (
            f"{committed.relative_to(REPO)} differs from the generator output; regenerate the tables with "
            "python tools/gen_tables.py --output src/families/legendre/tables.inc "
            "--faithful-output src/families/legendre/faithful/tables.inc --refined-output src/families/legendre/faithful/refined_tables.inc"
        )


def test_committed_family_constants_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the constants")
    fresh = tmp_path / "constants.inc"
    subprocess.run(
        [sys.executable, str(FAMILY_CONSTANTS_GENERATOR), "--output", str(fresh)],
        check=True,
        cwd=REPO,
        timeout=120,
    )
    # The header names the command with the committed path; the rest must match byte for byte.
    expected = fresh.read_text(encoding="ascii").replace(fresh.as_posix(), "src/numeric/constants.inc")
    assert expected == FAMILY_CONSTANTS.read_text(encoding="ascii"), (
        "src/numeric/constants.inc differs from the generator output; regenerate it with "
        "python tools/gen_family_constants.py --output src/numeric/constants.inc"
    )


def committed_array(path: Path, ctype: str, name: str) -> list[str]:
    """The entries of the array `name` in a committed file, as written."""
    text = re.sub(r"//[^\n]*", "", path.read_text(encoding="ascii"))
    match = re.search(rf"constexpr {ctype} {name}\[\d+\] = \{{(.*?)\}};", text, re.DOTALL)
    assert match is not None, f"array {name} not found"
    return [v.strip() for v in match.group(1).split(",") if v.strip()]


def refined_index(n: int, k: int, column: int) -> int:
    """Index in RefinedNodes of a column (theta, pi - theta, x, w) of node k of order n."""
    import gen_tables

    offsets = committed_array(REFINED_TABLES, "unsigned", "RefinedOffset")
    first_k = gen_tables.refined_limits().first_index(n)
    return 4 * (int(offsets[n - gen_tables.MAX_ORDER - 1]) + k - first_k) + column


@pytest.mark.parametrize(
    ("path", "name", "index", "expected"),
    [
        (TABLES, "OddThetaZero45", 18, 0.9184551580529615),  # 1.2e-4 ulp from a rounding tie
        (TABLES, "EvenW31", 17, 0.03203940058162468),  # 2.1e-4 ulp from a rounding tie
        (TABLES, "JZ", 19, 62.048469190227166),  # under 1e-3 ulp below a midpoint
        (TABLES, "Cl", 62, -0.10092368634714098),  # exact tie, kept at the larger magnitude
        # x of n = 206, k = 58: 3.2e-5 ulp from a rounding tie, the nearest of the refined nodes
        (REFINED_TABLES, "RefinedNodes", refined_index(206, 58, 2), 0.6382423127658977),
        (REFINED_TABLES, "RefinedNodes", refined_index(301, 151, 2), 0.0),  # the centre of order 301
    ],
)
def test_near_tie_entries_are_committed(path: Path, name: str, index: int, expected: float) -> None:
    assert float(committed_array(path, "double", name)[index]) == expected


@pytest.mark.slow
def test_committed_endpoint_tables_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the tables")
    fresh = tmp_path / "endpoint_tables.inc"
    subprocess.run(
        [sys.executable, str(ENDPOINT_GENERATOR), "--output", str(fresh)], check=True, cwd=REPO, timeout=900
    )
    assert fresh.read_bytes() == ENDPOINT_TABLES.read_bytes(), (
        f"{ENDPOINT_TABLES.relative_to(REPO)} differs from the generator output; regenerate it with "
        "python tools/gen_endpoint_tables.py --output src/families/endpoint/tables.inc"
    )


STIRLING_GENERATOR = REPO / "tools" / "gen_stirling.py"
STIRLING_TABLE = REPO / "src" / "numeric" / "stirling_coefficients.inc"


def test_committed_stirling_coefficients_match_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the coefficients")
    fresh = tmp_path / "stirling_coefficients.inc"
    subprocess.run(
        [sys.executable, str(STIRLING_GENERATOR), "--output", str(fresh)],
        check=True,
        cwd=REPO,
        timeout=120,
    )
    assert fresh.read_bytes() == STIRLING_TABLE.read_bytes(), (
        "src/numeric/stirling_coefficients.inc differs from the generator output; regenerate it with "
        "python tools/gen_stirling.py --output src/numeric/stirling_coefficients.inc"
    )


HERMITE_GENERATOR = REPO / "tools" / "gen_hermite_expansion.py"
HERMITE_EXPANSION = REPO / "src" / "families" / "hermite" / "expansion.inc"


def test_committed_hermite_expansion_matches_generator(tmp_path: Path) -> None:
    pytest.importorskip("mpmath", reason="mpmath is needed to regenerate the coefficients")
    fresh = tmp_path / "expansion.inc"
    subprocess.run(
        [sys.executable, str(HERMITE_GENERATOR), "--output", str(fresh)], check=True, cwd=REPO, timeout=120
    )
    expected = fresh.read_text(encoding="ascii").replace(
        fresh.as_posix(), "src/families/hermite/expansion.inc"
    )
    assert expected == HERMITE_EXPANSION.read_text(encoding="ascii"), (
        "src/families/hermite/expansion.inc differs from the generator output; regenerate it with "
        "python tools/gen_hermite_expansion.py --output src/families/hermite/expansion.inc"
    )
