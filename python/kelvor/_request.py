"""A request for a rule, parsed and checked once: the family, its parameters, the order, the
map onto the integration domain and the path.

Every entry point (``rule``, ``pair``, ``integrate``, ``barycentric_weights``, ``kelvor.dask``
and the command line) turns its arguments into a :class:`Request` here, so each check is
written, and each error worded, in one place. What a family is (its name, parameters and
their ranges, least order, domain, fixed ends, paths) comes from the native registry,
``_ext.families()``: nothing here decides anything by a family's name.
"""

from __future__ import annotations

import math
import numbers
import operator
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any, NamedTuple

import numpy as np
import numpy.typing as npt

from kelvor import _ext

FloatArray = npt.NDArray[np.float64]

# ---------------------------------------------------------------------------------------
# The registry


@dataclass(frozen=True)
class Parameter:
    """A parameter of a family, such as Jacobi's α: its range and its default (None: required)."""

    name: str
    lower: float
    lower_open: bool
    upper: float
    upper_open: bool
    default: float | None

    def range_text(self) -> str:
        """'(-1, inf)' or '[0, 1]': the range as an interval."""
        return f"{'(' if self.lower_open else '['}{self.lower!r}, {self.upper!r}{')' if self.upper_open else ']'}"

    def contains(self, value: float) -> bool:
        above = value > self.lower if self.lower_open else value >= self.lower
        below = value < self.upper if self.upper_open else value <= self.upper
        return above and below


@dataclass(frozen=True)
class Family:
    """One row of the registry: what the rest of the package needs to know of a family."""

    name: str  # the kind= string
    title: str  # for messages: "Gauss–Lobatto"
    aliases: tuple[str, ...]
    parameters: tuple[Parameter, ...]
    min_order: int
    min_order_reason: str  # "both ends"; "" when min_order is 1
    order_limited: bool  # a largest order of its own: _ext.largest_order(name, parameters)
    mirrored: bool
    domain: str  # "interval", "half-line" or "real-line"
    fixed_lower: bool  # x = −1 (on the interval) is a node
    fixed_upper: bool  # x = +1 is a node
    formula_path: bool  # faithful=False exists
    weight: str  # the weight function, "1" or "(1 − x)^α (1 + x)^β"
    log_weights: bool = False  # weights="log" (ln w) exists
    scaled_weight: str = ""  # the scaled form, "w·e^(x²)"; "" when weights="scaled" does not exist

    @staticmethod
    def of_row(row: Mapping[str, Any]) -> Family:
        return Family(
            name=row["name"],
            title=row["title"],
            aliases=tuple(row["aliases"]),
            parameters=tuple(Parameter(**parameter) for parameter in row["parameters"]),
            min_order=row["min_order"],
            min_order_reason=row["min_order_reason"],
            order_limited=row["order_limited"],
            mirrored=row["mirrored"],
            domain=row["domain"],
            fixed_lower=row["fixed_lower"],
            fixed_upper=row["fixed_upper"],
            formula_path=row["formula_path"],
            weight=row["weight"],
            log_weights=row["log_weights"],
            scaled_weight=row["scaled_weight"],
        )

    @property
    def finite(self) -> bool:
        """Whether the rule lives on a finite interval (mapped from [−1, 1] onto [a, b])."""
        return self.domain == "interval"


FAMILIES: tuple[Family, ...] = tuple(Family.of_row(row) for row in _ext.families())
# The kind= names in the registry's order, and every name or alias with its family.
KINDS: tuple[str, ...] = tuple(family.name for family in FAMILIES)
BY_NAME: dict[str, Family] = {name: family for family in FAMILIES for name in (family.name, *family.aliases)}


class NoFormulaPath(ValueError):
    """faithful=False asked of a family that has only its correctly rounded rule."""


# ---------------------------------------------------------------------------------------
# Single arguments


