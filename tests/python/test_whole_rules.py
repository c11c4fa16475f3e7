"""Whole rules from Python: roots_legendre (zero-copy), roots_legendre_brute (copies), rule_slice."""

from __future__ import annotations

import gc
import math
import os
import subprocess
import sys
from collections.abc import Callable

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from _kelvor import roots_legendre, roots_legendre_brute
from kelvor import _ext

PI = 3.141592653589793
COS_HALF_PI = 6.123233995736766e-17  # cos(1.5707963267948966), correctly rounded
LENGTH_MESSAGE = "cannot create std::vector larger than max_size()"


def bits(a: np.ndarray) -> list[str]:
    """Exact contents of a float64 array, readable in a failure report (-0.0 differs from 0.0)."""
    return [float(v).hex() for v in a]


# --------------------------------------------------------------------------- known values

KNOWN_FAST = [
    (0, [], []),
    (1, [COS_HALF_PI], [2.0]),
    (2, [-0.5773502691896257, 0.5773502691896257], [1.0, 1.0]),
    (
        3,
        [-0.7745966692414833, COS_HALF_PI, 0.7745966692414834],
        [0.5555555555555556, 0.8888888888888888, 0.5555555555555556],
    ),
    (
        4,
        [-0.8611363115940525, -0.3399810435848562, 0.3399810435848563, 0.8611363115940526],
        [0.34785484513745385, 0.6521451548625461, 0.6521451548625461, 0.34785484513745385],
    ),
]

KNOWN_BRUTE = [
    (0, [], []),
    (1, [0.0], [2.0]),
    (2, [-0.5773502691896257, 0.5773502691896257], [1.0000000000000002, 1.0000000000000002]),
    (
        4,
        [-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526],
        [0.34785484513745374, 0.6521451548625464, 0.6521451548625464, 0.34785484513745374],
    ),
]


@pytest.mark.parametrize(("n", "nodes", "weights"), KNOWN_FAST)
def test_known_fast_rules(n: int, nodes: list[float], weights: list[float]) -> None:
    x, w = roots_legendre(n)
    assert (bits(x), bits(w)) == ([v.hex() for v in nodes], [v.hex() for v in weights])


@pytest.mark.parametrize(("n", "nodes", "weights"), KNOWN_BRUTE)
def test_known_newton_rules(n: int, nodes: list[float], weights: list[float]) -> None:
    x, w = roots_legendre_brute(n)
    assert (bits(x), bits(w)) == ([v.hex() for v in nodes], [v.hex() for v in weights])


def test_newton_order_3_weight_uses_the_last_iterations_derivative() -> None:
    # A derivative evaluated again at the final iterate would give 0.5555555555555552.
    x, w = roots_legendre_brute(3)
    assert (x[0], x[2]) == (-0.7745966692414834, 0.7745966692414834)
    assert abs(x[1]) < 1e-30
    assert bits(w) == [v.hex() for v in (0.5555555555555527, 0.8888888888888888, 0.5555555555555527)]


def test_ends_and_centres_of_orders_99_to_101() -> None:
    x, w = roots_legendre(99)
    assert (x[49], w[49]) == (COS_HALF_PI, 0.031573396892175656)
    assert w[0] == w[98] == 0.0007494736467374053
    assert x[98] == math.cos(0.02416899936118312)
    x, w = roots_legendre(100)
    assert (x[0], x[99]) == (-0.9997137267734413, 0.9997137267734413)
    assert w[0] == w[99] == 0.0007346344905056717
    x, w = roots_legendre(101)
    assert (x[0], x[100]) == (math.cos(PI - 0.02369276681165102), math.cos(0.02369276681165102))
    assert w[0] == w[100] == 0.0007202317064018636
    assert (x[50], w[50]) == (COS_HALF_PI, 0.03095127623975655)


@pytest.mark.parametrize("n", [99, 100, 101])
def test_newton_rules_of_orders_99_to_101_are_symmetric(n: int) -> None:
    x, w = roots_legendre_brute(n)
    assert np.all(np.diff(x) > 0)
    half = n // 2
    assert bits(x[:half]) == bits(-x[::-1][:half])  # exact negatives
    assert bits(w) == bits(w[::-1])


