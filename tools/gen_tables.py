#!/usr/bin/env python3
"""Generate src/families/legendre/tables.inc, the constant tables of the quadrature core.

The file holds, for every order n = 2 .. 100, the Gauss-Legendre nodes with
x > 0 as angles theta (x = cos theta) and their weights, the table Cl of
P_n(0) / P_n'(0) used for the middle weight of odd orders, and the first zeros
of the Bessel function J0 together with J1 squared at those zeros, which seed
the asymptotic evaluator above order 100. With --faithful-output and
--refined-output it also writes the tables of the faithful evaluator:
src/families/legendre/faithful/tables.inc (constants and the orders up to 100) and
src/families/legendre/faithful/refined_tables.inc (the nodes above order 100 that it tabulates).

Every value is computed in high precision with mpmath and rounded exactly
once, directly, to the nearest double (never through a decimal string), then
written as the shortest decimal literal that converts back to that double.

Regenerate all three with (about half a minute on two cores):

    python tools/gen_tables.py --output src/families/legendre/tables.inc \\
        --faithful-output src/families/legendre/faithful/tables.inc \\
        --refined-output src/families/legendre/faithful/refined_tables.inc

Pass --report to print, for every value, its distance from the nearest
rounding midpoint in units in the last place, and the minimum over all.
"""

from __future__ import annotations

import argparse
import math
import re
import sys
from collections.abc import Callable, Iterable, Sequence
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path
from typing import TextIO

import mpmath
import reference
from mpmath import mp, mpf
from reference import midpoint_margin, nearest_double
from reference import to_fraction as exact_fraction

# Working precision for the Legendre nodes and weights (those of
# tools/reference.py).  The nearest rounding tie lies about 1e-4 ulp (~1e-20
# relative) away, so 50 digits leave a margin of some thirty orders of magnitude.
LEGENDRE_DPS = reference.DIGITS
# Working precision for the Bessel zeros and J1 values; j_{0,20} lies within
# a thousandth of an ulp of a midpoint and needs about 20 correct digits.
BESSEL_DPS = 50

MAX_ORDER = 100
# Count of Bessel zeros tabulated, and of J1(j_{0,k})^2 values (one more,
# because the asymptotic evaluator switches the two quantities to their series
# at different indices).
JZ_COUNT = 20
J1_COUNT = 21

# Cl[62] = -14544636039226909 / 2^57 needs 54 bits and sits exactly halfway
# between two doubles.  The table holds the neighbour of larger magnitude
# rather than the even one; the entry is never read (only odd n are).
CL_TIE_INDEX = 62
CL_TIE_VALUE = -0.10092368634714098

# Values that must come out exactly as written.  Keys are
# (table name, entry index); the per-order tables are addressed by their name
# with the length L, e.g. ("OddThetaZero45", 18).
KNOWN_VALUES: dict[tuple[str, int], float] = {
    ("EvenThetaZero1", 0): 0.9553166181245093,  # order 2, x = 1/sqrt(3)
    ("EvenW1", 0): 1.0,
    ("OddThetaZero1", 0): 0.684719203002283,  # order 3, x = sqrt(3/5)
    ("OddW1", 0): 0.5555555555555556,
    ("EvenThetaZero2", 0): 1.2238995864703726,  # order 4
    ("EvenThetaZero2", 1): 0.533295680249127,
    ("EvenW2", 0): 0.6521451548625461,
    ("EvenW2", 1): 0.34785484513745385,
    ("OddThetaZero2", 0): 1.0021768036431216,  # order 5
    ("OddThetaZero2", 1): 0.43663494922552215,
    ("OddW2", 0): 0.47862867049936647,
    ("OddW2", 1): 0.23692688505618908,
    ("OddThetaZero49", 0): 1.5392229300352103,  # order 99
    ("OddThetaZero49", 48): 0.02416899936118312,
    ("OddW49", 0): 0.03155766036791123,
    ("OddW49", 48): 0.0007494736467374053,
    ("EvenThetaZero50", 0): 1.5551667060340237,  # order 100
    ("EvenThetaZero50", 49): 0.023928513799576872,
    ("EvenW50", 0): 0.031255423453863354,
    ("EvenW50", 49): 0.0007346344905056717,
    ("OddThetaZero45", 18): 0.9184551580529615,  # nearest tie among angles
    ("EvenW31", 17): 0.03203940058162468,  # nearest tie among weights
    ("Cl", 0): 1.0,
    ("Cl", 1): 1.0,
    ("Cl", 2): -0.5,
    ("Cl", 3): -1.5,
    ("Cl", 4): 0.375,
    ("Cl", 5): 1.875,
    ("Cl", 6): -0.3125,
    ("Cl", 7): -2.1875,
    ("Cl", 62): CL_TIE_VALUE,
    ("Cl", 99): -7.958923738717876,
    ("Cl", 100): 0.07958923738717877,
    ("JZ", 0): 2.404825557695773,
    ("JZ", 1): 5.520078110286311,
    ("JZ", 9): 30.634606468431976,
    ("JZ", 19): 62.048469190227166,  # j_{0,20} lies ~6.5e-18 below a midpoint
    ("J1", 0): 0.2695141239419169,
    ("J1", 1): 0.11578013858220369,
    ("J1", 19): 0.010260372926280762,
    ("J1", 20): 0.009765897139791051,
}