def integer_of(value: object, name: str) -> int:
    """*value* as an int: anything with ``__index__`` (int, numpy.int64, a 0-d integer array),
    as its ``SupportsIndex`` annotation says, but not a bool (nor numpy.bool_)."""
    if type(value) is int:
        return value
    if not isinstance(value, (bool, np.bool_)):
        try:
            return operator.index(value)  # type: ignore[arg-type]
        except TypeError:
            pass
    raise TypeError(f"{name} must be an integer, got {value!r} of type {type(value).__name__}")


def order_of(n: object, name: str = "n") -> int:
    """Check that *n* is an integer ≥ 1 (bool and float refused) and return it as int."""
    value = integer_of(n, name)
    if value < 1:
        raise ValueError(f"{name} must be at least 1, got {name}={value}")
    return value


def power_of_two_less_one(value: int) -> str:
    """2**60 - 1 rather than 1152921504606846975 in messages."""
    bits = (value + 1).bit_length() - 1
    return f"2**{bits} - 1" if value + 1 == 1 << bits else str(value)


def order_up_to(n: object, largest: int, what: str) -> int:
    """An integer order from 1 to *largest*, the largest *what* ("rule", "order")."""
    order = order_of(n)
    if order > largest:
        raise ValueError(f"order n={order} exceeds the largest {what}, {power_of_two_less_one(largest)}")
    return order


def rule_order_of(n: object) -> int:
    """The order of a whole rule: an integer from 1 to the largest rule length."""
    return order_up_to(n, _ext.MAX_RULE_LENGTH, "rule")


def pair_order_of(n: object) -> int:
    """The order of a single pair: an integer from 1 to the largest order."""
    return order_up_to(n, _ext.MAX_ORDER, "order")


def faithful_of(faithful: object) -> bool:
    """The ``faithful`` keyword: True or False (numpy.bool_ too); anything else is refused."""
    if isinstance(faithful, (bool, np.bool_)):
        return bool(faithful)
    raise TypeError(f"faithful must be True or False, got {faithful!r}")


def real_of(value: object, what: str, name: str) -> float:
    """A finite real number (not a bool), as float; *what* names it in messages ("bound a")."""
    if type(value) is not float and (isinstance(value, bool) or not isinstance(value, numbers.Real)):
        raise TypeError(f"{what} must be a real number, got {value!r} of type {type(value).__name__}")
    try:
        number = float(value)
    except OverflowError:  # an int or Fraction beyond the largest double
        raise ValueError(f"{what} must be finite, got {name}={value!r}, beyond the largest double") from None
    return number


def bound_of(value: object, name: str) -> float:
    """Check that an interval bound is a finite real number and return it as float."""
    bound = real_of(value, f"bound {name}", name)
    if not math.isfinite(bound):
        raise ValueError(
            f"bound {name} must be finite, got {name}={bound!r}; Gauss–Legendre rules need a finite "
            "interval (map an infinite one to a finite one first, e.g. t = x / (1 + |x|))"
        )
    return bound


def family_of(kind: object, faithful: bool) -> Family:
    """The ``kind`` keyword: a family's name (or alias) in the registry, with the path asked for."""
    if not isinstance(kind, str):
        raise TypeError(f"kind must be a string, one of {', '.join(map(repr, KINDS))}; got {kind!r}")
    family = BY_NAME.get(kind)
    if family is None:
        raise ValueError(f"kind must be one of {', '.join(map(repr, KINDS))}, got {kind!r}")
    if not faithful and not family.formula_path:
        with_formula = ", ".join(f"kind={f.name!r}" for f in FAMILIES if f.formula_path)
        raise NoFormulaPath(
            f"kind={kind!r} has only its correctly rounded rule; faithful=False (the formula path) "
            f"exists for {with_formula} only"
        )
    return family


