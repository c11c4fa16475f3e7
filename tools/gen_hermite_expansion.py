#!/usr/bin/env python3
"""Generate src/families/hermite/expansion.inc: the coefficients of the
large-order expansion of the Gauss–Hermite nodes and weights in the bulk.

The Hermite function y = e^{−x²/2} H_n(x) solves y'' + (ν − x²) y = 0, ν = 2n + 1.
Write it y = M sin α with a phase α that does not oscillate (the companion
solution M cos α of the same size). At the zeros α is a multiple of π and the
scaled Gauss weight is exactly w e^{x²} = π / α'(x): Christoffel–Darboux gives
w e^{x²} = 2 / φ_n'(x)² for the orthonormal Hermite function φ_n, φ_n'² = |W| α'
at a zero, and the Wronskian W of the pair is 2/π (the node sums of a smooth
integrand in the variable α are trapezoidal sums, exact beyond all orders, and
the rule integrates e^{−x²} exactly). α' solves Kummer's equation
    α'² = ν − x² + ¾ (α''/α')² − ½ α'''/α'.
With x = √ν t and α'(x) = √ν f(t), y = f² obeys
    y³ = (1 − t²) y² + ν^{−2} (5/16 y'² − ¼ y y''),
so y = Σ_j ν^{−2j} y_j(t), y_0 = 1 − t², each y_j found from the equation's
coefficient of ν^{−2j}; then
    f = √(1 − t²) (1 + Σ_{j≥1} E^j p_j(t)),        E = 1/(ν² (1 − t²)³),
    α(x) − α(0) = ν F_0(t) + ν t (1 − t²)^{3/2} Σ_{j≥1} E^j q_j(t),
    F_0(t) = ½ (arcsin t + t √(1 − t²)),
with polynomials p_j and q_j in t² (q_j from d/dt [t q_j (1 − t²)^{3/2−3j}] =
p_j (1 − t²)^{1/2−3j}, solved term by term; no arcsin survives beyond F_0).
The terms decrease while E^{−1/2} = ν (1 − t²)^{3/2} (about 4.7 times the
index of the zero counted from the largest) is large: see TERMS.

Also written: π and π/2, and the reciprocal factorials 1/k! for the double-double sine and
cosine. Every coefficient is exact rational arithmetic, rounded once to a
double-double {hi, lo} (hi + lo within 2^−106 of the exact value).

    python tools/gen_hermite_expansion.py --output src/families/hermite/expansion.inc
"""

from __future__ import annotations

import argparse
import sys
from collections.abc import Sequence
from fractions import Fraction
from pathlib import Path

import mpmath

# Terms kept: at E^{−1/2} ≥ 470 (the zeros 100 and more below the largest) the
# first omitted one is below 2^−120 of the sum (see bound_of_first_omitted).
TERMS = 10
# Sine and cosine by their Taylor series on |r| ≤ 0.8: the terms from r^30/30! on
# are below 2^−110 of the sum.
FACTORIALS = 31
# Where E ≤ 2^DOUBLE_TAIL_LOG2_E (about the zero 40 below the largest), the terms
# from the first whose rounding in plain double stays below 2^DOUBLE_TAIL_LOG2_ERROR
# of the sum on are summed in double: see double_tail_bound.
DOUBLE_TAIL_LOG2_E = -15
DOUBLE_TAIL_LOG2_ERROR = -100

Poly = list[Fraction]  # coefficients in t, lowest first


def trim(p: Poly) -> Poly:
    while len(p) > 1 and p[-1] == 0:
        p = p[:-1]
    return p


def add(p: Poly, q: Poly) -> Poly:
    size = max(len(p), len(q))
    return trim(
        [(p[i] if i < len(p) else Fraction(0)) + (q[i] if i < len(q) else Fraction(0)) for i in range(size)]
    )


