"""A request is parsed once, from the registry's rows: a family's parameters are keywords
checked against their ranges, and the map follows the family's domain (an interval a, b, or
loc and scale on the half-line and the real line). The rows of today have no parameters and
live on intervals, so rows of the shapes the coming families have are added here for the
parsing alone; the entry points are checked with the rows that exist."""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import Any

import numpy as np
import pytest

import kelvor
import kelvor.dask
from kelvor import _request
from kelvor._request import AffineMap, Family, LocationScale, Parameter, Request


def row(name: str, domain: str, *parameters: Parameter) -> Family:
    return Family(
        name=name,
        title=f"Gauss–{name}",
        aliases=(),
        parameters=parameters,
        min_order=1,
        min_order_reason="",
        order_limited=False,
        mirrored=False,
        domain=domain,
        fixed_lower=False,
        fixed_upper=False,
        formula_path=False,
        weight="w",
    )


ABOVE_MINUS_ONE = {"lower": -1.0, "lower_open": True, "upper": math.inf, "upper_open": True}
TWO_PARAMETERS = row(
    "two-parameters",
    "interval",
    Parameter("alpha", default=None, **ABOVE_MINUS_ONE),  # type: ignore[arg-type]
    Parameter("beta", default=None, **ABOVE_MINUS_ONE),  # type: ignore[arg-type]
)
HALF_LINE = row("half-line", "half-line", Parameter("alpha", default=0.0, **ABOVE_MINUS_ONE))  # type: ignore[arg-type]
REAL_LINE = row("real-line", "real-line")


@pytest.fixture
def coming_rows(monkeypatch: pytest.MonkeyPatch) -> None:
    for family in (TWO_PARAMETERS, HALF_LINE, REAL_LINE):
        monkeypatch.setitem(_request.BY_NAME, family.name, family)


@pytest.mark.usefixtures("coming_rows")
@pytest.mark.parametrize(
    ("kind", "a", "b", "keywords", "parameters", "place"),
    [
        ("two-parameters", 0, 2.0, {"alpha": 0.5, "beta": -0.5}, (0.5, -0.5), AffineMap(0.0, 2.0)),
        (
            "two-parameters",
            -1.0,
            1.0,
            {"beta": 3, "alpha": np.float32(0.25)},
            (0.25, 3.0),
            AffineMap(-1.0, 1.0),
        ),
        ("half-line", -1.0, 1.0, {}, (0.0,), LocationScale(0.0, 1.0)),
        ("half-line", -1.0, 1.0, {"alpha": 2.5, "loc": 3, "scale": 0.5}, (2.5,), LocationScale(3.0, 0.5)),
        ("real-line", -1.0, 1.0, {"loc": -1e300, "scale": 1e-300}, (), LocationScale(-1e300, 1e-300)),
        ("lobatto", 2.0, 0.0, {}, (), AffineMap(2.0, 0.0)),  # a row of the registry
    ],
)
def test_parameters_and_the_map_follow_the_row(
    kind: str, a: float, b: float, keywords: dict[str, Any], parameters: tuple[float, ...], place: object
) -> None:
    request = Request.of(7, a, b, kind=kind, keywords=keywords)
    assert (request.kind, request.n, request.parameters, request.map) == (kind, 7, parameters, place)
    assert all(type(value) is float for value in request.parameters)
    single = Request.at_node(
        2**64 - 1, kind=kind, keywords={k: v for k, v in keywords.items() if k not in ("loc", "scale")}
    )
    assert single.parameters == parameters


@pytest.mark.usefixtures("coming_rows")
@pytest.mark.parametrize(
    ("kind", "a", "b", "keywords", "error", "words"),
    [
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": 0.5},
            TypeError,
            r"kind='two-parameters' needs beta=, a number in \(-1.0, inf\)",
        ),
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": -1, "beta": 0},
            ValueError,
            r"alpha must lie in \(-1.0, inf\) for kind='two-parameters', got alpha=-1.0",
        ),
        ("two-parameters", 0.0, 1.0, {"alpha": math.nan, "beta": 0}, ValueError, "alpha must lie in"),
        ("two-parameters", 0.0, 1.0, {"alpha": 0, "beta": math.inf}, ValueError, "beta must lie in"),
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": "1", "beta": 0},
            TypeError,
            "alpha must be a real number, got '1' of type str",
        ),
        ("two-parameters", 0.0, 1.0, {"alpha": True, "beta": 0}, TypeError, "alpha must be a real number"),
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": 0, "beta": 10**400},
            ValueError,
            "beta must be finite, got beta=1000",
        ),
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": 0, "beta": 0, "gamma": 1},
            TypeError,
            r"no parameter 'gamma' \(its parameters are 'alpha', 'beta'\)",
        ),
        (
            "two-parameters",
            0.0,
            1.0,
            {"alpha": 0, "beta": 0, "loc": 1.0},
            TypeError,
            "lives on a finite interval, given by a and b; loc=",
        ),
        ("two-parameters", 0.0, math.inf, {"alpha": 0, "beta": 0}, ValueError, "bound b must be finite"),
        (
            "half-line",
            0.0,
            5.0,
            {},
            TypeError,
            "lives on the half-line: place it with loc= and scale=, not an interval",
        ),
        (
            "half-line",
            -1.0,
            1.0,
            {"scale": 0.0},
            ValueError,
            "scale must be a finite number above 0, got scale=0.0",
        ),
        ("half-line", -1.0, 1.0, {"scale": -2}, ValueError, "scale must be a finite number above 0"),
        ("half-line", -1.0, 1.0, {"scale": math.inf}, ValueError, "scale must be a finite number above 0"),
        ("real-line", -1.0, 1.0, {"loc": math.nan}, ValueError, "loc must be finite, got loc=nan"),
        ("real-line", -1.0, 1.0, {"loc": None}, TypeError, "loc must be a real number"),
        (
            "real-line",
            -1.0,
            1.0,
            {"alpha": 1.0},
            TypeError,
            r"kind='real-line' has no parameter 'alpha' \(it has none\)",
        ),
        (
            "legendre",
            -1.0,
            1.0,
            {"alpha": 1.0},
            TypeError,
            r"kind='legendre' has no parameter 'alpha' \(it has none\)",
        ),
        ("legendre", -1.0, 1.0, {"scale": 2.0}, TypeError, "kind='legendre' lives on a finite interval"),
    ],
)
def test_bad_parameters_and_maps_are_refused_saying_what_is_wrong(
    kind: str, a: float, b: float, keywords: dict[str, Any], error: type[Exception], words: str
) -> None:
    with pytest.raises(error, match=words):
        Request.of(5, a, b, kind=kind, keywords=keywords)


