"""Hostile arguments for every entry point of _kelvor and kelvor._ext.

Each argument either converts to the integer it stands for (and the call then
behaves exactly as with that plain int) or is refused with pybind11's TypeError
naming the function, listing its signature and repeating the arguments given.
Whatever happens, the interpreter stays usable.

The integer parameters come in three kinds:
  u64     _kelvor's unsigned 64-bit parameters (pybind11's standard converter);
  i32     roots_legendre_brute's signed 32-bit parameter (same converter);
  strict  kelvor._ext's orders and indices, which honour __index__ only.
pybind11's standard converter falls back to int() in its converting pass, so
_kelvor truncates objects that are numbers but neither floats nor indices (a 0-d
float array, a Fraction); kelvor._ext refuses them.
"""

from __future__ import annotations

import copy
import pickle
import struct
from collections.abc import Callable
from dataclasses import dataclass
from fractions import Fraction
from typing import Any

import numpy as np
import pytest

import _kelvor
from _kelvor import GLPair, QuadPair, roots_legendre, roots_legendre_brute
from kelvor import _ext

REFUSED = object()


class IndexRaises:
    def __index__(self) -> int:
        raise RuntimeError("__index__ failed")


class IndexHuge:
    def __index__(self) -> int:
        return 2**70


class IndexThree:
    def __index__(self) -> int:
        return 3


@dataclass(frozen=True)
class Hostile:
    label: str
    value: Any
    u64: Any  # the int it converts to, or REFUSED
    i32: Any
    strict: Any


HOSTILE = [
    Hostile("float", 2.5, REFUSED, REFUSED, REFUSED),
    Hostile("integral float", 3.0, REFUSED, REFUSED, REFUSED),
    Hostile("str", "3", REFUSED, REFUSED, REFUSED),
    Hostile("bytes", b"3", REFUSED, REFUSED, REFUSED),
    Hostile("None", None, REFUSED, REFUSED, REFUSED),
    Hostile("complex", 3 + 0j, REFUSED, REFUSED, REFUSED),
    Hostile("negative", -1, REFUSED, -1, REFUSED),
    Hostile("2**31", 2**31, 2**31, REFUSED, 2**31),
    Hostile("2**64 - 1", 2**64 - 1, 2**64 - 1, REFUSED, 2**64 - 1),
    Hostile("2**64", 2**64, REFUSED, REFUSED, REFUSED),
    Hostile("-2**63", -(2**63), REFUSED, REFUSED, REFUSED),
    Hostile("numpy int8", np.int8(3), 3, 3, 3),
    Hostile("numpy int64", np.int64(3), 3, 3, 3),
    Hostile("numpy uint64 max", np.uint64(2**64 - 1), 2**64 - 1, REFUSED, 2**64 - 1),
    Hostile("numpy float64", np.float64(3.0), REFUSED, REFUSED, REFUSED),
    Hostile("0-d int array", np.array(3), 3, 3, 3),
    Hostile("0-d float array", np.array(2.5), 2, 2, REFUSED),
    Hostile("1-d array", np.array([3]), REFUSED, REFUSED, REFUSED),
    Hostile("Fraction", Fraction(5, 2), 2, 2, REFUSED),
    Hostile("__index__ raises", IndexRaises(), REFUSED, REFUSED, REFUSED),
    Hostile("__index__ huge", IndexHuge(), REFUSED, REFUSED, REFUSED),
    Hostile("__index__ 3", IndexThree(), 3, 3, 3),
    Hostile("bool", True, 1, 1, 1),
]


@dataclass(frozen=True)
class Slot:
    """One integer parameter of one entry point, the others held at valid values."""

    label: str
    name: str  # as pybind11 names the function in its messages
    kind: str
    args: Callable[[Any], tuple[Any, ...]]
    call: Callable[..., Any]
    largest: int = 2**64  # accepted values in (largest, 2**60) would allocate too much