def mul(p: Poly, q: Poly) -> Poly:
    out = [Fraction(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        if a:
            for j, b in enumerate(q):
                out[i + j] += a * b
    return trim(out)


def times(p: Poly, c: Fraction | int) -> Poly:
    return trim([a * c for a in p])


def derivative(p: Poly) -> Poly:
    return trim([i * a for i, a in enumerate(p)][1:] or [Fraction(0)])


U: Poly = [Fraction(1), Fraction(0), Fraction(-1)]  # 1 − t²


def power(p: Poly, k: int) -> Poly:
    out: Poly = [Fraction(1)]
    for _ in range(k):
        out = mul(out, p)
    return out


def divide_exact(p: Poly, q: Poly) -> Poly | None:
    """p / q when q divides p, else None."""
    p = list(p)
    if len(p) < len(q):
        return None if any(p) else [Fraction(0)]
    out = [Fraction(0)] * (len(p) - len(q) + 1)
    for i in range(len(out) - 1, -1, -1):
        c = p[i + len(q) - 1] / q[-1]
        out[i] = c
        for j, b in enumerate(q):
            p[i + j] -= c * b
    return trim(out) if not any(p) else None


class Rational:
    """N(t) / (1 − t²)^d."""

    def __init__(self, numerator: Poly, d: int) -> None:
        self.n, self.d = trim(numerator), d

    def __add__(self, other: Rational) -> Rational:
        d = max(self.d, other.d)
        return Rational(add(mul(self.n, power(U, d - self.d)), mul(other.n, power(U, d - other.d))), d)

    def __sub__(self, other: Rational) -> Rational:
        return self + Rational(times(other.n, -1), other.d)

    def __mul__(self, other: Rational) -> Rational:
        return Rational(mul(self.n, other.n), self.d + other.d)

    def scaled(self, c: Fraction) -> Rational:
        return Rational(times(self.n, c), self.d)

    def derivative(self) -> Rational:
        # (N / U^d)' = (N' U + 2 d t N) / U^(d+1)
        return Rational(
            add(mul(derivative(self.n), U), mul([Fraction(0), Fraction(2 * self.d)], self.n)), self.d + 1
        )

    def reduced(self) -> Rational:
        n, d = self.n, self.d
        while d > 0:
            q = divide_exact(n, U)
            if q is None:
                break
            n, d = q, d - 1
        return Rational(n, d)


ZERO = Rational([Fraction(0)], 0)


def squared_phase_terms(terms: int) -> list[Rational]:
    """y_0 … y_terms of y = f² = Σ ν^{−2j} y_j."""
    ys = [Rational(U, 0)]
    for j in range(1, terms + 1):
        known = ZERO  # the coefficient of ν^{−2j} in y³ − U y² without y_j
        for a in range(j + 1):
            for b in range(j + 1 - a):
                if j not in (a, b, j - a - b):
                    known = known + ys[a] * ys[b] * ys[j - a - b]
        for a in range(1, j):
            known = known - ys[a] * ys[j - a] * Rational(U, 0)
        bracket = ZERO
        for a in range(j):
            da, db = ys[a].derivative(), ys[j - 1 - a].derivative()
            bracket = (
                bracket + (da * db).scaled(Fraction(5, 16)) - (ys[a] * db.derivative()).scaled(Fraction(1, 4))
            )
        # the y_j terms: 3 y_0² y_j − 2 U y_0 y_j = U² y_j
        ys.append(Rational((bracket - known).n, (bracket - known).d + 2).reduced())
    return ys


def phase_derivative_terms(terms: int) -> list[Poly]:
    """p_1 … p_terms: f / √(1 − t²) = 1 + Σ E^j p_j, p_j = g_j (1 − t²)^{3j}."""
    ys = squared_phase_terms(terms)
    z = [ZERO] + [Rational(y.n, y.d + 1).reduced() for y in ys[1:]]  # y / (1 − t²) − 1
    g = [Rational([Fraction(1)], 0)]
    for j in range(1, terms + 1):  # √(1 + Z): 2 g_j = Z_j − Σ g_a g_{j−a}
        acc = z[j]
        for a in range(1, j):
            acc = acc - g[a] * g[j - a]
        g.append(acc.scaled(Fraction(1, 2)).reduced())
    out = []
    for j in range(1, terms + 1):
        assert g[j].d <= 3 * j, (j, g[j].d)
        out.append(mul(g[j].n, power(U, 3 * j - g[j].d)))
    return out


def phase_terms(p: Poly, j: int) -> Poly:
    """q (in powers of t²) with d/dt [t q(t²) (1 − t²)^{3/2−3j}] = p (1 − t²)^{1/2−3j}.
    The coefficient of t^{2i} reads (2i + 1) q_i + (6j − 2i − 2) q_{i−1} = p_{2i}: q
    follows term by term and ends at i = 3j − 2, where the factor 6j − 2i − 2 vanishes."""
    even = p[0::2]
    assert all(c == 0 for c in p[1::2]) and len(even) <= 3 * j
    q: list[Fraction] = []
    for i in range(3 * j - 1):
        pi = even[i] if i < len(even) else Fraction(0)
        previous = q[i - 1] if i else Fraction(0)
        q.append((pi - (6 * j - 2 * i - 2) * previous) / (2 * i + 1))
    return trim(q)


def double_tail_bound(polys: Sequence[Poly], first: int) -> Fraction:
    """A bound on the rounding error of Σ_{j ≥ first} E^j c_j(t²) by Horner's rule in
    double (E rounded once, t² ≤ 1, E ≤ 2^DOUBLE_TAIL_LOG2_E): each term's value
    passes through at most 2 deg c_j + 2 (TERMS − j) + 4 roundings of relative 2^−53,
    on partial sums never larger than E^j Σ_i |c_{j,i}|."""
    e = Fraction(2) ** DOUBLE_TAIL_LOG2_E
    total = Fraction(0)
    for j in range(first, TERMS + 1):
        c = polys[j - 1]
        roundings = 2 * (len(c) - 1) + 2 * (TERMS - j) + 4
        total += roundings * Fraction(1, 2**53) * e**j * sum(abs(v) for v in c)
    return total


def first_double_term(*tables: Sequence[Poly]) -> int:
    """The smallest index from which every table's tail may be summed in double."""
    limit = Fraction(2) ** DOUBLE_TAIL_LOG2_ERROR
    return next(j for j in range(1, TERMS + 2) if all(double_tail_bound(t, j) <= limit for t in tables))


def double_double(value: Fraction) -> tuple[float, float]:
    hi = float(value)
    return hi, float(value - Fraction(hi))


def render_array(name: str, values: Sequence[Fraction], comment: str) -> list[str]:
    lines = [f"// {comment}", f"constexpr DD {name}[{len(values)}] = {{"]
    for v in values:
        hi, lo = double_double(v)
        lines.append(f"    {{{hi.hex()}, {lo.hex()}}},")
    lines.append("};")
    return lines


def render(command: str) -> str:
    ps = phase_derivative_terms(TERMS)
    lines = [
        "// GENERATED FILE - DO NOT EDIT BY HAND.",
        "// Generated by tools/gen_hermite_expansion.py; regenerate with:",
        f"//     python tools/gen_hermite_expansion.py {command}",
        "//",
        "// Double-double coefficients {hi, lo}: hi + lo within 2^-106 of the exact rational.",
        f"constexpr int kBulkTerms = {TERMS};",
    ]
    p_flat: list[Fraction] = []
    q_flat: list[Fraction] = []
    p_start, q_start = [0], [0]
    p_polys: list[Poly] = []
    q_polys: list[Poly] = []
    for j, p in enumerate(ps, start=1):
        p_polys.append(p[0::2])
        p_flat += p[0::2]
        p_start.append(len(p_flat))
        q = phase_terms(p, j)
        q_polys.append(q)
        q_flat += q
        q_start.append(len(q_flat))
    first = first_double_term(p_polys, q_polys)
    p_bound = float(mpmath.log(double_tail_bound(p_polys, first), 2))
    q_bound = float(mpmath.log(double_tail_bound(q_polys, first), 2))
    lines += [
        "// Where E <= kDoubleTailMaxE the terms j = kFirstDoubleTerm ... kBulkTerms may be",
        "// summed by Horner's rule in plain double: their rounding errors stay below",
        f"// 2^{p_bound:.1f} (p_j) and 2^{q_bound:.1f} (q_j) in absolute value (t^2 <= 1).",
        f"constexpr int kFirstDoubleTerm = {first};",
        f"constexpr double kDoubleTailMaxE = 0x1p{DOUBLE_TAIL_LOG2_E};",
    ]
    lines += render_array(
        "kPhaseSlope", p_flat, "p_j(t) in powers of t^2, j = 1 ... kBulkTerms, from kPhaseSlopeStart[j - 1]"
    )
    lines.append(f"constexpr int kPhaseSlopeStart[{len(p_start)}] = {{{', '.join(map(str, p_start))}}};")
    lines += render_array(
        "kPhase", q_flat, "q_j(t) in powers of t^2, j = 1 ... kBulkTerms, from kPhaseStart[j - 1]"
    )
    lines.append(f"constexpr int kPhaseStart[{len(q_start)}] = {{{', '.join(map(str, q_start))}}};")
    with mpmath.workdps(60):
        for name, value in (("kPi", mpmath.pi), ("kHalfPi", mpmath.pi / 2)):
            hi = float(value)
            lines.append(f"constexpr DD {name}{{{hi.hex()}, {float(value - hi).hex()}}};")
    factorials = [Fraction(1)]
    for k in range(1, FACTORIALS):
        factorials.append(factorials[-1] / k)
    lines += render_array("kInverseFactorial", factorials, f"1/k!, k = 0 ... {FACTORIALS - 1}")
    return "\n".join(lines) + "\n"


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", type=Path, required=True)
    args = parser.parse_args(argv)
    args.output.write_text(render(f"--output {args.output.as_posix()}"), encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
