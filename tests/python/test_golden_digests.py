"""Output is the same, bit for bit, as when the golden digests were recorded.

A failure means some output bit changed. If the change is intended and
understood, regenerate the file with tools/make_golden.py and say why in the
commit; otherwise the change is a fault.
"""

from __future__ import annotations

import json
from pathlib import Path

import make_golden
import pytest

ROOT = Path(__file__).resolve().parents[2]
GOLDEN = json.loads((ROOT / "tests" / "data" / "golden_digests.json").read_text(encoding="utf-8"))


def test_golden_file_covers_the_generator_orders() -> None:
    assert list(GOLDEN["roots_legendre"]) == [str(n) for n in make_golden.WHOLE_RULE_ORDERS]
    assert list(GOLDEN["roots_legendre_brute"]) == [str(n) for n in make_golden.BRUTE_ORDERS]
    assert list(GOLDEN["GLPair"]) == [str(n) for n in make_golden.PAIR_ORDERS]


@pytest.mark.parametrize("n", make_golden.WHOLE_RULE_ORDERS)
def test_roots_legendre_bits_unchanged(n: int) -> None:
    import _kelvor

    assert make_golden.rule_digest(*_kelvor.roots_legendre(n)) == GOLDEN["roots_legendre"][str(n)]


@pytest.mark.parametrize("n", make_golden.BRUTE_ORDERS)
def test_roots_legendre_brute_bits_unchanged(n: int) -> None:
    import _kelvor

    assert make_golden.rule_digest(*_kelvor.roots_legendre_brute(n)) == GOLDEN["roots_legendre_brute"][str(n)]


@pytest.mark.parametrize("n", make_golden.PAIR_ORDERS)
def test_single_pairs_at_huge_orders_bits_unchanged(n: int) -> None:
    assert make_golden.pairs_digest(n) == GOLDEN["GLPair"][str(n)]
