"""The Gauss–Lobatto and Gauss–Radau rules in the package: kelvor.lobatto, kelvor.radau and
kind= of rule, pair, integrate, barycentric_weights and kelvor.dask, against the native rule
(kelvor._ext, held against mpmath in test_endpoint.py)."""

from __future__ import annotations

import math
from collections.abc import Callable

import numpy as np
import pytest
from dask.base import compute

import kelvor
from kelvor import _ext

END_KINDS = ("lobatto", "radau-left", "radau-right")


@pytest.mark.parametrize("kind", END_KINDS)
def test_rule_maps_the_native_rule_onto_the_interval(kind: str) -> None:
    x0, w0 = _ext.rule_slice(9, 0, 9, faithful=True, kind=kind)
    x, w = kelvor.rule(9, kind=kind)  # type: ignore[arg-type]
    assert np.array_equal(x, x0) and np.array_equal(w, w0)
    x, w = kelvor.rule(9, 2.0, 6.0, kind=kind)  # type: ignore[arg-type]
    assert np.array_equal(x, np.clip(4.0 + 2.0 * x0, 2.0, 6.0)) and np.array_equal(w, 2.0 * w0)
    assert (x[0] == 2.0) == (kind != "radau-right") and (x[-1] == 6.0) == (kind != "radau-left")


def test_lobatto_and_radau_are_their_kinds() -> None:
    assert all(
        np.array_equal(p, q)
        for p, q in zip(kelvor.lobatto(7, 0.0, 3.0), kelvor.rule(7, 0.0, 3.0, kind="lobatto"))
    )
    for fixed, kind in (("left", "radau-left"), ("right", "radau-right")):
        got = kelvor.radau(6, -2.0, 1.0, fixed=fixed)  # type: ignore[arg-type]
        assert all(np.array_equal(p, q) for p, q in zip(got, kelvor.rule(6, -2.0, 1.0, kind=kind)))  # type: ignore[arg-type]
    assert kelvor.pair(6, 1, kind="radau-right") == kelvor.Node(
        *_ext.pair(6, 1, faithful=True, kind="radau-right")
    )


@pytest.mark.parametrize(
    ("kind", "degree"),
    [
        ("lobatto", lambda n: 2 * n - 3),
        ("radau-left", lambda n: 2 * n - 2),
        ("radau-right", lambda n: 2 * n - 2),
    ],
)
def test_integrate_is_exact_to_the_rules_degree_in_any_chunking(
    kind: str, degree: Callable[[int], int]
) -> None:
    n = 6
    d = degree(n)
    exact = (3.0 ** (d + 1) - 1.0) / (d + 1)  # ∫_1^3 x^d dx
    for chunk in (None, 1, 4):
        got = kelvor.integrate(lambda x: x**d, 1.0, 3.0, n, kind=kind, chunk=chunk)  # type: ignore[arg-type]
        assert abs(got - exact) <= 1e-13 * exact
    assert (
        abs(
            kelvor.integrate(lambda x: x ** (d + 1), 1.0, 3.0, n, kind=kind)  # type: ignore[arg-type]
            - (3.0 ** (d + 2) - 1.0) / (d + 2)
        )
        > 1e-6
    )


# Parameters for the families that require them.
REQUIRED_PARAMETERS: dict[str, dict[str, float]] = {
    "jacobi": {"alpha": 0.25, "beta": 1.5},
    "gegenbauer": {"alpha": 2.0},
}


@pytest.mark.parametrize("kind", [f.name for f in kelvor._request.FAMILIES if f.finite])
@pytest.mark.parametrize("n", [2, 5, 12, 31])
def test_barycentric_weights_reproduce_polynomials_below_n(kind: str, n: int) -> None:
    parameters = REQUIRED_PARAMETERS.get(kind, {})
    x, _ = kelvor.rule(n, kind=kind, **parameters)  # type: ignore[arg-type]
    v = kelvor.barycentric_weights(n, kind=kind, **parameters)  # type: ignore[arg-type]
    assert max(abs(v)) == 1.0 and np.all(np.sign(v[:-1]) == -np.sign(v[1:]))
    y = np.polynomial.chebyshev.chebval(x, np.arange(1.0, n + 1.0))  # degree n − 1
    for t in (-0.93, 0.1, 0.77):
        p = np.sum(v * y / (t - x)) / np.sum(v / (t - x))
        assert math.isclose(
            p, np.polynomial.chebyshev.chebval(t, np.arange(1.0, n + 1.0)), rel_tol=1e-12, abs_tol=1e-12
        )


