"""Faithful rules against mpmath: every node of the orders 1 .. 300 and 1000, and
random nodes of orders up to 10^12 (indices above 2^31 among them) and of orders
between 2^53 and 2^64 - 1.

The reference values live in tests/data, written by tools/reference.py
(Newton on P_n in mpmath, each value rounded once to the nearest double); a few
of them are recomputed here to tie the files to that module.
"""

from __future__ import annotations

import gzip
import random
from collections.abc import Callable, Iterator
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np
import pytest

from kelvor import _ext

REPO = Path(__file__).resolve().parents[2]
ORDERS_FILE = REPO / "tests" / "data" / "faithful_orders.txt.gz"
SAMPLES_FILE = REPO / "tests" / "data" / "faithful_samples.txt"
QUANTITIES = ("theta", "x", "w")


def read_reference(path: Path) -> np.ndarray:
    """Rows n, k, theta, pi - theta, x, w; n and k exact as Python ints in an object array."""
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="ascii") as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    return np.array([(int(r[0]), int(r[1]), *map(float, r[2:])) for r in rows], dtype=object)


def ulps_apart(a: np.ndarray, b: np.ndarray) -> np.ndarray:
    """Number of doubles between a and b (0: identical values, +0 = -0)."""

    def ordered(v: np.ndarray) -> np.ndarray:
        bits = np.asarray(v, dtype=np.float64).view(np.int64)
        return np.asarray(np.where(bits < 0, -(bits & np.int64(0x7FFFFFFFFFFFFFFF)), bits))

    return np.asarray(np.abs(ordered(a) - ordered(b)))


@dataclass
class Tally:
    """Distance from the correctly rounded value, per quantity."""

    distances: dict[str, list[np.ndarray]] = field(default_factory=lambda: {q: [] for q in QUANTITIES})

    def add(self, quantity: str, got: np.ndarray, exact: np.ndarray) -> None:
        self.distances[quantity].append(ulps_apart(got, exact))

    def worst(self, quantity: str) -> int:
        return int(max(d.max() for d in self.distances[quantity]))

    def share_exact(self, quantity: str) -> float:
        joined = np.concatenate(self.distances[quantity])
        return float(np.mean(joined == 0))


def check_faithful(tally: Tally, what: str, min_share: float) -> None:
    for q in QUANTITIES:
        assert tally.worst(q) <= 1, f"{what}: {q} is {tally.worst(q)} ulp from the exact value"
        assert tally.share_exact(q) >= min_share, (
            f"{what}: only {tally.share_exact(q):.4%} of {q} correctly rounded"
        )


def orders_reference() -> Iterator[tuple[int, np.ndarray]]:
    table = read_reference(ORDERS_FILE)
    for n in sorted(set(table[:, 0])):
        yield n, table[table[:, 0] == n]


@pytest.fixture(scope="module")
def orders_tally() -> dict[str, Tally]:
    """Every node of every order in the file, from pair() and from the whole rule."""
    tallies = {"tabulated": Tally(), "refined": Tally(), "asymptotic": Tally()}
    seen = set()
    for n, rows in orders_reference():
        seen.add(n)
        tally = tallies["tabulated" if n <= 100 else "refined" if n <= 300 else "asymptotic"]
        ks = [int(k) for k in rows[:, 1]]
        theta, theta_mirror, x, w = (rows[:, i].astype(np.float64) for i in range(2, 6))
        lower = np.array([_ext.pair(n, k, faithful=True) for k in ks])
        upper = np.array([_ext.pair(n, n + 1 - k, faithful=True) for k in ks])
        rule_x, rule_w = _ext.rule_slice(n, 0, n, faithful=True)
        own = np.array([n - k for k in ks])
        mirror = np.array([k - 1 for k in ks])
        for got, exact in ((lower[:, 0], theta), (upper[:, 0], theta_mirror)):
            tally.add("theta", got, exact)
        for got, exact in ((lower[:, 1], x), (upper[:, 1], -x), (rule_x[own], x), (rule_x[mirror], -x)):
            tally.add("x", got, exact)
        for got in (lower[:, 2], upper[:, 2], rule_w[own], rule_w[mirror]):
            tally.add("w", got, w)
    assert seen == set(range(1, 301)) | {1000}, "the reference file lacks orders"
    return tallies


def test_tabulated_orders_are_correctly_rounded(orders_tally: dict[str, Tally]) -> None:
    check_faithful(orders_tally["tabulated"], "orders 1 .. 100", min_share=1.0)


def test_orders_101_to_300_are_correctly_rounded(orders_tally: dict[str, Tally]) -> None:
    check_faithful(orders_tally["refined"], "orders 101 .. 300", min_share=1.0)