def family_order_of(order: int, family: Family, parameters: tuple[float, ...] = ()) -> int:
    """An order checked against its family's least one (a Gauss–Lobatto rule has both ends,
    n ≥ 2) and, where the family has one, its largest with these parameters."""
    if order < family.min_order:
        raise ValueError(
            f"a {family.title} rule has at least {family.min_order} points ({family.min_order_reason}), "
            f"got n={order}"
        )
    if family.order_limited:  # the binding words the message, from the registry's row
        _ext.check_order(family.name, order, parameters)
    return order


def parameters_of(family: Family, given: Mapping[str, object]) -> tuple[float, ...]:
    """The family's parameters in the registry's order, from keywords such as ``alpha=``:
    each a finite real number within its range, a missing one its default."""
    if not given and not family.parameters:  # every family today: nothing to check
        return ()
    known = {parameter.name for parameter in family.parameters}
    unknown = [name for name in given if name not in known]
    if unknown:
        has = (
            f"its parameters are {', '.join(repr(p.name) for p in family.parameters)}"
            if family.parameters
            else "it has none"
        )
        raise TypeError(f"kind={family.name!r} has no parameter {unknown[0]!r} ({has})")
    values = []
    for parameter in family.parameters:
        if parameter.name not in given:
            if parameter.default is None:
                raise TypeError(
                    f"kind={family.name!r} needs {parameter.name}=, a number in {parameter.range_text()}"
                )
            values.append(parameter.default)
            continue
        value = real_of(given[parameter.name], parameter.name, parameter.name)
        if math.isnan(value) or not parameter.contains(value):
            raise ValueError(
                f"{parameter.name} must lie in {parameter.range_text()} for kind={family.name!r}, "
                f"got {parameter.name}={value!r}"
            )
        values.append(value)
    return tuple(values)


# The forms of the weights: w itself, ln w, or w times the reciprocal of the weight function's
# exponential factor (w·e^(x²) for e^(−x²)), which stay meaningful where w underflows.
WEIGHT_FORMS = ("plain", "log", "scaled")


def weights_of(family: Family, weights: object, log_weights: object = False) -> str:
    """The ``weights=`` keyword (``"plain"``, ``"log"`` or ``"scaled"``), with
    ``log_weights=True`` as another spelling of ``weights="log"``; a form the family has not
    is refused, naming the families that have it."""
    if not isinstance(weights, str):
        raise TypeError(f"weights must be one of {', '.join(map(repr, WEIGHT_FORMS))}, got {weights!r}")
    if weights not in WEIGHT_FORMS:
        raise ValueError(f"weights must be one of {', '.join(map(repr, WEIGHT_FORMS))}, got {weights!r}")
    if not isinstance(log_weights, (bool, np.bool_)):
        raise TypeError(f"log_weights must be True or False, got {log_weights!r}")
    if log_weights:
        if weights not in ("plain", "log"):
            raise ValueError(f"log_weights=True asks for weights='log', but weights={weights!r} was given")
        weights = "log"
    has = {"plain": True, "log": family.log_weights, "scaled": bool(family.scaled_weight)}
    if not has[weights]:
        owners = ", ".join(
            repr(f.name) for f in FAMILIES if (f.log_weights if weights == "log" else f.scaled_weight)
        )
        forms = " or ".join(form for form in WEIGHT_FORMS if has[form])
        raise ValueError(
            f"kind={family.name!r} has no weights={weights!r} form (its weights are {forms} only); "
            f"weights={weights!r} exists for kind={owners}"
        )
    return weights


# ---------------------------------------------------------------------------------------
# The map onto the integration domain


