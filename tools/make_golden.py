#!/usr/bin/env python3
"""Write tests/data/golden_digests.json: SHA-256 digests of the raw bytes
of whole rules and of single pairs at a fixed set of orders.

The digests pin today's output bit for bit, so that any change to a single bit
(an optimisation of the fast path, a new compiler, a different thread count) is
noticed by tests/python/test_golden_digests.py and has to be explained. They
are not a statement of accuracy: accuracy is checked against mpmath elsewhere.
Regenerate only for a change of output that is understood and intended:

    python tools/make_golden.py --output tests/data/golden_digests.json
"""

from __future__ import annotations

import argparse
import hashlib
import json
import struct
import sys
from pathlib import Path
from typing import Any

import _kelvor

# Tables (≤ 100), the first asymptotic orders, powers of two and their
# neighbours, primes, and orders large enough for every k-branch of the series.
WHOLE_RULE_ORDERS = [
    0,
    1,
    2,
    3,
    4,
    5,
    8,
    17,
    31,
    64,
    99,
    100,
    101,
    102,
    127,
    128,
    129,
    255,
    256,
    500,
    1000,
    1001,
    4096,
    10007,
    65536,
    100000,
    1000001,
]
# The Newton solver is O(n²); stay where one call takes a few milliseconds.
BRUTE_ORDERS = [
    0,
    1,
    2,
    3,
    4,
    5,
    8,
    17,
    31,
    64,
    99,
    100,
    101,
    102,
    127,
    128,
    129,
    255,
    256,
    500,
    1000,
    1001,
    2048,
]
# Orders no whole rule can reach; each pair is packed as (theta, weight, x).
PAIR_ORDERS = [2**31 - 1, 2**31, 2**32 - 1, 2**32 + 1, 10**12 + 1, 2**53 + 1, 2**63, 2**64 - 1]


def pair_indices(n: int) -> list[int]:
    half = n // 2 + n % 2
    candidates = {1, 2, 20, 21, 22, 1000, 123456789, half - 1, half, half + 1, n - 1, n}
    return sorted(k for k in candidates if 1 <= k <= n)


def rule_digest(x: Any, w: Any) -> str:
    """Nodes then weights, each as little-endian IEEE doubles."""
    return hashlib.sha256(x.astype("<f8").tobytes() + w.astype("<f8").tobytes()).hexdigest()


def pairs_digest(n: int) -> str:
    h = hashlib.sha256()
    for k in pair_indices(n):
        p = _kelvor.GLPair(n, k)
        h.update(struct.pack("<3d", p.theta, p.weight, p.x()))
    return h.hexdigest()


def digests() -> dict[str, dict[str, str]]:
    return {
        "roots_legendre": {str(n): rule_digest(*_kelvor.roots_legendre(n)) for n in WHOLE_RULE_ORDERS},
        "roots_legendre_brute": {str(n): rule_digest(*_kelvor.roots_legendre_brute(n)) for n in BRUTE_ORDERS},
        "GLPair": {str(n): pairs_digest(n) for n in PAIR_ORDERS},
    }


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, required=True)
    args = parser.parse_args(argv)
    document = {
        "recipe": {
            "roots_legendre": "sha256(nodes as <f8 bytes + weights as <f8 bytes)",
            "roots_legendre_brute": "sha256(nodes as <f8 bytes + weights as <f8 bytes)",
            "GLPair": "sha256 over k in pair_indices(n) of <3d (theta, weight, x())",
        },
        **digests(),
    }
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(json.dumps(document, indent=2) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
