"""Rules written into the caller's arrays (``out=(x, w)``): the same bits as a fresh
rule, the same array objects back, and every unfit pair refused before any write."""

from __future__ import annotations

import mmap
import re
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import numpy as np
import pytest

import kelvor
from kelvor import _ext

SENTINEL = -7.0  # not a value of any rule: shows which elements were written


def filled(length: int) -> tuple[np.ndarray, np.ndarray]:
    return np.full(length, SENTINEL), np.full(length, SENTINEL)


@pytest.mark.parametrize("faithful", [True, False])
@pytest.mark.parametrize(
    ("n", "start", "stop"),
    [
        (1, 0, 1),
        (7, 0, 7),
        (101, 3, 98),
        (5000, 0, 5000),
        (100_003, 17, 90_001),
        (2**40, 2**39 - 1500, 2**39 + 1500),
    ],
)
def test_slice_into_out_has_the_bits_of_a_fresh_slice(n: int, start: int, stop: int, faithful: bool) -> None:
    x, w = filled(stop - start)
    got = _ext.rule_slice(n, start, stop, faithful=faithful, out=(x, w))
    assert got[0] is x and got[1] is w
    fresh_x, fresh_w = _ext.rule_slice(n, start, stop, faithful=faithful)
    assert x.tobytes() == fresh_x.tobytes() and w.tobytes() == fresh_w.tobytes()


@pytest.mark.parametrize(("a", "b"), [(-1.0, 1.0), (0.0, 3.0), (2.5, -1.25), (4.0, 4.0)])
@pytest.mark.parametrize("faithful", [True, False])
def test_rule_into_out_is_mapped_in_place(a: float, b: float, faithful: bool) -> None:
    n = 257
    out = filled(n)
    for _ in range(2):  # the second call reuses the arrays, overwriting every element
        x, w = kelvor.rule(n, a, b, faithful=faithful, out=out)
        assert x is out[0] and w is out[1]
        fresh_x, fresh_w = kelvor.rule(n, a, b, faithful=faithful)
        assert x.tobytes() == fresh_x.tobytes() and w.tobytes() == fresh_w.tobytes()


def test_views_and_empty_ranges_are_accepted() -> None:
    block = np.full((2, 10), SENTINEL)
    x, _w = _ext.rule_slice(10, 0, 10, faithful=True, out=(block[0], block[1]))  # rows of one array
    assert x.base is block and np.array_equal(block[0], _ext.rule_slice(10, 0, 10, faithful=True)[0])
    empty = np.empty(0)
    assert _ext.rule_slice(10, 4, 4, out=(empty, np.empty(0)))[0] is empty


def frozen(length: int) -> np.ndarray:
    a = np.full(length, SENTINEL)
    a.flags.writeable = False
    return a


def _unfit(length: int) -> list[tuple[str, Callable[[], Any], type[Exception], str]]:
    """(name, builder of the out argument, exception, message fragment)."""
    good = lambda: np.full(length, SENTINEL)  # noqa: E731
    base = np.full(2 * length + 1, SENTINEL)
    return [
        ("list", lambda: [good(), good()], TypeError, "tuple (x, w) of two float64 arrays, got list"),
        ("one array", lambda: (good(),), TypeError, "got a tuple of length 1"),
        ("three arrays", lambda: (good(), good(), good()), TypeError, "got a tuple of length 3"),
        ("python list", lambda: (good(), [0.0] * length), TypeError, "w must be a numpy.ndarray"),
        ("float32", lambda: (good().astype(np.float32), good()), TypeError, "dtype float64"),
        ("int64", lambda: (good(), np.zeros(length, np.int64)), TypeError, "dtype float64"),
        ("big-endian", lambda: (good().astype(">f8"), good()), TypeError, "dtype float64"),
        ("short", lambda: (good(), good()[:-1]), ValueError, f"length {length}, got {length - 1}"),
        ("long", lambda: (np.full(length + 1, SENTINEL), good()), ValueError, f"length {length}"),
        ("2-D", lambda: (good().reshape(1, length), good()), ValueError, "1-D"),
        ("strided", lambda: (np.full(2 * length, SENTINEL)[::2], good()), ValueError, "C-contiguous"),
        ("read-only", lambda: (good(), frozen(length)), ValueError, "w is read-only"),
        ("same array", lambda: (base[:length],) * 2, ValueError, "overlap"),
        ("overlapping", lambda: (base[:length], base[length - 1 : 2 * length - 1]), ValueError, "overlap"),
        (
            "unaligned",
            lambda: (np.full(8 * length + 1, 0, np.uint8)[1:].view(np.float64), good()),
            ValueError,
            "aligned",
        ),
    ]