class AffineMap(NamedTuple):
    """The interval from *a* to *b* (finite, checked) onto which rules are mapped.

    t = mid + half·x maps [−1, 1] onto it and the weights scale by ``sign·half`` (raised to
    the power the family's weight function asks for); the extension does the arithmetic
    (``_ext.affine_map``, ``_ext.mapped_rule``): ``mid`` and ``half`` are each rounded once,
    ``mid`` does not overflow even when a + b does, the mapped nodes stay within the interval
    and the fixed nodes of the end-point rules are exactly its ends. An interval whose width
    b − a overflows is refused (its weights could not be represented), and so is one so
    narrow that half its width is subnormal (below 2**-1022), where halving and the weights
    lose bits. [−1, 1] maps to itself: its nodes and weights keep every bit.
    """

    a: float
    b: float

    @staticmethod
    def onto(a: float, b: float) -> AffineMap:
        _ext.affine_map(a, b)  # refuses an interval too wide or too narrow, saying which
        return AffineMap(a, b)


class LocationScale(NamedTuple):
    """t = loc + scale·x: the map of a rule on the half-line [0, ∞) or on the real line onto
    [loc, ∞) or the real line, stretched by *scale* > 0 (finite, checked)."""

    loc: float
    scale: float

    @staticmethod
    def of(loc: object, scale: object) -> LocationScale:
        location = real_of(loc, "loc", "loc")
        stretch = real_of(scale, "scale", "scale")
        if not math.isfinite(location):
            raise ValueError(f"loc must be finite, got loc={location!r}")
        if not (math.isfinite(stretch) and stretch > 0.0):
            raise ValueError(f"scale must be a finite number above 0, got scale={stretch!r}")
        return LocationScale(location, stretch)


Map = AffineMap | LocationScale


# Where single pairs live: [−1, 1], or the half-line or the real line unmoved and unstretched.
STANDARD_INTERVAL = AffineMap(-1.0, 1.0)
STANDARD_PLACE = LocationScale(0.0, 1.0)


def interval_of(a: object, b: object, names: tuple[str, str]) -> AffineMap:
    """The interval from a to b, each bound a finite real number (*names* name them in messages)."""
    return AffineMap.onto(bound_of(a, names[0]), bound_of(b, names[1]))


# The keywords that place a rule on the half-line or the real line; intervals take a and b.
MAP_KEYWORDS = ("loc", "scale")


def map_of(family: Family, a: object, b: object, given: Mapping[str, object], names: tuple[str, str]) -> Map:
    """The map the family's domain takes: the interval from a to b for a finite one, loc and
    scale (default 0 and 1) for the half-line and the real line; the other form is refused."""
    placing = {name: given[name] for name in MAP_KEYWORDS if name in given}
    if family.finite:
        if placing:
            name = next(iter(placing))
            raise TypeError(
                f"kind={family.name!r} lives on a finite interval, given by a and b; {name}= is "
                "for rules on the half-line or the real line"
            )
        return interval_of(a, b, names)
    if (a, b) != (-1.0, 1.0):
        raise TypeError(
            f"kind={family.name!r} lives on the {family.domain.replace('real-line', 'real line')}: place it with loc= and scale=, "
            "not an interval a, b"
        )
    return LocationScale.of(placing.get("loc", 0.0), placing.get("scale", 1.0))


# ---------------------------------------------------------------------------------------
# The request