def test_dask_rule_and_integral_take_the_kind() -> None:
    dask = pytest.importorskip("dask")
    import kelvor.dask

    x, w = kelvor.dask.rule(11, 0.0, 1.0, chunks=4, kind="radau-left")
    xs, ws = dask.compute(x, w, scheduler="sync")
    x0, w0 = kelvor.radau(11, 0.0, 1.0)
    assert np.array_equal(xs, x0) and np.array_equal(ws, w0)
    with dask.config.set(scheduler="sync"):
        got = kelvor.dask.integrate(np.exp, 0.0, 1.0, 23, chunks=5, kind="lobatto")
    assert got == kelvor.integrate(np.exp, 0.0, 1.0, 23, chunk=5, kind="lobatto")


@pytest.mark.parametrize(
    ("call", "error", "words"),
    [
        (lambda: kelvor.rule(1, kind="lobatto"), ValueError, "at least 2 points"),
        (lambda: kelvor.lobatto(1), ValueError, "at least 2 points"),
        (lambda: kelvor.rule(4, kind="gauss"), ValueError, "kind must be one of"),  # type: ignore[arg-type]
        (lambda: kelvor.rule(4, kind=None), TypeError, "kind must be a string"),  # type: ignore[arg-type]
        (lambda: kelvor.rule(4, kind="lobatto", faithful=False), ValueError, "correctly rounded"),
        (lambda: kelvor.pair(4, 5, kind="radau-left"), ValueError, "1 <= k <= n"),
        (lambda: kelvor.integrate(np.sin, 0.0, 1.0, 1, kind="lobatto"), ValueError, "at least 2 points"),
        (lambda: kelvor.barycentric_weights(3, kind="radau"), ValueError, "kind must be one of"),  # type: ignore[arg-type]
        (lambda: kelvor.radau(3, fixed="both"), ValueError, "fixed must be"),  # type: ignore[arg-type]
    ],
)
def test_bad_kinds_and_orders_are_refused_clearly(
    call: Callable[[], object], error: type[Exception], words: str
) -> None:
    with pytest.raises(error, match=words):
        call()


def random_intervals(count: int) -> list[tuple[float, float]]:
    """Bounds of every scale and sign, either order, some sharing an end with the next."""
    rng = np.random.default_rng(2009)
    ends = rng.uniform(-1, 1, size=(count, 2)) * 10.0 ** rng.integers(-5, 6, size=(count, 2))
    return [(float(a), float(b)) for a, b in ends if a != b]


@pytest.mark.parametrize("kind", END_KINDS)
def test_the_fixed_nodes_are_exactly_the_ends_of_every_interval(kind: str) -> None:
    lower, upper = kind != "radau-right", kind != "radau-left"
    for a, b in random_intervals(2009):
        lo, hi = min(a, b), max(a, b)
        n = 5
        for x, _ in (
            kelvor.rule(n, a, b, kind=kind),  # type: ignore[arg-type]
            kelvor.rule(n, a, b, kind=kind, out=(np.empty(n), np.empty(n))),  # type: ignore[arg-type]
        ):
            assert (x[0] == lo) == lower and (x[-1] == hi) == upper, (a, b, x)
            assert (lo <= x).all() and (x <= hi).all()
    a, b = 0.1, 0.3
    x, _ = compute(*kelvor.dask.rule(3000, a, b, kind=kind, chunks=1000), scheduler="sync")  # type: ignore[arg-type, no-untyped-call]
    assert (x[0] == a) == lower and (x[-1] == b) == upper
    assert np.array_equal(x, kelvor.rule(3000, a, b, kind=kind)[0])  # type: ignore[arg-type]


def test_composite_lobatto_panels_share_their_nodes() -> None:
    cuts = np.linspace(0.0, 1.0, 11).tolist()
    panels = [kelvor.lobatto(4, p, q)[0] for p, q in zip(cuts, cuts[1:])]
    assert all(left[-1] == right[0] for left, right in zip(panels, panels[1:]))
    assert kelvor.lobatto(4, 0.1, 0.3)[0][0] == 0.1
