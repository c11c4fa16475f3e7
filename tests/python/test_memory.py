"""Memory and lifetime: repeated calls leave resident memory flat, arrays keep
their storage exactly as long as something refers to it, and running out of
address space is an ordinary MemoryError after which the module still works.

Resident memory is measured in a fresh interpreter per case (/proc/self/statm),
after a warm-up that lets the allocator and NumPy reach their steady state.
"""

from __future__ import annotations

import gc
import os
import sys
import textwrap
from collections.abc import Callable

import numpy as np
import pytest

import _kelvor
from kelvor import _ext

sanitizer_unsafe = pytest.mark.skipif(
    os.environ.get("KELVOR_SANITIZED") == "1",
    reason="ASan's shadow memory and quarantine change resident memory and address space",
)

# A leak of a single 10^5-node rule is 1.6 MB, of the two arrays of
# roots_legendre_brute(500) 8 kB per call, of a QuadPair some 50 bytes per call;
# every loop below would grow by at least 4 MiB if its result leaked.
TOLERANCE_MIB = 1.0

RSS_SCRIPT = """
import sys
import _kelvor
from kelvor import _ext

def rss_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * {page} / 2**20

call = lambda: {call}
for _ in range({warmup}):
    call()
before = rss_mib()
for _ in range({count}):
    call()
after = rss_mib()
print(before, after)
"""

# (label, call, calls, warm-up calls). The whole-rule loop runs 200 times rather
# than 2,000: one call takes 15 ms or more here, and a leak of its 1.6 MB storage
# would already show as 320 MB.
RSS_CASES = [
    ("roots_legendre(10**5)", "_kelvor.roots_legendre(10**5)", 200, 10),
    ("roots_legendre_brute(500)", "_kelvor.roots_legendre_brute(500)", 500, 10),
    ("GLPair", "_kelvor.GLPair(1001, 17).x()", 1_000_000, 10_000),
    ("refused GLPair", "_refuse(lambda: _kelvor.GLPair(0, 1))", 100_000, 1_000),
    ("_ext.rule_slice", "_ext.rule_slice(10**5, 10, 10**4)", 300, 10),
    ("_ext.pair", "_ext.pair(2**64 - 1, 2**63)", 200_000, 1_000),
]

REFUSE_HELPER = """
def _refuse(f):
    try:
        f()
    except ValueError:
        return
    raise AssertionError("not refused")
"""


@sanitizer_unsafe
@pytest.mark.parametrize(("call", "count", "warmup"), [pytest.param(*c[1:], id=c[0]) for c in RSS_CASES])
def test_repeated_calls_keep_resident_memory_flat(
    call: str, count: int, warmup: int, run_python: Callable[..., str]
) -> None:
    script = REFUSE_HELPER + RSS_SCRIPT.format(
        page=os.sysconf("SC_PAGE_SIZE"), call=call, count=count, warmup=warmup
    )
    before, after = map(float, run_python(script).split())
    assert after - before <= TOLERANCE_MIB, f"{call}: {before:.2f} MiB -> {after:.2f} MiB after {count} calls"


def refuse(call: Callable[[], object], exception: type[Exception]) -> None:
    try:
        call()
    except exception:
        return
    raise AssertionError("not refused")


# Small results repeated: a leaked capsule, array, tuple or exception object is a
# block of the interpreter's allocator, counted exactly by sys.getallocatedblocks().
BLOCK_CASES = [
    ("roots_legendre(3)", lambda: _kelvor.roots_legendre(3)),
    ("roots_legendre(0)", lambda: _kelvor.roots_legendre(0)),
    ("roots_legendre_brute(3)", lambda: _kelvor.roots_legendre_brute(3)),
    ("GLPair", lambda: _kelvor.GLPair(5, 2)),
    ("_ext.rule_slice", lambda: _ext.rule_slice(5, 1, 4)),
    ("_ext.pair", lambda: _ext.pair(5, 2)),
    ("ValueError", lambda: refuse(lambda: _kelvor.roots_legendre_brute(-1), ValueError)),
    ("TypeError", lambda: refuse(lambda: _kelvor.GLPair(2.0, 1), TypeError)),
    ("refused before allocating", lambda: refuse(lambda: _kelvor.roots_legendre(2**60), ValueError)),
]


@pytest.mark.parametrize("call", [pytest.param(c[1], id=c[0]) for c in BLOCK_CASES])
def test_repeated_small_calls_leave_no_python_objects_behind(call: Callable[[], object]) -> None:
    calls = 2_000
    for _ in range(100):
        call()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(calls):
        call()
    gc.collect()
    grown = sys.getallocatedblocks() - before
    assert grown < calls // 10, f"{grown} blocks more after {calls} calls"