SLOTS = [
    Slot("GLPair n", "GLPair", "u64", lambda v: (v, 1), GLPair),
    Slot("GLPair k", "GLPair", "u64", lambda v: (5, v), GLPair),
    Slot("roots_legendre n", "roots_legendre", "u64", lambda v: (v,), roots_legendre, largest=10**6),
    Slot(
        "roots_legendre_brute n",
        "roots_legendre_brute",
        "i32",
        lambda v: (v,),
        roots_legendre_brute,
        largest=10**4,
    ),
    Slot("pair n", "pair", "strict", lambda v: (v, 1), _ext.pair),
    Slot("pair k", "pair", "strict", lambda v: (5, v), _ext.pair),
    Slot("rule_slice n", "rule_slice", "strict", lambda v: (v, 0, 1), _ext.rule_slice),
    Slot("rule_slice start", "rule_slice", "strict", lambda v: (5, v, 5), _ext.rule_slice),
    Slot("rule_slice stop", "rule_slice", "strict", lambda v: (5, 0, v), _ext.rule_slice),
    Slot(
        "legendre_rule n", "legendre_rule", "strict", lambda v: (v, False), _ext.legendre_rule, largest=10**6
    ),
    Slot(
        "mapped_rule n",
        "mapped_rule",
        "strict",
        lambda v: (v, 0, 1, True, "legendre", 0.0, 1.0, None),
        _ext.mapped_rule,
    ),
    Slot(
        "mapped_rule stop",
        "mapped_rule",
        "strict",
        lambda v: (5, 0, v, True, "lobatto", 0.0, 1.0, None),
        _ext.mapped_rule,
    ),
    Slot(
        "placed_rule n",
        "placed_rule",
        "strict",
        lambda v: (v, 0, 1, True, "legendre", 0.0, 1.0, None),
        _ext.placed_rule,
    ),
    Slot("check_order n", "check_order", "strict", lambda v: ("legendre", v), _ext.check_order),
    Slot(
        "barycentric_weights n",
        "barycentric_weights",
        "strict",
        lambda v: (v, True, "lobatto"),
        _ext.barycentric_weights,
        largest=10**6,
    ),
]


def fingerprint(result: Any) -> Any:
    """A value that is equal exactly when two results have the same bits."""
    if isinstance(result, QuadPair):
        return ("QuadPair", struct.pack("<2d", result.theta, result.weight))
    if isinstance(result, np.ndarray):
        return ("ndarray", result.dtype.str, result.shape, result.tobytes())
    if isinstance(result, float):
        return ("float", struct.pack("<d", result))
    if isinstance(result, tuple):
        return tuple(fingerprint(r) for r in result)
    raise AssertionError(f"unexpected result {result!r}")


def outcome(call: Callable[..., Any], args: tuple[Any, ...], kwargs: dict[str, Any] | None = None) -> Any:
    try:
        return fingerprint(call(*args, **(kwargs or {})))
    except Exception as exc:  # the exception is part of the behaviour compared
        return (type(exc), str(exc))


def incompatible(name: str, kind: str = "function") -> str:
    """The start of pybind11's TypeError for arguments that match no overload."""
    return f"{name}(): incompatible {kind} arguments. The following argument types are supported:\n    1. "


def invoked_with(args: tuple[Any, ...], kwargs: dict[str, Any] | None = None) -> str:
    text = "\nInvoked with: " + ", ".join(map(repr, args))
    if kwargs:
        text += ("; " if args else "") + "kwargs: " + ", ".join(f"{k}={v!r}" for k, v in kwargs.items())
    return text


def assert_refused(
    exc: pytest.ExceptionInfo[TypeError],
    name: str,
    args: tuple[Any, ...],
    kwargs: dict[str, Any] | None = None,
    kind: str = "function",
) -> None:
    message = str(exc.value)
    assert message.startswith(incompatible(name, kind)), message
    assert message.endswith(invoked_with(args, kwargs)), message


def assert_still_working() -> None:
    """A refused call leaves no pending error and no damaged state behind."""
    p = GLPair(2, 1)
    assert (p.theta, p.weight) == (0.9553166181245093, 1.0)
    x, w = roots_legendre(2)
    assert x.tolist() == [-0.5773502691896257, 0.5773502691896257] and w.tolist() == [1.0, 1.0]


def slot_cases() -> list[Any]:
    cases = []
    for slot in SLOTS:
        for h in HOSTILE:
            expected = getattr(h, slot.kind)
            if expected is not REFUSED and slot.largest < expected < 2**60:
                continue  # would compute a rule of 2^31 nodes
            cases.append(pytest.param(slot, h, expected, id=f"{slot.label}-{h.label}"))
    return cases