class Request(NamedTuple):
    """A rule asked for: family, its parameters (registry order), order n, the map onto the
    domain and the path (faithful: correctly rounded; otherwise the formula path). A named
    tuple rather than a frozen dataclass: it is made on every call, and costs a third as
    much to make."""

    family: Family
    parameters: tuple[float, ...]
    n: int
    map: Map
    faithful: bool
    weights: str = "plain"  # "plain", "log" (ln w) or "scaled" (weights_of)

    @property
    def kind(self) -> str:
        return self.family.name

    @property
    def interval(self) -> AffineMap:
        """The interval of a finite family's rule (every family today has one)."""
        assert isinstance(self.map, AffineMap)
        return self.map

    @staticmethod
    def of(
        n: object,
        a: object = -1.0,
        b: object = 1.0,
        *,
        faithful: object = True,
        kind: object = "legendre",
        keywords: Mapping[str, object] | None = None,
        bound_names: tuple[str, str] = ("a", "b"),
        weights: object = "plain",
        log_weights: object = False,
    ) -> Request:
        """The request for the whole n-point rule on the interval from a to b (or at loc/scale),
        each argument checked in the order the entry points have always checked them: the
        order, the place, the path, the family and its parameters, then the order against the
        family's least. *keywords*: the family's parameters and loc/scale, by name."""
        given = keywords or {}
        order = rule_order_of(n)
        known = BY_NAME.get(kind) if isinstance(kind, str) else None
        # The bounds are checked before the path and the family, as they always were, unless
        # the family lives on an infinite domain.
        place: Map | None = None if known is not None and not known.finite else interval_of(a, b, bound_names)
        precise = faithful_of(faithful)
        family = family_of(kind, precise)
        if place is None or (given and any(name in given for name in MAP_KEYWORDS)):
            place = map_of(family, a, b, given, bound_names)
        if given:
            given = {name: value for name, value in given.items() if name not in MAP_KEYWORDS}
        parameters = parameters_of(family, given)
        form = weights_of(family, weights, log_weights)
        return Request(family, parameters, family_order_of(order, family, parameters), place, precise, form)

    @staticmethod
    def at_node(
        n: object,
        *,
        faithful: object = True,
        kind: object = "legendre",
        keywords: Mapping[str, object] | None = None,
        weights: object = "plain",
        log_weights: object = False,
    ) -> Request:
        """The request for single pairs of the n-point rule on its standard domain (n up to the
        largest order, beyond the largest whole rule)."""
        order = pair_order_of(n)
        precise = faithful_of(faithful)
        family = family_of(kind, precise)
        placing = [name for name in MAP_KEYWORDS if keywords and name in keywords]
        if placing:
            raise TypeError(
                f"{placing[0]}= places a whole rule; single pairs are those of the rule on its "
                f"standard domain ({family.domain})"
            )
        parameters = parameters_of(family, keywords or {})
        place = STANDARD_INTERVAL if family.finite else STANDARD_PLACE
        form = weights_of(family, weights, log_weights)
        return Request(family, parameters, family_order_of(order, family, parameters), place, precise, form)

    def slice(
        self, start: int, stop: int, out: tuple[FloatArray, FloatArray] | None = None
    ) -> tuple[FloatArray, FloatArray]:
        """Positions [start, stop) of the rule asked for (into *out* when given)."""
        return rule_slice(
            self.n,
            start,
            stop,
            self.map,
            faithful=self.faithful,
            kind=self.kind,
            out=out,
            parameters=self.parameters,
            weights=self.weights,
        )


def rule_slice(
    n: int,
    start: int,
    stop: int,
    place: Map,
    *,
    faithful: bool = True,
    kind: str = "legendre",
    out: tuple[FloatArray, FloatArray] | None = None,
    parameters: tuple[float, ...] = (),
    weights: str = "plain",
) -> tuple[FloatArray, FloatArray]:
    """Positions [start, stop) of the rule mapped by *place*: the same bits as the whole rule's
    (into *out* when given, checked as ``_ext.rule_slice`` checks it), the weights in the form
    *weights*. The arguments are those of a Request, checked already."""
    if isinstance(place, LocationScale):
        mapped = _ext.placed_rule(
            n, start, stop, faithful, kind, place.loc, place.scale, out, parameters, weights
        )
    elif weights != "plain":
        mapped = _ext.mapped_rule(n, start, stop, faithful, kind, place.a, place.b, out, parameters, weights)
    elif parameters:
        mapped = _ext.mapped_rule(n, start, stop, faithful, kind, place.a, place.b, out, parameters)
    else:  # an argument fewer to convert: a small rule takes about as long to compute
        mapped = _ext.mapped_rule(n, start, stop, faithful, kind, place.a, place.b, out)
    if mapped is None:
        raise ValueError(f"no rule slice [{start}, {stop}) of n={n}, kind={kind!r}, faithful={faithful!r}")
    return mapped