def test_arrays_and_views_outlive_their_siblings() -> None:
    # Under tools/sanitize.sh a premature release shows as a use after free.
    x, w = _kelvor.roots_legendre(1_000)
    expected_x, expected_w = x.copy(), w.copy()
    assert w.base is x.base and not x.flags.owndata and not w.flags.owndata
    view_of_x = x[::7]
    view_of_view = view_of_x[1:-1]
    view_of_w = w[500:]

    del x
    gc.collect()
    assert np.array_equal(w, expected_w)
    del w
    gc.collect()
    # Only views hold the storage now; it must still be the rule.
    assert np.array_equal(view_of_w, expected_w[500:])
    del view_of_x
    gc.collect()
    assert np.array_equal(view_of_view, expected_x[::7][1:-1])
    # A write through a view lands in the shared storage and nowhere else.
    view_of_view[0] = 42.0
    assert view_of_view[0] == 42.0 and _kelvor.roots_legendre(1_000)[0][7] == expected_x[7]
    del view_of_w
    gc.collect()
    assert view_of_view[0] == 42.0 and np.array_equal(view_of_view[1:], expected_x[::7][2:-1])


@pytest.mark.parametrize(
    "make",
    [
        lambda: _kelvor.roots_legendre(10),
        lambda: _ext.rule_slice(10, 2, 7),
        lambda: _ext.rule_slice(1001, 2, 7, faithful=True),
    ],
    ids=["roots_legendre", "rule_slice", "faithful rule_slice"],
)
def test_capsule_is_held_by_the_two_arrays_alone(make: Callable[[], tuple[np.ndarray, np.ndarray]]) -> None:
    # The capsule that owns a rule must be referred to by the two arrays and by
    # nothing else, or the rule would never be freed.
    x, w = make()
    capsule = x.base
    held_by_locals = sys.getrefcount(object())  # a fresh object referenced only by the call
    assert sys.getrefcount(capsule) == held_by_locals + 3  # `capsule`, x, w
    del x
    assert sys.getrefcount(capsule) == held_by_locals + 2
    del w
    assert sys.getrefcount(capsule) == held_by_locals + 1


def test_brute_force_arrays_own_independent_copies() -> None:
    x1, w1 = _kelvor.roots_legendre_brute(50)
    x2, w2 = _kelvor.roots_legendre_brute(50)
    assert all(a.base is None and a.flags.owndata for a in (x1, w1, x2, w2))
    x1[:] = 0.0
    assert np.array_equal(x2, _kelvor.roots_legendre_brute(50)[0])


ADDRESS_SPACE_SCRIPT = """
import resource
import _kelvor
from kelvor import _ext

def vm_size():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * {page}

# Start the OpenMP workers and NumPy's hand-off before the limit, as a program
# that has already worked would have them.
_kelvor.roots_legendre(1000)
_kelvor.roots_legendre_brute(10)
limit = vm_size() + 512 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

def refused(f):
    try:
        f()
    except MemoryError:
        return True
    return False

# Both vectors far beyond the limit; then one vector of 320 MB that fits while
# the second does not, so the first must be released again; then a slice.
assert refused(lambda: _kelvor.roots_legendre(10**9))
for _ in range(3):
    assert refused(lambda: _kelvor.roots_legendre(4 * 10**7))
assert refused(lambda: _kelvor.roots_legendre_brute(2**30))
assert refused(lambda: _ext.rule_slice(10**12, 0, 10**9))
assert vm_size() < limit - 256 * 2**20, "the vector that fitted was not released"

x, w = _kelvor.roots_legendre(2)
assert x.tolist() == [-0.5773502691896257, 0.5773502691896257] and w.tolist() == [1.0, 1.0]
x, w = _kelvor.roots_legendre_brute(2)
assert x.tolist() == [-0.5773502691896257, 0.5773502691896257]
assert w.tolist() == [1.0000000000000002, 1.0000000000000002]
x, w = _kelvor.roots_legendre(10**5)
assert x.shape == (10**5,) and 0.0 < w.min()
print("ok")
"""


@sanitizer_unsafe
def test_exhausted_address_space_gives_memory_error_and_the_module_recovers(
    run_python: Callable[..., str],
) -> None:
    script = ADDRESS_SPACE_SCRIPT.format(page=os.sysconf("SC_PAGE_SIZE"))
    assert run_python(textwrap.dedent(script)).strip() == "ok"