def test_order_1000_is_faithful(orders_tally: dict[str, Tally]) -> None:
    check_faithful(orders_tally["asymptotic"], "order 1000", min_share=0.999)


def test_random_nodes_up_to_order_2_to_the_64_are_faithful() -> None:
    table = read_reference(SAMPLES_FILE)
    assert any(k > 2**31 for k in table[:, 1]), "the samples include indices above 2^31"
    assert any(n > 2**60 for n in table[:, 0]), "the samples include orders above 2^60"
    tally = Tally()
    for n, k, theta, theta_mirror, x, w in table:
        lower = _ext.pair(n, k, faithful=True)
        upper = _ext.pair(n, n + 1 - k, faithful=True)
        got = {"theta": [lower[0], upper[0]], "x": [lower[1], upper[1]], "w": [lower[2], upper[2]]}
        exact = {"theta": [theta, theta_mirror], "x": [x, -x], "w": [w, w]}
        # The same node through the slice path, at its own position and its mirror's
        # (slices exist for orders below 2^60).
        for position, sign in ((n - k, 1.0), (k - 1, -1.0)) if n < 2**60 else ():
            xs, ws = _ext.rule_slice(n, position, position + 1, faithful=True)
            got["x"].append(xs[0])
            got["w"].append(ws[0])
            exact["x"].append(sign * x)
            exact["w"].append(w)
        for q in QUANTITIES:
            tally.add(q, np.array(got[q]), np.array(exact[q]))
    check_faithful(tally, "random nodes", min_share=0.999)


def test_reference_files_come_from_the_reference_script() -> None:
    pytest.importorskip("mpmath")
    import reference

    rng = random.Random(1)
    orders = read_reference(ORDERS_FILE)
    samples = read_reference(SAMPLES_FILE)
    picks = [orders[rng.randrange(len(orders))] for _ in range(6)]
    picks += [samples[rng.randrange(len(samples))] for _ in range(6)]
    for n, k, *values in picks:
        assert reference.rounded(n, k) == tuple(values), f"reference for n={n}, k={k} is stale"


@pytest.mark.parametrize("n", [301, 302, 457, 588, 699, 700, 701, 702])
def test_nodes_next_to_zero_up_to_order_700_are_correctly_rounded(n: int) -> None:
    """The evaluator tabulates the nodes with m = n + 1 - 2k <= 16 up to order 700;
    the reference files hold none of them. Checked here: the tabulated ones, the
    first expansion node below them, and the same nodes past order 700."""
    pytest.importorskip("mpmath")
    import reference

    half = (n + 1) // 2
    first = (n + 2 - 16) // 2
    for k in range(first - 2, half + 1):
        theta, theta_mirror, x, w = reference.rounded(n, k)
        lower = _ext.pair(n, k, faithful=True)
        upper = _ext.pair(n, n + 1 - k, faithful=True)
        assert lower == (theta, x, w), (n, k)
        assert upper == (theta_mirror, -x, w), (n, k)


# --- the Python-facing functions ------------------------------------------------


def test_faithful_slice_is_handed_over_without_copying() -> None:
    x, w = _ext.rule_slice(1001, 10, 990, faithful=True)
    assert x.dtype == np.float64 and w.dtype == np.float64
    assert x.shape == w.shape == (980,)
    assert not x.flags.owndata and not w.flags.owndata
    assert x.base is w.base and x.base is not None
    assert np.all(np.diff(x) > 0) and np.all(w > 0)


@pytest.mark.parametrize(
    ("call", "error"),
    [
        (lambda: _ext.pair(0, 1, faithful=True), ValueError),
        (lambda: _ext.pair(5, 0, faithful=True), ValueError),
        (lambda: _ext.pair(5, 6, faithful=True), ValueError),
        (lambda: _ext.pair(-1, 1, faithful=True), TypeError),
        (lambda: _ext.pair(5.0, 1, faithful=True), TypeError),  # type: ignore[arg-type]
        (lambda: _ext.rule_slice(2**60, 0, 1, faithful=True), ValueError),
        (lambda: _ext.rule_slice(10, 5, 11, faithful=True), ValueError),
        (lambda: _ext.rule_slice(10, 0, 1, faithful="yes"), TypeError),  # type: ignore[arg-type]
    ],
)
def test_bad_input_is_refused_as_on_the_fast_path(call: Callable[[], Any], error: type[Exception]) -> None:
    with pytest.raises(error):
        call()


def test_empty_faithful_slice() -> None:
    x, w = _ext.rule_slice(1001, 7, 7, faithful=True)
    assert x.shape == w.shape == (0,)


def test_largest_order_has_an_exact_centre() -> None:
    n = 2**64 - 1
    theta, x, w = _ext.pair(n, 2**63, faithful=True)
    assert (theta, x) == (1.5707963267948966, 0.0)
    assert 0 < w < 1e-18