@pytest.mark.parametrize(("slot", "hostile", "expected"), slot_cases())
def test_integer_argument_converts_or_is_refused(slot: Slot, hostile: Hostile, expected: Any) -> None:
    args = slot.args(hostile.value)
    if expected is REFUSED:
        with pytest.raises(TypeError) as exc:
            slot.call(*args)
        assert_refused(exc, slot.name, args)
    else:
        assert outcome(slot.call, args) == outcome(slot.call, slot.args(expected))
    assert_still_working()


@dataclass(frozen=True)
class Call:
    label: str
    name: str
    call: Callable[..., Any]
    args: tuple[Any, ...] = ()
    kwargs: dict[str, Any] | None = None
    kind: str = "function"


# Calls that no overload accepts: wrong keywords, missing and surplus arguments,
# wrong types for the float parameters, and a wrong or None self.
REFUSED_CALLS = [
    Call("GLPair unknown keyword", "GLPair", GLPair, (), {"n": 3, "j": 1}),
    Call("GLPair missing k", "GLPair", GLPair, (3,)),
    Call("GLPair surplus", "GLPair", GLPair, (3, 1, 1)),
    Call("GLPair n twice", "GLPair", GLPair, (3,), {"n": 3}),
    Call("GLPair nothing", "GLPair", GLPair),
    Call("roots_legendre nothing", "roots_legendre", roots_legendre),
    Call("roots_legendre surplus", "roots_legendre", roots_legendre, (3, 4)),
    Call("roots_legendre unknown keyword", "roots_legendre", roots_legendre, (), {"order": 3}),
    Call("roots_legendre_brute nothing", "roots_legendre_brute", roots_legendre_brute),
    Call(
        "roots_legendre_brute surplus keyword",
        "roots_legendre_brute",
        roots_legendre_brute,
        (),
        {"n": 3, "x": 1},
    ),
    Call("pair faithful positional", "pair", _ext.pair, (3, 1, True)),
    Call("pair faithful str", "pair", _ext.pair, (3, 1), {"faithful": "yes"}),
    Call("pair misspelt keyword", "pair", _ext.pair, (3, 1), {"faithfull": False}),
    Call("rule_slice missing stop", "rule_slice", _ext.rule_slice, (3, 0)),
    Call("rule_slice surplus", "rule_slice", _ext.rule_slice, (3, 0, 1, 2)),
    Call("legendre_rule by keyword", "legendre_rule", _ext.legendre_rule, (), {"n": 3, "faithful": True}),
    Call("legendre_rule missing faithful", "legendre_rule", _ext.legendre_rule, (3,)),
    Call("legendre_rule faithful str", "legendre_rule", _ext.legendre_rule, (3, "yes")),
    Call(
        "mapped_rule by keyword",
        "mapped_rule",
        _ext.mapped_rule,
        (3, 0, 3, True, "legendre", 0.0, 1.0),
        {"out": None},
    ),
    Call(
        "mapped_rule bound str", "mapped_rule", _ext.mapped_rule, (3, 0, 3, True, "legendre", "0", 1.0, None)
    ),
    Call(
        "placed_rule by keyword",
        "placed_rule",
        _ext.placed_rule,
        (3, 0, 3, True, "legendre", 0.0, 1.0),
        {"out": None},
    ),
    Call(
        "placed_rule scale str", "placed_rule", _ext.placed_rule, (3, 0, 3, True, "legendre", 0.0, "1", None)
    ),
    Call(
        "barycentric_weights by keyword",
        "barycentric_weights",
        _ext.barycentric_weights,
        (3, True),
        {"kind": "legendre"},
    ),
    Call(
        "barycentric_weights faithful str",
        "barycentric_weights",
        _ext.barycentric_weights,
        (3, "yes", "legendre"),
    ),
    Call("affine_map bound None", "affine_map", _ext.affine_map, (None, 1.0)),
    Call("affine_map by keyword", "affine_map", _ext.affine_map, (), {"a": 0.0, "b": 1.0}),
    Call("families surplus", "families", _ext.families, (1,)),
    Call("largest_order kind int", "largest_order", _ext.largest_order, (1,)),
    Call("largest_order params str", "largest_order", _ext.largest_order, ("legendre", "ab")),
    Call("check_order missing n", "check_order", _ext.check_order, ("legendre",)),
    Call("check_order n float", "check_order", _ext.check_order, ("jacobi", 3.0, (1.0, 2.0))),
    Call("total_weight nothing", "total_weight", _ext.total_weight),
    Call("total_weight params None", "total_weight", _ext.total_weight, ("jacobi", None)),
    Call("QuadPair one argument", "__init__", QuadPair, (1.0,), kind="constructor"),
    Call("QuadPair three arguments", "__init__", QuadPair, (1.0, 2.0, 3.0), kind="constructor"),
    Call("QuadPair str", "__init__", QuadPair, ("0.5", 1.0), kind="constructor"),
    Call("QuadPair None", "__init__", QuadPair, (None, 1.0), kind="constructor"),
    Call("QuadPair bytes", "__init__", QuadPair, (0.5, b"1"), kind="constructor"),
    Call("QuadPair int beyond double", "__init__", QuadPair, (10**400, 1.0), kind="constructor"),
    Call("QuadPair keyword missing", "__init__", QuadPair, (), {"theta": 1.0}, kind="constructor"),
    Call(
        "QuadPair misspelt keyword",
        "__init__",
        QuadPair,
        (),
        {"theta": 1.0, "weigth": 2.0},
        kind="constructor",
    ),
    Call("x of None", "x", QuadPair.x, (None,)),
    Call("x of object", "x", QuadPair.x, (object(),)),
    Call("x without self", "x", QuadPair.x),
    Call("x surplus", "x", QuadPair.x, (QuadPair(1.0, 2.0), 1)),
    Call("repr of None", "__repr__", QuadPair.__repr__, (None,)),
    Call("repr of object", "__repr__", QuadPair.__repr__, (object(),)),
    Call("repr of float", "__repr__", QuadPair.__repr__, (0.5,)),
    # Property getters are unnamed functions to pybind11.
    Call("theta getter of None", "", QuadPair.theta.fget, (None,)),
    Call("weight getter of object", "", QuadPair.weight.fget, (object(),)),
]