@pytest.mark.parametrize(
    ("name", "make", "error", "message"), _unfit(300), ids=[case[0] for case in _unfit(300)]
)
def test_unfit_out_is_refused_before_any_write(
    name: str, make: Callable[[], Any], error: type[Exception], message: str
) -> None:
    out = make()
    arrays = [a for a in out if isinstance(a, np.ndarray)]
    before = [a.tobytes() for a in arrays]
    with pytest.raises(error, match=re.escape(message)):
        kelvor.rule(300, 0.0, 2.0, out=out)
    with pytest.raises(error, match=re.escape(message)):
        _ext.rule_slice(1000, 100, 400, faithful=True, out=out)
    assert [a.tobytes() for a in arrays] == before


@pytest.fixture
def mapped_file(tmp_path: Path) -> Iterator[Callable[[int, int], np.memmap]]:
    """map_at(offset, length) -> a shared np.memmap of float64 over one file, at a byte offset."""
    path = tmp_path / "buffers.bin"
    path.write_bytes(bytes(8 * 4096))
    maps: list[np.memmap] = []

    def map_at(offset: int, length: int) -> np.memmap:
        maps.append(np.memmap(path, dtype=np.float64, mode="r+", offset=offset, shape=(length,)))
        return maps[-1]

    yield map_at
    for m in maps:
        m._mmap.close()  # type: ignore[attr-defined]


@pytest.mark.parametrize(
    ("x_offset", "w_offset", "refused"),
    [(0, 0, True), (0, 8 * 200, True), (8 * 3100, 8 * 3000, True), (0, 8 * 300, False), (8 * 2000, 0, False)],
)
def test_two_maps_of_the_same_file_bytes_are_refused(
    mapped_file: Callable[[int, int], np.memmap], x_offset: int, w_offset: int, refused: bool
) -> None:
    # Different addresses, the same bytes of the file: writing one would overwrite the other.
    x, w = mapped_file(x_offset, 300), mapped_file(w_offset, 300)
    assert x.ctypes.data != w.ctypes.data
    if refused:
        before = (x.tobytes(), w.tobytes())
        with pytest.raises(ValueError, match="map the same bytes of one file"):
            kelvor.rule(300, 0.0, 2.0, out=(x, w))
        assert (x.tobytes(), w.tobytes()) == before
    else:
        kelvor.rule(300, 0.0, 2.0, out=(x, w))
        expected = kelvor.rule(300, 0.0, 2.0)
        assert x.tobytes() == expected[0].tobytes() and w.tobytes() == expected[1].tobytes()


def test_two_mmaps_of_the_same_file_bytes_are_refused(tmp_path: Path) -> None:
    path = tmp_path / "buffers.bin"
    path.write_bytes(bytes(8 * 300))
    with open(path, "r+b") as f, mmap.mmap(f.fileno(), 0) as first, mmap.mmap(f.fileno(), 0) as second:
        x, w = np.frombuffer(first, dtype=np.float64), np.frombuffer(second, dtype=np.float64)
        with pytest.raises(ValueError, match="map the same bytes of one file"):
            _ext.rule_slice(300, 0, 300, out=(x, w))
        del x, w