# --- exact rounding -------------------------------------------------------


def check_rounding() -> None:
    """Confirm on constructed cases that the conversion rounds to nearest."""
    one = Fraction(1)
    half_ulp = Fraction(1, 2**53)
    tiny = Fraction(1, 2**80)
    cases = [
        (one + half_ulp + tiny, 1.0000000000000002),  # just above a midpoint
        (one + half_ulp - tiny, 1.0),  # just below a midpoint
        (one + half_ulp, 1.0),  # a tie goes to the even neighbour
        (-(one + half_ulp + tiny), -1.0000000000000002),
    ]
    for exact, expected in cases:
        got = nearest_double(exact)
        if got != expected:
            raise AssertionError(f"rounding of {exact} gave {got!r}, expected {expected!r}")
    with mp.workprec(200):
        if nearest_double(exact_fraction(1 + mpf(2) ** -53 + mpf(2) ** -80)) != 1.0000000000000002:
            raise AssertionError("mpf to Fraction conversion lost bits")


# --- Legendre nodes and weights ---------------------------------------------


@dataclass(frozen=True)
class Rule:
    """Upper half (x > 0) of one rule, entry 0 nearest pi/2."""

    order: int
    angles: list[mpf]
    weights: list[mpf]


def half_rule(n: int) -> Rule:
    nodes = [reference.exact_node(n, j) for j in range(1, n // 2 + 1)]
    angles = [theta for theta, _ in nodes]
    weights = [weight for _, weight in nodes]
    # Angle j = 1 is nearest theta = 0 and belongs at entry L - 1.
    rule = Rule(n, angles[::-1], weights[::-1])
    check_rule(rule)
    return rule


def check_rule(rule: Rule) -> None:
    """Catch a Newton run that converged to the wrong zero."""
    n = rule.order
    angles, weights = rule.angles, rule.weights
    if not all(0 < a < mp.pi / 2 for a in angles):
        raise AssertionError(f"order {n}: an angle lies outside (0, pi/2)")
    if any(a <= b for a, b in zip(angles, angles[1:])):
        raise AssertionError(f"order {n}: angles do not decrease strictly")
    if any(a <= b for a, b in zip(weights, weights[1:])):
        raise AssertionError(f"order {n}: weights do not decrease strictly")
    # Both halves plus the middle node must carry the full weight 2.
    total = 2 * mp.fsum(weights)
    if n % 2:
        middle = exact_cl(n)
        total += 2 * mpf(middle.denominator) ** 2 / mpf(middle.numerator) ** 2
    if abs(total - 2) > mpf(10) ** (-(LEGENDRE_DPS - 10)):
        raise AssertionError(f"order {n}: weights sum to {total}, not 2")


# --- Cl ----------------------------------------------------------------------


def exact_cl(n: int) -> Fraction:
    """P_n(0) for even n, P_n'(0) for odd n, as exact rationals."""
    if n % 2 == 0:
        return Fraction((-1) ** (n // 2) * math.comb(n, n // 2), 2**n)
    half = (n - 1) // 2
    return Fraction((-1) ** half * n * math.comb(n - 1, half), 2 ** (n - 1))


def cl_double(n: int, exact: Fraction) -> float:
    """Nearest double, except for the one exact tie at n = 62."""
    if n != CL_TIE_INDEX:
        return nearest_double(exact)
    even = nearest_double(exact)
    other = math.nextafter(even, math.inf if exact > Fraction(even) else -math.inf)
    if exact != (Fraction(even) + Fraction(other)) / 2:
        raise AssertionError(f"Cl[{n}] = {exact} is not a rounding tie")
    if exact != Fraction(-14544636039226909, 2**57):
        raise AssertionError(f"Cl[{n}] = {exact} differs from -14544636039226909/2^57")
    chosen = even if abs(even) > abs(other) else other
    if chosen != CL_TIE_VALUE:
        raise AssertionError(f"Cl[{n}]: larger-magnitude neighbour is {chosen!r}")
    return chosen


def check_cl(exact: Sequence[Fraction]) -> None:
    """Cl[62] is the only tie, and n = 57 is the first inexact entry."""
    ties = [n for n, e in enumerate(exact) if midpoint_margin(e, nearest_double(e)) == 0]
    if ties != [CL_TIE_INDEX]:
        raise AssertionError(f"exact ties in Cl at {ties}, expected only [{CL_TIE_INDEX}]")
    inexact = [n for n, e in enumerate(exact) if Fraction(nearest_double(e)) != e]
    if inexact[0] != 57:
        raise AssertionError(f"first inexact Cl entry is {inexact[0]}, expected 57")


# --- Bessel tables -------------------------------------------------------------


def bessel_zeros(count: int) -> list[mpf]:
    """j_{0,1} .. j_{0,count}, the positive zeros of J0."""
    return [mpmath.besseljzero(0, k) for k in range(1, count + 1)]


def j1_squared(zeros: Iterable[mpf]) -> list[mpf]:
    """J1(j)^2 at the exact zeros (never at their rounded doubles)."""
    return [mpmath.besselj(1, j) ** 2 for j in zeros]


# --- assembly -----------------------------------------------------------------


@dataclass(frozen=True)
class Table:
    name: str
    exact: list[Fraction]
    values: list[float]


def rounded_table(name: str, exact_values: Iterable[mpf]) -> Table:
    exact = [exact_fraction(v) for v in exact_values]
    return Table(name, exact, [nearest_double(e) for e in exact])


def legendre_rules() -> dict[int, Rule]:
    """The upper halves of the rules of orders 2 .. MAX_ORDER."""
    with mp.workdps(LEGENDRE_DPS):
        return {n: half_rule(n) for n in range(2, MAX_ORDER + 1)}


def build_tables(rules: dict[int, Rule]) -> list[Table]:
    tables: list[Table] = []
    with mp.workdps(LEGENDRE_DPS):
        for parity, first in (("Even", 2), ("Odd", 3)):
            orders = range(first, MAX_ORDER + 1, 2)
            for n in orders:
                tables.append(rounded_table(f"{parity}ThetaZero{n // 2}", rules[n].angles))
            for n in orders:
                tables.append(rounded_table(f"{parity}W{n // 2}", rules[n].weights))

    cl_exact = [exact_cl(n) for n in range(MAX_ORDER + 1)]
    check_cl(cl_exact)
    tables.append(Table("Cl", cl_exact, [cl_double(n, e) for n, e in enumerate(cl_exact)]))

    with mp.workdps(BESSEL_DPS):
        zeros = bessel_zeros(J1_COUNT)
        tables.append(rounded_table("JZ", zeros[:JZ_COUNT]))
        tables.append(rounded_table("J1", j1_squared(zeros)))
    return tables


def check_known_values(tables: Sequence[Table]) -> None:
    by_name = {t.name: t for t in tables}
    wrong = [
        f"{name}[{i}] = {by_name[name].values[i]!r}, expected {expected!r}"
        for (name, i), expected in KNOWN_VALUES.items()
        if by_name[name].values[i] != expected
    ]
    if wrong:
        raise AssertionError("generated values disagree with known values:\n  " + "\n  ".join(wrong))


def check_margins(tables: Sequence[Table]) -> None:
    """No computed value may sit within its own working error of a midpoint."""
    floor = Fraction(1, 10**12)
    for t in tables:
        for i, (e, d) in enumerate(zip(t.exact, t.values)):
            if (t.name, i) != ("Cl", CL_TIE_INDEX) and midpoint_margin(e, d) < floor:
                raise AssertionError(f"{t.name}[{i}] lies within 1e-12 ulp of a rounding midpoint")


def report_margins(tables: Sequence[Table], out: TextIO) -> None:
    print("# table entry value margin_ulp (distance from nearest rounding midpoint)", file=out)
    overall: list[tuple[Fraction, str]] = []
    for t in tables:
        for i, (e, d) in enumerate(zip(t.exact, t.values)):
            m = midpoint_margin(e, d)
            print(f"{t.name} {i} {d!r} {float(m):.3e}", file=out)
            if (t.name, i) != ("Cl", CL_TIE_INDEX):
                overall.append((m, f"{t.name}[{i}]"))
    groups: dict[str, Callable[[str], bool]] = {
        "angles": lambda name: "ThetaZero" in name,
        "weights": lambda name: name.startswith(("EvenW", "OddW")),
        "Cl (except the tie Cl[62])": lambda name: name == "Cl",
        "JZ": lambda name: name == "JZ",
        "J1": lambda name: name == "J1",
    }
    for label, belongs in groups.items():
        m, where = min((m, w) for m, w in overall if belongs(w.split("[")[0]))
        print(f"# minimum margin, {label}: {float(m):.3e} ulp at {where}", file=out)
    m, where = min(overall)
    print(f"# minimum margin overall: {float(m):.3e} ulp at {where}", file=out)


# --- output ---------------------------------------------------------------------

HEADER = """\
// GENERATED FILE - DO NOT EDIT BY HAND.
// Generated by tools/gen_tables.py; regenerate with:
//     python tools/gen_tables.py --output src/families/legendre/tables.inc
//
// Gauss-Legendre tables for orders n = 2 .. 100 and Bessel data for the
// asymptotic evaluator above order 100.
//
// EvenThetaZeroL / EvenWL (n = 2L) and OddThetaZeroL / OddWL (n = 2L + 1) hold
// the angles theta (x = cos theta) of the L nodes with x > 0 and their weights
// w = 2 / ((1 - x^2) P_n'(x)^2); entry 0 is the node nearest pi/2, entry L - 1
// the node nearest theta = 0.  The angles come from Newton iteration on
// P_n(cos theta) (three-term recurrence) in mpmath with {legendre_dps} digits, by
// tools/reference.py.
// Cl[n] is P_n(0) for even n and P_n'(0) for odd n, from the exact rationals;
// Cl[62] is an exact tie and holds the neighbour of larger magnitude.
// JZ[i] is the zero j_(0,i+1) of J0 and J1[i] is J1(j_(0,i+1))^2 at the exact
// zero, both in mpmath with {bessel_dps} digits.
//
// Every value is rounded once, directly, to the nearest double and written as
// the shortest decimal that converts back to it.
// This file is included inside the anonymous namespace of src/families/legendre/legendre.cpp.
"""

LINE_WIDTH = 100
VALUES_PER_LINE = 4


def format_array(ctype: str, name: str, items: Sequence[str]) -> str:
    one_line = f"constexpr {ctype} {name}[{len(items)}] = {{{', '.join(items)}}};"
    if len(one_line) <= LINE_WIDTH:
        return one_line + "\n"
    rows = [
        "    " + ", ".join(items[i : i + VALUES_PER_LINE]) + ","
        for i in range(0, len(items), VALUES_PER_LINE)
    ]
    return f"constexpr {ctype} {name}[{len(items)}] = {{\n" + "\n".join(rows) + "\n};\n"


def render(tables: Sequence[Table]) -> str:
    parts = [HEADER.format(legendre_dps=LEGENDRE_DPS, bessel_dps=BESSEL_DPS)]
    by_name = {t.name: t for t in tables}

    def emit(names: Iterable[str]) -> None:
        parts.append("\n")
        for name in names:
            parts.append(format_array("double", name, [repr(v) for v in by_name[name].values]))

    for prefix, count in (
        ("EvenThetaZero", 50),
        ("EvenW", 50),
        ("OddThetaZero", 49),
        ("OddW", 49),
    ):
        emit(f"{prefix}{L}" for L in range(1, count + 1))

    parts.append("\n")
    for pointer_name, prefix, count in (
        ("EvenThetaZeros", "EvenThetaZero", 50),
        ("EvenWeights", "EvenW", 50),
        ("OddThetaZeros", "OddThetaZero", 49),
        ("OddWeights", "OddW", 49),
    ):
        parts.append(
            format_array("const double*", pointer_name, [f"{prefix}{L}" for L in range(1, count + 1)])
        )

    parts.append("\n// P_n(0) for even n, P_n'(0) for odd n, n = 0 .. 100.\n")
    parts.append(format_array("double", "Cl", [repr(v) for v in by_name["Cl"].values]))
    parts.append("\n// Zeros j_(0,1) .. j_(0,20) of J0.\n")
    parts.append(format_array("double", "JZ", [repr(v) for v in by_name["JZ"].values]))
    parts.append("\n// J1(j_(0,k))^2 at the exact zeros, k = 1 .. 21.\n")
    parts.append(format_array("double", "J1", [repr(v) for v in by_name["J1"].values]))
    return "".join(parts)


def write_text(text: str, output: Path | None) -> None:
    if output is None:
        sys.stdout.write(text)
        return
    output.parent.mkdir(parents=True, exist_ok=True)
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


# --- tables of the faithful evaluator ---------------------------------------------
#
# The faithful evaluator carries its main terms in double-double: every constant
# it needs is split as hi + lo, hi the nearest double to the exact value and lo
# the nearest double to the remainder, so hi + lo is within 2^-106 relative of
# the exact value.  For the orders up to MAX_ORDER it needs no arithmetic at all:
# theta, pi - theta, x = cos theta and w of every node are tabulated, each the
# nearest double to the exact value.

# Step of the sine/cosine table: arguments t in [0, 1] are reduced to
# r = t - i/256 with |r| <= 1/512, where short polynomials in r suffice.
SINCOS_STEPS_PER_UNIT = 256
SINCOS_ENTRIES = SINCOS_STEPS_PER_UNIT + 1
# The weight factor 2/(j J1(j)^2) is tabulated where J1(j)^2 is (k = 1 .. 21).
WEIGHT_FACTOR_COUNT = J1_COUNT


def split_double_double(exact: Fraction) -> tuple[float, float]:
    hi = nearest_double(exact)
    return hi, nearest_double(exact - Fraction(hi))


@dataclass(frozen=True)
class FaithfulTables:
    """Everything in src/families/legendre/faithful/tables.inc, as exact values and doubles."""

    pi: tuple[float, float]
    zeros: list[tuple[float, float]]  # j_(0,k), k = 1 .. JZ_COUNT
    weight_factors: list[tuple[float, float]]  # 2 / (j_(0,k) J1(j_(0,k))^2)
    sincos: list[tuple[float, float, float, float]]  # sin hi, lo, cos hi, lo of i/256
    offsets: list[int]  # first slot of order n in the per-node arrays
    nodes: dict[str, Table]  # Theta, ThetaMirror, X, W of the orders 1 .. MAX_ORDER


def lower_half_nodes(rules: dict[int, Rule], n: int) -> list[tuple[mpf | None, Fraction | mpf]]:
    """(theta, w) of the nodes k = 1 .. (n + 1)/2 counted from x = +1; theta None at the centre."""
    nodes: list[tuple[mpf | None, Fraction | mpf]] = []
    if n >= 2:
        rule = rules[n]
        nodes = list(zip(rule.angles[::-1], rule.weights[::-1]))
    if n % 2:
        nodes.append((None, Fraction(2) / exact_cl(n) ** 2))
    return nodes


def build_faithful_tables(rules: dict[int, Rule]) -> FaithfulTables:
    with mp.workdps(LEGENDRE_DPS):
        pi = split_double_double(exact_fraction(+mp.pi))
        sincos = []
        for i in range(SINCOS_ENTRIES):
            t = mpf(i) / SINCOS_STEPS_PER_UNIT
            sincos.append(
                split_double_double(exact_fraction(mp.sin(t)))
                + split_double_double(exact_fraction(mp.cos(t)))
            )
        columns: dict[str, list[Fraction]] = {"Theta": [], "ThetaMirror": [], "X": [], "W": []}
        offsets = [0, 0]
        half_pi = exact_fraction(mp.pi / 2)
        for n in range(1, MAX_ORDER + 1):
            for theta, weight in lower_half_nodes(rules, n):
                if theta is None:  # the centre: theta = pi/2, x = 0
                    columns["Theta"].append(half_pi)
                    columns["ThetaMirror"].append(half_pi)
                    columns["X"].append(Fraction(0))
                else:
                    columns["Theta"].append(exact_fraction(theta))
                    columns["ThetaMirror"].append(exact_fraction(mp.pi - theta))
                    columns["X"].append(exact_fraction(mp.cos(theta)))
                columns["W"].append(weight if isinstance(weight, Fraction) else exact_fraction(weight))
            offsets.append(len(columns["W"]))
    with mp.workdps(BESSEL_DPS):
        zeros = bessel_zeros(J1_COUNT)
        squares = j1_squared(zeros)
        zero_parts = [split_double_double(exact_fraction(j)) for j in zeros[:JZ_COUNT]]
        factors = [
            split_double_double(exact_fraction(2 / (j * s)))
            for j, s in zip(zeros[:WEIGHT_FACTOR_COUNT], squares)
        ]
    nodes = {
        name: Table(f"Faithful{name}", exact, [nearest_double(e) for e in exact])
        for name, exact in columns.items()
    }
    return FaithfulTables(pi, zero_parts, factors, sincos, offsets, nodes)


def check_faithful_tables(tables: FaithfulTables) -> None:
    """Known values, the node count, and no value too close to a rounding midpoint."""
    count = sum((n + 1) // 2 for n in range(1, MAX_ORDER + 1))
    if tables.offsets[-1] != count or tables.offsets[1] != 0:
        raise AssertionError(f"faithful node tables hold {tables.offsets[-1]} nodes, expected {count}")
    if tables.pi != (3.141592653589793, 1.2246467991473532e-16):
        raise AssertionError(f"pi split as {tables.pi}")
    if tables.zeros[19][0] != 62.048469190227166:
        raise AssertionError("j_(0,20) rounded to the wrong side of its midpoint")
    cos_half = tables.sincos[SINCOS_STEPS_PER_UNIT // 2]
    if cos_half[0] != 0.479425538604203 or cos_half[2] != 0.8775825618903728:
        raise AssertionError(f"sin/cos of 1/2 came out as {cos_half}")
    known = {  # order 3: x = sqrt(3/5), w = 5/9 and 8/9; order 2: x = 1/sqrt(3)
        ("X", 1): 0.5773502691896257,
        ("W", 1): 1.0,
        ("X", 2): 0.7745966692414834,
        ("W", 2): 0.5555555555555556,
        ("X", 3): 0.0,
        ("Theta", 3): 1.5707963267948966,
        ("W", 3): 0.8888888888888888,
    }
    for (name, i), expected in known.items():
        if tables.nodes[name].values[i] != expected:
            raise AssertionError(f"Faithful{name}[{i}] = {tables.nodes[name].values[i]!r}, not {expected!r}")
    check_margins(list(tables.nodes.values()))


FAITHFUL_HEADER = """\
// GENERATED FILE - DO NOT EDIT BY HAND.
// Generated by tools/gen_tables.py; regenerate with:
//     python tools/gen_tables.py --output src/families/legendre/tables.inc
//         --faithful-output src/families/legendre/faithful/tables.inc
// (one command line).
//
// Tables of the faithful evaluator.  A double-double constant is stored as
// hi, lo: hi the nearest double to the exact value, lo the nearest double to
// the remainder (within 2^-106 relative of the exact value together), all
// computed in mpmath with {dps} digits.
//
// FaithfulPi:           pi.
// FaithfulZeros:        j_(0,k), the zeros of J0, k = 1 .. {jz}.
// FaithfulWeightFactor: 2 / (j_(0,k) J1(j_(0,k))^2), k = 1 .. {wf}, J1 at the exact zero.
// FaithfulSinCos:       sin hi, sin lo, cos hi, cos lo of i/{steps}, i = 0 .. {steps}.
// FaithfulThetaMirror, FaithfulX: for every order n = 1 .. {max_order} and its
// nodes k = 1 .. (n + 1)/2 counted from x = +1, at slot FaithfulOffset[n] + k - 1:
// the nearest doubles to pi - theta and x = cos theta (at the centre of an odd
// order theta = pi/2, x = 0).  Theta and the weight of every other node are the
// entries of src/families/legendre/tables.inc (the same nearest doubles).
// FaithfulCentreW:      the nearest double to the centre weight 2 / P_n'(0)^2 of
// the odd order n = 2i + 1 at index i.
//
// This file is included inside an anonymous namespace of the faithful evaluator.
"""


def render_faithful(tables: FaithfulTables) -> str:
    parts = [
        FAITHFUL_HEADER.format(
            dps=LEGENDRE_DPS,
            jz=JZ_COUNT,
            wf=WEIGHT_FACTOR_COUNT,
            steps=SINCOS_STEPS_PER_UNIT,
            max_order=MAX_ORDER,
        ),
        "\n",
    ]

    def flat(rows: Iterable[tuple[float, ...]]) -> list[str]:
        return [repr(value) for row in rows for value in row]

    parts.append(format_array("double", "FaithfulPi", flat([tables.pi])))
    parts.append(format_array("double", "FaithfulZeros", flat(tables.zeros)))
    parts.append(format_array("double", "FaithfulWeightFactor", flat(tables.weight_factors)))
    parts.append(format_array("double", "FaithfulSinCos", flat(tables.sincos)))
    parts.append("\n")
    parts.append(format_array("unsigned", "FaithfulOffset", [str(o) for o in tables.offsets]))
    for name in ("ThetaMirror", "X"):
        parts.append(format_array("double", f"Faithful{name}", [repr(v) for v in tables.nodes[name].values]))
    # Only the centre weights: the weights of the other nodes are in the core's tables.
    weights = tables.nodes["W"].values
    centres = [weights[tables.offsets[n] + n // 2] for n in range(1, MAX_ORDER + 1, 2)]
    parts.append(format_array("double", "FaithfulCentreW", [repr(v) for v in centres]))
    return "".join(parts)


# --- tabulated nodes of the faithful evaluator above order 100 --------------------------
#
# Where the faithful evaluator's double-double expansion does not decide the
# rounding (src/families/legendre/faithful/refined_nodes.hpp says which nodes, and why), it reads
# theta, pi - theta, x and w from src/families/legendre/faithful/refined_tables.inc instead: each
# the nearest double to the exact value of tools/reference.py.

REFINED_LIMITS_HEADER = (
    Path(__file__).resolve().parents[1] / "src" / "families" / "legendre" / "faithful" / "refined_nodes.hpp"
)
REFINED_LIMIT_NAMES = ("kRefinedAllNodesMaxOrder", "kRefinedMaxOrder", "kRefinedMaxDistance")
# Nodes per task of the worker processes.
REFINED_CHUNK = 250


@dataclass(frozen=True)
class RefinedLimits:
    all_nodes_max_order: int
    max_order: int
    max_distance: int

    def selects(self, n: int, k: int) -> bool:
        return n <= self.all_nodes_max_order or (n <= self.max_order and n + 1 - 2 * k <= self.max_distance)

    def first_index(self, n: int) -> int:
        """The first tabulated k of order n, as the C++ lookup computes it."""
        return 1 if n <= self.all_nodes_max_order else (n + 2 - self.max_distance) // 2


def refined_limits() -> RefinedLimits:
    text = REFINED_LIMITS_HEADER.read_text(encoding="utf-8")
    values = []
    for name in REFINED_LIMIT_NAMES:
        match = re.search(rf"constexpr unsigned long {name} = (\d+);", text)
        if match is None:
            raise AssertionError(f"{name} not found in {REFINED_LIMITS_HEADER}")
        values.append(int(match.group(1)))
    return RefinedLimits(*values)


def refined_cases(limits: RefinedLimits) -> dict[int, list[int]]:
    """The tabulated lower-half indices k of every order MAX_ORDER + 1 .. max_order."""
    cases: dict[int, list[int]] = {}
    for n in range(MAX_ORDER + 1, limits.max_order + 1):
        ks = [k for k in range(1, (n + 1) // 2 + 1) if limits.selects(n, k)]
        if ks != list(range(limits.first_index(n), (n + 1) // 2 + 1)):
            raise AssertionError(
                f"order {n}: tabulated indices {ks[:3]}... do not start at the lookup's first index"
            )
        cases[n] = ks
    return cases


def _exact_rows(cases: Sequence[tuple[int, int]]) -> list[tuple[Fraction, Fraction, Fraction, Fraction]]:
    return [reference.exact_values(n, k) for n, k in cases]


@dataclass(frozen=True)
class RefinedTable:
    limits: RefinedLimits
    offsets: list[int]  # slot of the first tabulated node of order MAX_ORDER + 1 + i; last: the count
    orders: list[int]  # the order of each slot
    nodes: Table  # theta, pi - theta, x, w of every slot, flattened


def build_refined_table(jobs: int) -> RefinedTable:
    limits = refined_limits()
    cases = refined_cases(limits)
    flat_cases = [(n, k) for n, ks in cases.items() for k in ks]
    chunks = [flat_cases[i : i + REFINED_CHUNK] for i in range(0, len(flat_cases), REFINED_CHUNK)]
    if jobs > 1:
        with ProcessPoolExecutor(jobs) as pool:
            rows = [row for chunk in pool.map(_exact_rows, chunks) for row in chunk]
    else:
        rows = [row for chunk in chunks for row in _exact_rows(chunk)]
    exact = [value for row in rows for value in row]
    offsets = [0]
    for ks in cases.values():
        offsets.append(offsets[-1] + len(ks))
    return RefinedTable(
        limits,
        offsets,
        [n for n, _ in flat_cases],
        Table("RefinedNodes", exact, [nearest_double(e) for e in exact]),
    )


REFINED_COLUMNS = ("theta", "pi - theta", "x", "w")


def refined_nearest_tie(table: RefinedTable) -> tuple[Fraction, str]:
    """The smallest distance of any entry from a rounding midpoint, and where."""

    def where(i: int) -> str:
        slot, n = i // 4, table.orders[i // 4]
        k = slot - table.offsets[n - MAX_ORDER - 1] + table.limits.first_index(n)
        return f"{REFINED_COLUMNS[i % 4]} of n = {n}, k = {k}"

    margin, i = min(
        (midpoint_margin(e, d), i) for i, (e, d) in enumerate(zip(table.nodes.exact, table.nodes.values))
    )
    return margin, where(i)


def check_refined_table(table: RefinedTable) -> None:
    """Count, known values (order 101, and the centre of order 301), margins."""
    limits = table.limits
    count = sum((n + 1) // 2 for n in range(MAX_ORDER + 1, limits.all_nodes_max_order + 1))
    count += sum(
        (n + 1) // 2 - limits.first_index(n) + 1
        for n in range(limits.all_nodes_max_order + 1, limits.max_order + 1)
    )
    if table.offsets[-1] != count or len(table.nodes.values) != 4 * count:
        raise AssertionError(f"refined table holds {table.offsets[-1]} nodes, expected {count}")
    values = table.nodes.values
    known = {
        0: 0.023692766811651018,  # theta of n = 101, k = 1
        2: 0.9997193395297703,  # its x
        3: 0.0007202317064018636,  # its weight
    }
    centre = table.offsets[limits.all_nodes_max_order + 1 - (MAX_ORDER + 1) + 1] - 1  # n = 301, k = 151
    if values[4 * centre : 4 * centre + 3] != [1.5707963267948966, 1.5707963267948966, 0.0]:
        raise AssertionError(f"centre of order 301 tabulated as {values[4 * centre : 4 * centre + 4]}")
    for i, expected in known.items():
        if values[i] != expected:
            raise AssertionError(f"RefinedNodes[{i}] = {values[i]!r}, not {expected!r}")
    check_margins([table.nodes])


REFINED_HEADER = """\
// GENERATED FILE - DO NOT EDIT BY HAND.
// Generated by tools/gen_tables.py; regenerate with:
//     python tools/gen_tables.py --output src/families/legendre/tables.inc
//         --faithful-output src/families/legendre/faithful/tables.inc
//         --refined-output src/families/legendre/faithful/refined_tables.inc
// (one command line).
//
// The nodes from order {first} on that the faithful evaluator reads instead of
// summing its expansion (see refined_nodes.hpp): every node k = 1 .. (n + 1)/2
// of the orders {first} .. {all_max}, and the nodes with m = n + 1 - 2k <= {distance}
// of the orders {next} .. {max_order}; {count} nodes in all. RefinedOffset[n - {first}] is the
// slot of the first tabulated node of order n (slots run through k), and
// RefinedNodes[4 * slot ..] holds theta, pi - theta, x = cos theta and w, each
// the nearest double to the exact value: Newton on P_n(cos theta) in mpmath
// with {digits} digits (tools/reference.py); at the centre of an odd order
// theta = pi/2 and x = 0.
// Nearest approach of any entry to a rounding midpoint: {margin:.2e} ulp
// ({where}).
//
// This file is included inside an anonymous namespace of refined_nodes.cpp.
"""


def render_refined(table: RefinedTable) -> str:
    limits = table.limits
    margin, where = refined_nearest_tie(table)
    parts = [
        REFINED_HEADER.format(
            first=MAX_ORDER + 1,
            all_max=limits.all_nodes_max_order,
            distance=limits.max_distance,
            next=limits.all_nodes_max_order + 1,
            max_order=limits.max_order,
            count=table.offsets[-1],
            digits=reference.DIGITS,
            margin=float(margin),
            where=where,
        ),
        "\n",
        f"constexpr unsigned long RefinedFirstOrder = {MAX_ORDER + 1};\n",
        format_array("unsigned", "RefinedOffset", [str(o) for o in table.offsets]),
        f"constexpr double RefinedNodes[{len(table.nodes.values)}] = {{\n",
    ]
    values = table.nodes.values
    for slot, n in enumerate(table.orders):
        if slot == table.offsets[n - MAX_ORDER - 1]:
            parts.append(f"    // n = {n}\n")
        parts.append("    " + ", ".join(repr(v) for v in values[4 * slot : 4 * slot + 4]) + ",\n")
    parts.append("};\n")
    return "".join(parts)


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", type=Path, help="file to write (default: standard output)")
    parser.add_argument(
        "--report",
        action="store_true",
        help="print each value's distance from the nearest rounding midpoint to stderr",
    )
    parser.add_argument(
        "--faithful-output",
        type=Path,
        help="also write the tables of the faithful evaluator (src/families/legendre/faithful/tables.inc) here",
    )
    parser.add_argument(
        "--refined-output",
        type=Path,
        help="also write the faithful evaluator's tabulated nodes above order 100 "
        "(src/families/legendre/faithful/refined_tables.inc) here",
    )
    parser.add_argument(
        "--jobs", type=int, default=2, help="processes for the tabulated nodes above order 100"
    )
    args = parser.parse_args(argv)

    check_rounding()
    rules = legendre_rules()
    tables = build_tables(rules)
    check_known_values(tables)
    check_margins(tables)
    if args.report:
        report_margins(tables, sys.stderr)

    write_text(render(tables), args.output)
    if args.faithful_output is not None:
        faithful = build_faithful_tables(rules)
        check_faithful_tables(faithful)
        write_text(render_faithful(faithful), args.faithful_output)
    if args.refined_output is not None:
        refined = build_refined_table(args.jobs)
        check_refined_table(refined)
        write_text(render_refined(refined), args.refined_output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