@pytest.mark.parametrize("case", REFUSED_CALLS, ids=lambda c: c.label)
def test_call_matching_no_signature_is_refused(case: Call) -> None:
    with pytest.raises(TypeError) as exc:
        case.call(*case.args, **(case.kwargs or {}))
    assert_refused(exc, case.name, case.args, case.kwargs, case.kind)
    assert_still_working()


class NoInit(QuadPair):
    def __init__(self) -> None:  # forgets to call QuadPair.__init__
        pass


def set_theta() -> None:
    QuadPair(0.5, 0.25).theta = 1.0  # type: ignore[misc]


def del_weight() -> None:
    del QuadPair(0.5, 0.25).weight  # type: ignore[misc]


def new_attribute() -> None:
    QuadPair(0.5, 0.25).colour = "red"  # type: ignore[attr-defined]


# Other refusals, each with the exception and message its source documents.
OTHER_FAILURES = [
    (
        "__init__ on None",
        lambda: QuadPair.__init__(None, 1.0, 2.0),
        TypeError,
        r"^__init__\(self, \.\.\.\) called with invalid or missing `self` argument$",
    ),
    (
        "__init__ on object",
        lambda: QuadPair.__init__(object()),
        TypeError,
        r"^__init__\(self, \.\.\.\) called with invalid or missing `self` argument$",
    ),
    (
        "subclass skipping __init__",
        lambda: NoInit().x(),
        TypeError,
        r"^_kelvor\.QuadPair\.__init__\(\) must be called when overriding __init__$",
    ),
    ("set theta", set_theta, AttributeError, r"has no setter"),
    ("delete weight", del_weight, AttributeError, r"has no deleter"),
    ("new attribute", new_attribute, AttributeError, r"no attribute 'colour'"),
    ("copy", lambda: copy.copy(QuadPair(0.5, 0.25)), TypeError, r"cannot pickle '_kelvor\.QuadPair' object"),
    ("pickle", lambda: pickle.dumps(GLPair(3, 1)), TypeError, r"cannot pickle '_kelvor\.QuadPair' object"),
    (
        "pair faithful beyond the rule",
        lambda: _ext.pair(3, 4, faithful=True),
        ValueError,
        r"^pair\(n, k\) needs n >= 1 and 1 <= k <= n; got n=3, k=4$",
    ),
    (
        "rule_slice faithful beyond the rule",
        lambda: _ext.rule_slice(3, 0, 4, faithful=True),
        ValueError,
        r"^slice \[0, 4\) lies outside the rule of order 3 \(positions 0 … 3\)$",
    ),
    (
        "rule_slice beyond the rule",
        lambda: _ext.rule_slice(5, 0, 6),
        ValueError,
        r"^slice \[0, 6\) lies outside the rule of order 5 \(positions 0 … 5\)$",
    ),
    (
        "rule_slice order too large",
        lambda: _ext.rule_slice(2**60, 0, 0),
        ValueError,
        r"^order n=1152921504606846976 exceeds the largest rule, 2\*\*60 - 1$",
    ),
    (
        "legendre_rule order too large",
        lambda: _ext.legendre_rule(2**60, True),
        ValueError,
        r"^order n=1152921504606846976 exceeds the largest rule, 2\*\*60 - 1$",
    ),
    (
        "affine_map too wide",
        lambda: _ext.affine_map(-1e308, 1e308),
        ValueError,
        r"^the interval from a=-1e\+308 to b=1e\+308 is too wide: b - a overflows a double$",
    ),
    (
        "total_weight parameter out of range",
        lambda: _ext.total_weight("jacobi", (-1.0, 0.5)),
        ValueError,
        r"^alpha must lie in \(-1\.0, 10000\.0\], got -1\.0$",
    ),
    (
        "total_weight missing parameter",
        lambda: _ext.total_weight("gegenbauer"),
        ValueError,
        r"^kind='gegenbauer' takes 1 parameter, got 0$",
    ),
    (
        "check_order above the largest order",
        lambda: _ext.check_order("jacobi", 4097, (2.5, 1.0)),
        ValueError,
        r"^a Gauss–Jacobi rule has at most 4096 points for alpha=2\.5, beta=1\.0 \(.*\), got n=4097$",
    ),
    (
        "roots_legendre beyond max_size",
        lambda: roots_legendre(2**60),
        ValueError,
        r"^cannot create std::vector larger than max_size\(\)$",
    ),
    (
        "roots_legendre_brute negative",
        lambda: roots_legendre_brute(-(2**31)),
        ValueError,
        r"^cannot create std::vector larger than max_size\(\)$",
    ),
]