# --------------------------------------------------------------------------- zero-copy hand-off


@pytest.mark.parametrize("n", [1, 2, 5, 101, 4096])
def test_fast_arrays_share_one_capsule(n: int) -> None:
    x, w = roots_legendre(n)
    assert x.base is not None and x.base is w.base
    assert type(x.base).__name__ == "PyCapsule"
    for a in (x, w):
        assert a.dtype == np.dtype(np.float64) and a.dtype.isnative
        assert a.shape == (n,) and a.strides == (8,)
        assert not a.flags.owndata
        assert a.flags.writeable and a.flags.c_contiguous and a.flags.aligned
    assert not np.shares_memory(x, w)


@pytest.mark.parametrize("keep", ["nodes", "weights"])
def test_one_array_outlives_the_other(keep: str) -> None:
    x, w = roots_legendre(1001)
    kept, dropped = (x, w) if keep == "nodes" else (w, x)
    snapshot = bits(kept)
    del dropped, x, w
    gc.collect()
    _ = [roots_legendre(1001) for _ in range(3)]  # reuse any storage that was wrongly freed
    assert bits(kept) == snapshot


def test_views_keep_the_rule_alive() -> None:
    x, w = roots_legendre(501)
    middle = x[200:300]
    snapshot = bits(middle)
    del x, w
    gc.collect()
    _ = [roots_legendre(501) for _ in range(3)]
    assert bits(middle) == snapshot


def test_writing_into_a_result_changes_no_later_result() -> None:
    x, w = roots_legendre(2)
    x[:] = 7.0
    w[:] = -1.0
    again_x, again_w = roots_legendre(2)
    assert (bits(again_x), bits(again_w)) == (
        bits(np.array(KNOWN_FAST[2][1])),
        bits(np.array(KNOWN_FAST[2][2])),
    )


@pytest.mark.parametrize("function", [roots_legendre, roots_legendre_brute])
def test_order_zero_gives_empty_arrays(function) -> None:
    x, w = function(0)
    for a in (x, w):
        assert a.shape == (0,) and a.dtype == np.dtype(np.float64)
    if function is roots_legendre:
        assert x.base is None and w.base is None


@pytest.mark.parametrize("n", [1, 3, 64])
def test_newton_arrays_own_their_data(n: int) -> None:
    x, w = roots_legendre_brute(n)
    again_x, _ = roots_legendre_brute(n)
    for a in (x, w):
        assert a.base is None and a.flags.owndata
        assert a.dtype == np.dtype(np.float64) and a.shape == (n,)
        assert a.flags.writeable and a.flags.c_contiguous
    assert bits(x) == bits(again_x) and not np.shares_memory(x, again_x)


# --------------------------------------------------------------------------- arguments and errors


@pytest.mark.parametrize("n", [2**60, 2**60 + 1, 2**64 - 1])
def test_fast_rule_refuses_orders_beyond_the_largest_vector(n: int) -> None:
    with pytest.raises(ValueError) as caught:
        roots_legendre(n)
    assert str(caught.value) == LENGTH_MESSAGE


