"""The module _kelvor as Python sees it: documentation, QuadPair, GLPair."""

from __future__ import annotations

import math
import re
import subprocess
import sys
from fractions import Fraction

import numpy as np
import pytest

import _kelvor
from _kelvor import GLPair, QuadPair

PI = 3.141592653589793
HALF_PI = 1.5707963267948966

MODULE_DOC = "Python bindings for Kelvor (Gauss-Legendre utilities)"
QUADPAIR_DOC = (
    "\nA single Gauss\u2013Legendre node/weight pair.\n\nAttributes\n----------\n"
    "theta : float   \u2013 angle in radians  (0 <= theta <= pi)\n"
    "weight: float   \u2013 quadrature weight\n"
)
GLPAIR_DOC = (
    "\nReturn the *k*-th Gauss\u2013Legendre node/weight pair for *n* points.\n\n"
    "Parameters\n----------\nn : int\n    Quadrature order (number of nodes).\n"
    "k : int\n    1-based index of the desired node (1 \u2264 k \u2264 n).\n\n"
    "Returns\n-------\nQuadPair\n"
)
ROOTS_LEGENDRE_DOC = (
    "\nReturn all Gauss\u2013Legendre nodes and weights for order *n*.\n\n"
    "Returns\n-------\n(theta, weight) : tuple(ndarray, ndarray)\n"
    "    Two 1\u2011D NumPy arrays of length *n* (zero\u2011copy).\n"
)
ROOTS_LEGENDRE_BRUTE_DOC = "Return (x, w) as NumPy arrays for Gauss\u2013Legendre rule of order n."


def documented(signature: str, doc: str = "") -> str:
    """pybind11's __doc__ of a single-overload function: signature line, then the docstring."""
    return f"{signature}\n\n{doc}\n" if doc else f"{signature}\n"


# --------------------------------------------------------------------------- documentation


@pytest.mark.parametrize(
    ("obj", "expected"),
    [
        (_kelvor, MODULE_DOC),
        (QuadPair, QUADPAIR_DOC),
        (QuadPair.theta, "Angle theta of the node (radians)."),
        (QuadPair.weight, "Quadrature weight for this node."),
        (GLPair, documented("GLPair(n: int, k: int) -> _kelvor.QuadPair", GLPAIR_DOC)),
        (_kelvor.roots_legendre, documented("roots_legendre(n: int) -> tuple", ROOTS_LEGENDRE_DOC)),
        (
            _kelvor.roots_legendre_brute,
            documented("roots_legendre_brute(n: int) -> tuple", ROOTS_LEGENDRE_BRUTE_DOC),
        ),
        (
            QuadPair.x,
            documented(
                "x(self: _kelvor.QuadPair) -> float", "Return cos(theta): the node mapped to x-space."
            ),
        ),
        (QuadPair.__repr__, documented("__repr__(self: _kelvor.QuadPair) -> str")),
        (
            QuadPair.__init__,
            "__init__(*args, **kwargs)\nOverloaded function.\n\n"
            "1. __init__(self: _kelvor.QuadPair, theta: float, weight: float) -> None\n\n"
            "Create a QuadPair from (theta, weight).\n\n"
            "2. __init__(self: _kelvor.QuadPair) -> None\n",
        ),
    ],
    ids=[
        "module",
        "QuadPair",
        "theta",
        "weight",
        "GLPair",
        "roots_legendre",
        "roots_legendre_brute",
        "x",
        "__repr__",
        "__init__",
    ],
)
def test_docstrings_are_exact(obj: object, expected: str) -> None:
    assert obj.__doc__ == expected
    assert obj.__doc__.encode("utf-8") == expected.encode("utf-8")


def test_module_attributes_in_registration_order() -> None:
    names = list(vars(_kelvor))
    public = [name for name in names if not name.startswith("_")]
    assert public == ["QuadPair", "GLPair", "roots_legendre", "roots_legendre_brute"]
    assert names.index("__doc__") < names.index("QuadPair")