@pytest.mark.parametrize(
    ("call", "exception", "message"), [pytest.param(*c[1:], id=c[0]) for c in OTHER_FAILURES]
)
def test_other_refusals(call: Callable[[], Any], exception: type[Exception], message: str) -> None:
    with pytest.raises(exception, match=message):
        call()
    assert_still_working()


@pytest.mark.parametrize(
    "args",
    [
        (3, 0, 4, True, "legendre", 0.0, 1.0, None),  # beyond the rule
        (2**60, 0, 0, True, "legendre", 0.0, 1.0, None),  # beyond the largest rule
        (3, 0, 3, True, "gauss", 0.0, 1.0, None),  # no such kind
        (3, 0, 3, False, "lobatto", 0.0, 1.0, None),  # no formula path
        (1, 0, 1, True, "lobatto", 0.0, 1.0, None),  # Lobatto needs both ends
        (3, 0, 3, True, "legendre", float("inf"), 1.0, None),
        (3, 0, 3, True, "legendre", 0.0, float("nan"), None),
    ],
)
def test_mapped_rule_leaves_what_the_python_layer_words_to_it(args: tuple[Any, ...]) -> None:
    assert _ext.mapped_rule(*args) is None
    assert_still_working()


def test_instance_made_without_init_is_readable() -> None:
    # QuadPair.__new__ alone runs no constructor; pybind11 then gives the record
    # fresh, uninitialised storage on first use. Its values are undefined, but
    # every member must still answer with a float instead of crashing.
    q = QuadPair.__new__(QuadPair)
    assert all(isinstance(v, float) for v in (q.theta, q.weight, q.x()))
    assert repr(q).startswith("<QuadPair theta=")
    assert_still_working()


def test_module_entry_points_are_all_covered() -> None:
    """A new entry point must be added to the tables above."""
    covered = {
        "QuadPair",
        "GLPair",
        "roots_legendre",
        "roots_legendre_brute",
        "pair",
        "rule_slice",
        "legendre_rule",
        "mapped_rule",
        "affine_map",
        "families",
        "largest_order",
        "check_order",
        "placed_rule",
        "barycentric_weights",
        "total_weight",
    }
    public = {n for m in (_kelvor, _ext) for n in dir(m) if not n.startswith("_") and callable(getattr(m, n))}
    assert public <= covered, public - covered
    assert {m for m in vars(QuadPair) if not m.startswith("_")} <= {"theta", "weight", "x"}