def test_every_entry_point_parses_the_same_request() -> None:
    """Keywords the rows do not have are refused alike by rule, pair, integrate and Dask, and
    the order is checked against the family's least order by each of them."""
    calls: list[Callable[..., object]] = [
        lambda **k: kelvor.rule(4, **k),
        lambda **k: kelvor.pair(4, 1, **k),
        lambda **k: kelvor.integrate(np.cos, 0.0, 1.0, 4, **k),
        lambda **k: kelvor.dask.rule(4, **k),
        lambda **k: kelvor.dask.integral_graph(np.cos, 0.0, 1.0, 4, **k),
    ]
    for call in calls:
        with pytest.raises(TypeError, match=r"^kind='lobatto' has no parameter 'alpha' \(it has none\)$"):
            call(kind="lobatto", alpha=0.5)
        with pytest.raises(
            TypeError, match=r"kind='radau-left' lives on a finite interval|loc= places a whole rule"
        ):
            call(kind="radau-left", loc=0.0)
    lowest: list[Callable[[], object]] = [
        lambda: kelvor.rule(1, kind="lobatto"),
        lambda: kelvor.pair(1, 1, kind="lobatto"),
        lambda: kelvor.integrate(np.cos, 0.0, 1.0, 1, kind="lobatto"),
        lambda: kelvor.barycentric_weights(1, kind="lobatto"),
        lambda: kelvor.dask.rule(1, kind="lobatto"),
        lambda: kelvor.dask.integral_graph(np.cos, 0.0, 1.0, 1, kind="lobatto"),
    ]
    for refused in lowest:
        with pytest.raises(
            ValueError, match=r"^a Gauss–Lobatto rule has at least 2 points \(both ends\), got n=1$"
        ):
            refused()


def test_the_command_line_offers_the_rows_parameters_and_places(
    monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    """An option per parameter of any row and --loc/--scale once a row lives on an infinite
    domain; a value reaches the request only when given, and is refused in the request's words
    for a family without it."""
    from kelvor import cli

    families = (*_request.FAMILIES, TWO_PARAMETERS, HALF_LINE)
    monkeypatch.setattr(cli, "FAMILIES", families)
    monkeypatch.setattr(cli, "KINDS", tuple(f.name for f in families))
    for family in families:
        monkeypatch.setitem(_request.BY_NAME, family.name, family)
    parser = cli.build_parser()
    args = parser.parse_args(["rule", "5", "--kind", "half-line", "--alpha", "0x1p-1", "--scale", "2"])
    assert cli.keywords_of(args) == {"alpha": 0.5, "scale": 2.0}
    request = Request.of(5, kind="half-line", keywords=cli.keywords_of(args))
    assert (request.parameters, request.map) == ((0.5,), LocationScale(0.0, 2.0))
    assert cli.keywords_of(parser.parse_args(["rule", "5"])) == {}
    assert cli.main(["rule", "5", "--alpha", "1"]) == 2
    assert (
        capsys.readouterr().err == "kelvor rule: error: --kind legendre has no option --alpha (it has none)\n"
    )


@pytest.mark.parametrize(
    ("argv", "message"),
    [
        (["--kind", "jacobi", "--alpha", "1"], "--kind jacobi needs --beta, a number in (-1.0, 10000.0]"),
        (
            ["--kind", "jacobi", "--alpha", "-2", "--beta", "0"],
            "--alpha must lie in (-1.0, 10000.0] for --kind jacobi, got --alpha -2.0",
        ),
        (
            ["--kind", "laguerre", "--scale", "-1"],
            "--scale must be a finite number above 0, got --scale -1.0",
        ),
        (
            ["--kind", "hermite", "--interval", "0", "1"],
            "--kind hermite lives on the real line: place it with --loc and --scale, not --interval A B",
        ),
        (
            ["--loc", "1"],
            "--kind legendre lives on a finite interval, given by --interval A B; --loc is for rules "
            "on the half-line or the real line",
        ),
        (
            ["--weights", "log"],
            "--kind legendre has no --weights log form (its weights are plain only); --weights log "
            "exists for --kind jacobi, gegenbauer, chebyshev-t, chebyshev-u, chebyshev-v, chebyshev-w, "
            "hermite, hermite-prob, laguerre",
        ),
    ],
)
def test_the_command_line_words_a_refused_request_in_its_own_options(
    argv: list[str], message: str, capsys: pytest.CaptureFixture[str]
) -> None:
    from kelvor import cli

    assert cli.main(["rule", "5", *argv]) == 2
    assert capsys.readouterr().err == f"kelvor rule: error: {message}\n"