def test_class_members_in_registration_order() -> None:
    # copyreg caches __slotnames__ on the class once any instance has been copied
    # or pickled (other tests do so); it is Python's, not a member of ours.
    names = [name for name in vars(QuadPair) if name != "__slotnames__"]
    assert set(names) == {
        "__init__",
        "__doc__",
        "__module__",
        "_pybind11_conduit_v1_",
        "theta",
        "weight",
        "x",
        "__repr__",
    }
    members = ["_pybind11_conduit_v1_", "theta", "weight", "x", "__repr__"]
    assert [name for name in names if name in members] == members


def test_import_and_pairs_work_without_numpy() -> None:
    script = (
        "import sys\n"
        "sys.modules['numpy'] = None\n"
        "import _kelvor\n"
        "assert _kelvor.GLPair(5, 3).weight == 0.5688888888888889\n"
        "assert _kelvor.QuadPair(0.5, 1.0).theta == 0.5\n"
        "try:\n"
        "    _kelvor.roots_legendre(3)\n"
        "except ImportError:\n"
        "    print('refused')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert done.stdout == "refused\n"


# --------------------------------------------------------------------------- QuadPair


def test_constructor_forms() -> None:
    p = QuadPair(0.5, 0.25)
    assert (p.theta, p.weight) == (0.5, 0.25)
    q = QuadPair(theta=0.5, weight=0.25)
    assert (q.theta, q.weight) == (0.5, 0.25)
    r = QuadPair(weight=0.25, theta=0.5)
    assert (r.theta, r.weight) == (0.5, 0.25)
    # Ints reach the (theta, weight) overload in pybind11's converting pass.
    s = QuadPair(1, 2)
    assert (s.theta, s.weight) == (1.0, 2.0)
    assert type(s.theta) is float and type(s.weight) is float
    t = QuadPair(Fraction(1, 2), np.float32(0.25))
    assert (t.theta, t.weight) == (0.5, 0.25)
    empty = QuadPair()
    assert (empty.theta, empty.weight) == (0.0, 0.0)


CONSTRUCTOR_OVERLOADS = (
    "__init__(): incompatible constructor arguments. The following argument types are supported:\n"
    "    1. _kelvor.QuadPair(theta: float, weight: float)\n"
    "    2. _kelvor.QuadPair()\n\n"
    "Invoked with: "
)


@pytest.mark.parametrize(
    ("args", "kwargs", "invoked"),
    [
        ((0.5,), {}, "0.5"),
        (("a", 1.0), {}, "'a', 1.0"),
        ((0.5, 0.25, 1.0), {}, "0.5, 0.25, 1.0"),
        ((None, 0.25), {}, "None, 0.25"),
        ((), {"theta": 0.5}, "kwargs: theta=0.5"),
        ((0.5,), {"angle": 0.25}, "0.5; kwargs: angle=0.25"),
    ],
)
def test_constructor_refusals(args: tuple, kwargs: dict, invoked: str) -> None:
    with pytest.raises(TypeError) as caught:
        QuadPair(*args, **kwargs)
    assert str(caught.value) == CONSTRUCTOR_OVERLOADS + invoked


def test_subclasses_are_allowed() -> None:
    class Named(QuadPair):
        pass

    p = Named(0.5, 0.25)
    assert isinstance(p, QuadPair) and p.theta == 0.5 and p.x() == math.cos(0.5)


@pytest.mark.parametrize("name", ["theta", "weight"])
def test_properties_are_read_only(name: str) -> None:
    p = QuadPair(0.5, 0.25)
    with pytest.raises(AttributeError):
        setattr(p, name, 1.0)
    with pytest.raises(AttributeError):
        delattr(p, name)
    assert (p.theta, p.weight) == (0.5, 0.25)


def test_instances_have_no_dict() -> None:
    p = QuadPair(0.5, 0.25)
    assert not hasattr(p, "__dict__")
    with pytest.raises(AttributeError):
        p.label = "first"  # type: ignore[attr-defined]


@pytest.mark.parametrize("theta", [0.0, 0.5, 1e-300, HALF_PI, 2.0, PI, -1.0, 1e6, 123456.789])
def test_x_is_the_c_library_cosine(theta: float) -> None:
    assert QuadPair(theta, 1.0).x() == math.cos(theta)


@pytest.mark.parametrize(
    ("theta", "weight", "text"),
    [
        (0.5, 0.25, "<QuadPair theta=0.500000, weight=0.250000>"),
        (-0.0, -1.0, "<QuadPair theta=-0.000000, weight=-1.000000>"),
        (-1e-7, 0.0000004999, "<QuadPair theta=-0.000000, weight=0.000000>"),
        (0.0000015001, 2.9999996, "<QuadPair theta=0.000002, weight=3.000000>"),
        (
            1e20,
            2.0**70,
            "<QuadPair theta=100000000000000000000.000000, weight=1180591620717411303424.000000>",
        ),
        (math.inf, -math.inf, "<QuadPair theta=inf, weight=-inf>"),
        (math.nan, 1.0, "<QuadPair theta=nan, weight=1.000000>"),
        (HALF_PI, 2.0, "<QuadPair theta=1.570796, weight=2.000000>"),
    ],
)
def test_repr_uses_fixed_six_digits(theta: float, weight: float, text: str) -> None:
    assert repr(QuadPair(theta, weight)) == text


def test_repr_of_a_huge_value_has_every_integer_digit() -> None:
    text = repr(QuadPair(1e300, -1.5e308))
    assert text == f"<QuadPair theta={1e300:f}, weight={-1.5e308:f}>"
    digits = re.fullmatch(r"<QuadPair theta=(\d+)\.\d{6}, weight=-(\d+)\.\d{6}>", text)
    assert digits is not None
    assert (len(digits.group(1)), len(digits.group(2))) == (301, 309)


def test_repr_of_pairs_from_glpair() -> None:
    assert repr(GLPair(1, 1)) == "<QuadPair theta=1.570796, weight=2.000000>"
    assert repr(GLPair(100, 1)) == "<QuadPair theta=0.023929, weight=0.000735>"


# --------------------------------------------------------------------------- GLPair values

KNOWN_PAIRS = [
    # Tabulated orders (correctly rounded values; odd middle weight 2/P_n'(0)²).
    (1, 1, 1.5707963267948966, 2.0),
    (2, 1, 0.9553166181245093, 1.0),
    (2, 2, 2.186276035465284, 1.0),
    (3, 1, 0.684719203002283, 0.5555555555555556),
    (3, 2, 1.5707963267948966, 0.8888888888888888),
    (3, 3, 2.4568734505875103, 0.5555555555555556),
    (4, 1, 0.533295680249127, 0.34785484513745385),
    (4, 2, 1.2238995864703726, 0.6521451548625461),
    (4, 3, 1.9176930671194206, 0.6521451548625461),
    (4, 4, 2.608296973340666, 0.34785484513745385),
    (5, 1, 0.43663494922552215, 0.23692688505618908),
    (5, 2, 1.0021768036431216, 0.47862867049936647),
    (5, 3, 1.5707963267948966, 0.5688888888888889),
    (5, 4, 2.1394158499466718, 0.47862867049936647),
    (5, 5, 2.704957704364271, 0.23692688505618908),
    (75, 38, 1.5707963267948966, 0.04160958636214142),
    (99, 1, 0.02416899936118312, 0.0007494736467374053),
    (99, 50, 1.5707963267948966, 0.031573396892175656),
    (99, 99, 3.11742365422861, 0.0007494736467374053),
    (100, 1, 0.023928513799576872, 0.0007346344905056717),
    (100, 50, 1.5551667060340237, 0.031255423453863354),
    (100, 51, 1.5864259475557694, 0.031255423453863354),
    (100, 100, 3.1176641397902163, 0.0007346344905056717),
    # Asymptotic orders: the index seams 20/21/22, centres, the largest orders.
    (101, 1, 0.02369276681165102, 0.0007202317064018636),
    (101, 20, 0.6113124311515366, 0.017763820455611815),
    (101, 21, 0.6422629911544193, 0.018539692682293357),
    (101, 22, 0.6732136378974871, 0.019297805217917633),
    (101, 51, 1.5707963267948966, 0.03095127623975655),
    (101, 101, PI - 0.02369276681165102, 0.0007202317064018636),
    (102, 51, 1.5554716669146738, 0.030645720850972814),
    (1000, 1, 0.002403623645771929, 7.41333841643207e-06),
    (1000, 500, 1.5692263156698176, 0.003140018380182868),
    (1000000, 1, 2.4048243552834945e-06, 7.420753950655385e-12),
    (2**64 - 1, 1, 1.3036585470512109e-19, 2.1807657677258107e-38),
    (2**64 - 1, 2147483647, 3.657295196039073e-10, 6.228596045987787e-29),
    (2**53, 1, 2.66989270436088e-16, 9.146794582635439e-32),
    (2**53 + 1, 1, 2.66989270436088e-16, 9.146794582635439e-32),
]


@pytest.mark.parametrize(("n", "k", "theta", "weight"), KNOWN_PAIRS)
def test_known_pairs(n: int, k: int, theta: float, weight: float) -> None:
    p = GLPair(n, k)
    assert (p.theta.hex(), p.weight.hex()) == (theta.hex(), weight.hex())


def test_centres_of_odd_orders_above_100_are_not_forced_to_half_pi() -> None:
    assert GLPair(103, 52).theta == 1.5707963267948963
    assert GLPair(105, 53).theta == 1.5707963267948968
    assert GLPair(1, 1).x() == 6.123233995736766e-17


# --------------------------------------------------------------------------- GLPair arguments


class Index:
    """An object that Python accepts wherever it needs an integer."""

    def __init__(self, value: int) -> None:
        self.value = value

    def __index__(self) -> int:
        return self.value


@pytest.mark.parametrize(
    ("args", "kwargs", "same_as"),
    [
        ((5, 3), {}, (5, 3)),
        ((), {"n": 5, "k": 3}, (5, 3)),
        ((5,), {"k": 3}, (5, 3)),
        ((True, True), {}, (1, 1)),
        ((np.int64(5), np.uint8(3)), {}, (5, 3)),
        ((np.uint64(2**64 - 1), np.int32(1)), {}, (2**64 - 1, 1)),
        ((Index(5), Index(3)), {}, (5, 3)),
    ],
)
def test_accepted_arguments(args: tuple, kwargs: dict, same_as: tuple[int, int]) -> None:
    p, q = GLPair(*args, **kwargs), GLPair(*same_as)
    assert (p.theta.hex(), p.weight.hex()) == (q.theta.hex(), q.weight.hex())


GLPAIR_OVERLOADS = (
    "GLPair(): incompatible function arguments. The following argument types are supported:\n"
    "    1. (n: int, k: int) -> _kelvor.QuadPair\n\n"
    "Invoked with: "
)


@pytest.mark.parametrize(
    ("args", "kwargs", "invoked"),
    [
        ((2.0, 1), {}, "2.0, 1"),
        ((5, 1.0), {}, "5, 1.0"),
        ((np.float64(5.0), 1), {}, f"{np.float64(5.0)!r}, 1"),
        ((-1, 1), {}, "-1, 1"),
        ((1, -1), {}, "1, -1"),
        ((2**64, 1), {}, f"{2**64}, 1"),
        ((1, 2**64), {}, f"1, {2**64}"),
        (("5", 1), {}, "'5', 1"),
        ((None, 1), {}, "None, 1"),
        ((5,), {}, "5"),
        ((5, 3, 1), {}, "5, 3, 1"),
        ((5,), {"j": 3}, "5; kwargs: j=3"),
    ],
)
def test_refused_arguments(args: tuple, kwargs: dict, invoked: str) -> None:
    with pytest.raises(TypeError) as caught:
        GLPair(*args, **kwargs)
    assert str(caught.value) == GLPAIR_OVERLOADS + invoked


@pytest.mark.parametrize(
    ("n", "k"),
    [
        (0, 0),
        (0, 1),
        (1, 0),
        (1, 2),
        (5, 6),
        (100, 101),
        (101, 0),
        (101, 102),
        (2**64 - 1, 0),
        (2**64 - 2, 2**64 - 1),
    ],
)
def test_invalid_pairs_raise_value_error_naming_n_and_k(n: int, k: int) -> None:
    with pytest.raises(ValueError) as caught:
        GLPair(n, k)
    message = str(caught.value)
    assert f"n={n}" in message and f"k={k}" in message


def test_each_call_returns_a_new_instance() -> None:
    a, b = GLPair(5, 2), GLPair(5, 2)
    assert a is not b
    assert (a.theta, a.weight) == (b.theta, b.weight)
    assert (a == b) is False  # no comparison of its own: identity
    assert a == a
