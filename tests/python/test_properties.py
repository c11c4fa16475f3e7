"""Properties every rule must have, over random orders and indices.

Single pairs are drawn from the whole unsigned 64-bit range, whole rules up to
about 10^5 nodes. Outputs are compared as raw bits, never as nearby floats.
"""

from __future__ import annotations

import math
import struct

import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import _kelvor
from kelvor import _ext

PI = 3.141592653589793
U64_MAX = 2**64 - 1

# Orders up to 300 cover the tables and the start of the asymptotic branch; the
# rest reaches the top of the integer range, where (n + 1)/2, n − k and k − 1
# are most likely to wrap.
orders = st.one_of(st.integers(1, 300), st.integers(1, U64_MAX))
valid_pairs = orders.flatmap(lambda n: st.tuples(st.just(n), st.integers(1, n)))
whole_rule_orders = st.one_of(st.integers(0, 300), st.integers(0, 100_000))

invalid_pairs = st.one_of(
    st.tuples(st.just(0), st.integers(0, U64_MAX)),
    st.tuples(st.integers(0, U64_MAX), st.just(0)),
    st.integers(0, U64_MAX - 1).flatmap(lambda n: st.tuples(st.just(n), st.integers(n + 1, U64_MAX))),
)


def bits(value: float) -> bytes:
    return struct.pack("<d", value)


def mirror(n: int, k: int) -> int:
    return n + 1 - k


@settings(max_examples=400, deadline=None)
@given(valid_pairs)
def test_valid_pair_is_a_node_inside_the_interval_with_positive_weight(nk: tuple[int, int]) -> None:
    n, k = nk
    p = _kelvor.GLPair(n, k)
    assert p.theta > 0.0
    assert math.isfinite(p.weight) and p.weight > 0.0
    if p.theta >= PI:
        # π − θ' is one rounded subtraction: when the mirror angle θ' is below
        # half an ulp of π (orders beyond about 10^16) the result is π itself.
        assert p.theta == PI and _kelvor.GLPair(n, mirror(n, k)).theta <= 2.0**-52
    # The second module answers the same pair with the same bits.
    assert tuple(map(bits, _ext.pair(n, k))) == (bits(p.theta), bits(p.x()), bits(p.weight))


@settings(max_examples=400, deadline=None)
@given(valid_pairs)
def test_mirror_nodes_reflect_bit_for_bit(nk: tuple[int, int]) -> None:
    n, k = nk
    low, high = sorted((k, mirror(n, k)))
    lower, upper = _kelvor.GLPair(n, low), _kelvor.GLPair(n, high)
    assert bits(upper.weight) == bits(lower.weight)
    if low != high:
        assert bits(upper.theta) == bits(PI - lower.theta)


@settings(max_examples=300, deadline=None)
@given(invalid_pairs)
def test_invalid_pair_is_refused_with_value_error(nk: tuple[int, int]) -> None:
    n, k = nk
    with pytest.raises(ValueError, match=rf"^GLPair\(n, k\) needs n >= 1 and 1 <= k <= n; got n={n}, k={k}$"):
        _kelvor.GLPair(n, k)
    with pytest.raises(ValueError, match=rf"^pair\(n, k\) needs n >= 1 and 1 <= k <= n; got n={n}, k={k}$"):
        _ext.pair(n, k)


def pairs_in_output_order(n: int) -> tuple[np.ndarray, np.ndarray]:
    """Position i of a whole rule is node n − i of GLPair, its x by QuadPair.x()."""
    pairs = [_kelvor.GLPair(n, n - i) for i in range(n)]
    x = np.fromiter((p.x() for p in pairs), dtype=np.float64, count=n)
    w = np.fromiter((p.weight for p in pairs), dtype=np.float64, count=n)
    return x, w


@settings(max_examples=25, deadline=None)
@given(whole_rule_orders)
@example(0)
@example(1)
@example(101)
@example(100_000)
def test_whole_rule_is_glpair_in_mirror_order(n: int) -> None:
    x, w = _kelvor.roots_legendre(n)
    expected_x, expected_w = pairs_in_output_order(n)
    assert x.shape == w.shape == (n,)
    assert np.array_equal(x.view(np.uint64), expected_x.view(np.uint64))
    assert np.array_equal(w.view(np.uint64), expected_w.view(np.uint64))
    assert np.all(np.diff(x) > 0.0)
    assert np.all(np.isfinite(w) & (w > 0.0))
    assert np.all((x > -1.0) & (x < 1.0))