@pytest.mark.skipif(
    os.environ.get("KELVOR_SANITIZED") == "1",
    reason="AddressSanitizer aborts on an impossible allocation instead of raising bad_alloc",
)
def test_largest_order_passes_the_size_check_and_runs_out_of_memory() -> None:
    script = (
        "import _kelvor\n"
        "try:\n"
        "    _kelvor.roots_legendre(2**60 - 1)\n"
        "except MemoryError:\n"
        "    print('MemoryError')\n"
        "x, w = _kelvor.roots_legendre(3)\n"
        "print(w[1])\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "MemoryError\n0.8888888888888888\n")


@pytest.mark.parametrize(
    ("function", "n", "error", "message"),
    [
        (roots_legendre, -1, TypeError, None),
        (roots_legendre, 3.0, TypeError, None),
        (roots_legendre, 2**64, TypeError, None),
        (roots_legendre, "3", TypeError, None),
        (roots_legendre_brute, -1, ValueError, LENGTH_MESSAGE),
        (roots_legendre_brute, -(2**31), ValueError, LENGTH_MESSAGE),
        (roots_legendre_brute, 2**31, TypeError, None),
        (roots_legendre_brute, -(2**31) - 1, TypeError, None),
        (roots_legendre_brute, 3.0, TypeError, None),
    ],
)
def test_refused_orders(function, n: object, error: type[Exception], message: str | None) -> None:
    with pytest.raises(error) as caught:
        function(n)
    if message is not None:
        assert str(caught.value) == message
    else:
        name = function.__name__
        assert str(caught.value) == (
            f"{name}(): incompatible function arguments. The following argument types are supported:\n"
            f"    1. (n: int) -> tuple\n\nInvoked with: {n!r}"
        )


@pytest.mark.parametrize("function", [roots_legendre, roots_legendre_brute])
def test_keyword_positional_and_numpy_scalar_calls_agree(function) -> None:
    reference = [bits(a) for a in function(5)]
    for call in (
        lambda: function(n=5),
        lambda: function(np.int64(5)),
        lambda: function(np.uint8(5)),
        lambda: function(n=np.int32(5)),
    ):
        assert [bits(a) for a in call()] == reference
    assert [bits(a) for a in function(True)] == [bits(a) for a in function(1)]


# --------------------------------------------------------------------------- slices


@pytest.mark.parametrize("faithful", [False, True])
@pytest.mark.parametrize("n", [0, 1, 2, 3, 5, 8, 99, 100, 101, 102, 300, 301, 700, 701, 1001, 12345, 65537])
def test_rule_slice_equals_the_whole_rule(
    n: int, faithful: bool, slice_ranges: Callable[[int], list[tuple[int, int]]]
) -> None:
    x, w = _ext.rule_slice(n, 0, n, faithful=faithful)
    if not faithful:
        xr, wr = roots_legendre(n)
        assert (bits(x), bits(w)) == (bits(xr), bits(wr))
    for start, stop in slice_ranges(n):
        xs, ws = _ext.rule_slice(n, start, stop, faithful=faithful)
        assert (bits(xs), bits(ws)) == (bits(x[start:stop]), bits(w[start:stop])), (start, stop)
        if stop > start:
            assert xs.base is not None and xs.base is ws.base


@settings(max_examples=60, deadline=None)
@given(
    st.integers(0, 20_000).flatmap(lambda n: st.tuples(st.just(n), st.integers(0, n), st.integers(0, n))),
    st.booleans(),
)
def test_any_slice_has_the_bits_of_the_whole_rule(case: tuple[int, int, int], faithful: bool) -> None:
    n, start, stop = case
    x, w = _ext.rule_slice(n, 0, n, faithful=faithful)
    sx, sw = _ext.rule_slice(n, start, stop, faithful=faithful)
    assert (bits(sx), bits(sw)) == (bits(x[start:stop]), bits(w[start:stop]))


@pytest.mark.parametrize(("n", "start", "stop"), [(5, 3, 3), (5, 4, 2), (5, 5, 5), (0, 0, 0)])
def test_rule_slice_of_an_empty_range_is_empty(n: int, start: int, stop: int) -> None:
    xs, ws = _ext.rule_slice(n, start, stop)
    assert xs.shape == ws.shape == (0,)


@pytest.mark.parametrize(
    ("args", "error"),
    [
        ((5, 0, 6), ValueError),
        ((5, 6, 6), ValueError),
        ((5, 7, 3), ValueError),
        ((0, 0, 1), ValueError),
        ((2**60, 0, 0), ValueError),
        ((2**64 - 1, 0, 1), ValueError),
        ((5, -1, 3), TypeError),
        ((5.0, 0, 3), TypeError),
    ],
)
def test_rule_slice_refuses_ranges_outside_the_rule(args: tuple, error: type[Exception]) -> None:
    with pytest.raises(error):
        _ext.rule_slice(*args)
