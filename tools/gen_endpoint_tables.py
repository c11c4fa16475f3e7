#!/usr/bin/env python3
"""Generate src/families/endpoint/tables.inc, the constants of the Gauss–Lobatto and
Gauss–Radau evaluator.

The method. The interior nodes are zeros of Jacobi polynomials P_m^(a,b)(cos θ):
(a, b) = (1, 1), m = n − 2 for Lobatto; (0, 1), m = n − 1 for left Radau. With
u(θ) = sin(θ/2)^(a+½) cos(θ/2)^(b+½) P_m^(a,b)(cos θ) and ρ = m + (a + b + 1)/2,

    u'' + (ρ² + q(θ)) u = 0,   q = (¼ − a²)/(4 sin²(θ/2)) + (¼ − b²)/(4 cos²(θ/2)).

A Liouville transform ζ(θ) = θ + Σ_{i≥1} ε^i g_i(θ), ε = ρ^−2, carries this
equation into Bessel's, W'' + (ρ² + (¼ − a²)/ζ²) W = 0 with u = ζ'^(−½) W(ζ), when

    ζ'² (1 + ε (¼ − a²)/ζ²) + ε {ζ, θ}/2 = 1 + ε q(θ)      ({·,·}: Schwarzian),

which is solved order by order in ε as power series in θ (q − (¼ − a²)/θ² is
analytic for |θ| < π). The regular solution is then ζ'^(−½) ζ^½ J_a(ρζ) up to a
constant, so its zeros are ζ(θ_k) = j_{a,k}/ρ exactly: inverting ζ gives

    θ_k = t + t·Σ_i ε^i f_i(t²),   t = j_{a,k}/ρ,

and the weights follow from u'(θ_k), with the constant fixed by u at θ = 0:

    Lobatto:     w = (ρ/(n(n − 1))) · sin θ_k · 2/(j J_2(j)²) · κ² θ'(t),
    left Radau:  w = (1/n) · sin θ_k · 2/(j J_1(j)²) · θ'(t)                (a = 0),

κ = 1/θ'(0). The product θ'(t)·sin θ_k/sin t = 1 + Σ_i ε^i W_i(t²) is expanded
and fitted as well, so that the evaluator needs the sine of t only. The Radau nodes
beyond θ = π/2 come from the other end: φ = π − θ, (a, b) = (1, 0), ρ = n, and
w = (1/n) · sin φ · 2/(j J_2(j)²) · κ² φ'(t). For k > 20 the zeros come from
McMahon's expansion in u = 1/β, β = π(k + a/2 − ¼), and 2/(j J_{a+1}(j)²) = π·S
from Hankel's modulus expansion, S = 1 + Σ_s [(2s − 1)!!/(2s)!!] Π_{r≤s}
(4a² − (2r − 1)²)/(2j)^(2s), rewritten as a series in u.

Orders up to kMaxTabulatedOrder come from tables of correctly rounded values
made by tools/reference.py; above it the expansion's truncation (six orders in
ε) is below 1e-22 relative.

Regenerate with:

    python tools/gen_endpoint_tables.py --output src/families/endpoint/tables.inc
"""

from __future__ import annotations

import argparse
import math
import sys
from collections.abc import Sequence
from fractions import Fraction
from pathlib import Path

import mpmath
import numpy as np
from mpmath import mpf

sys.path.insert(0, str(Path(__file__).resolve().parent))
import reference

# Orders up to here are tabulated.
MAX_TABULATED_ORDER = 64
# Orders of ε kept in the expansion, and the smallest ρ it serves.
EPS_ORDERS = 6
RHO_MIN = MAX_TABULATED_ORDER
# t² range of the fitted polynomials: every node has t ≤ π/2 + O(1/n).
S_MAX = (math.pi / 2 + 0.05) ** 2
# Tolerance of the fits: ε^i × (fit error of f_i) below this, relative to t.
FIT_TOLERANCE = 3e-22
# Tabulated Bessel zeros and weight factors: k = 1 .. ZERO_TABLE.
ZERO_TABLE = 20
# Series lengths: McMahon in u = 1/β through u^17, S(j) through j^−2·SERIES_TERMS.
MCMAHON_TERMS = 9
SERIES_TERMS = 9
# Power series length (in θ) of the Liouville transform.
SERIES_LENGTH = 140

LD = np.longdouble
FAMILIES = {"lobatto": (1, 1), "radau_near": (0, 1), "radau_far": (1, 0)}


# --- exact power series of the Liouville transform ------------------------------------


def _bernoulli(n: int) -> Fraction:
    p, q = mpmath.bernfrac(n)
    return Fraction(int(p), int(q))


def q_regular_part(a: int, b: int, length: int) -> list[Fraction]:
    """Taylor coefficients (in θ) of q(θ) − (¼ − a²)/θ², from
    1/sin²z − 1/z² = Σ_k −(−1)^k 2^(2k) B_2k (2k − 1) z^(2k−2)/(2k)! and
    1/cos²z = Σ_k (−1)^(k−1) 2^(2k) (2^(2k) − 1) B_2k (2k − 1) z^(2k−2)/(2k)!, z = θ/2."""
    ca, cb = Fraction(1, 4) - a * a, Fraction(1, 4) - b * b
    out = [Fraction(0)] * length
    for k in range(1, length // 2 + 2):
        j = 2 * k - 2
        if j >= length:
            break
        b2k = _bernoulli(2 * k)
        common = 2 ** (2 * k) * b2k * (2 * k - 1) / math.factorial(2 * k)
        sin_term = -((-1) ** k) * common
        cos_term = (-1) ** (k - 1) * (2 ** (2 * k) - 1) * common
        out[j] = (ca * sin_term + cb * cos_term) / 4 / Fraction(2) ** j
    return out


class Series:
    """A truncated series in ε and θ: c[i, j] is the coefficient of ε^i θ^j."""

    def __init__(self, c: np.ndarray) -> None:
        self.c = c

    @staticmethod
    def constant(value: float) -> Series:
        c = np.zeros((EPS_ORDERS + 1, SERIES_LENGTH), dtype=LD)
        c[0, 0] = value
        return Series(c)

    def __add__(self, other: Series) -> Series:
        return Series(self.c + other.c)

    def __sub__(self, other: Series) -> Series:
        return Series(self.c - other.c)

    def scaled(self, s: float | LD) -> Series:
        return Series(self.c * LD(s))

    def __mul__(self, other: Series) -> Series:
        c = np.zeros_like(self.c)
        for i1 in range(EPS_ORDERS + 1):
            if not self.c[i1].any():
                continue
            for i2 in range(EPS_ORDERS + 1 - i1):
                if other.c[i2].any():
                    c[i1 + i2] += np.convolve(self.c[i1], other.c[i2])[:SERIES_LENGTH]
        return Series(c)

    def derivative(self) -> Series:
        c = np.zeros_like(self.c)
        c[:, :-1] = self.c[:, 1:] * np.arange(1, SERIES_LENGTH, dtype=LD)
        return Series(c)

    def integral(self) -> Series:
        c = np.zeros_like(self.c)
        c[:, 1:] = self.c[:, :-1] / np.arange(1, SERIES_LENGTH, dtype=LD)
        return Series(c)

    def over_theta(self, power: int) -> Series:
        c = np.zeros_like(self.c)
        c[:, :-power] = self.c[:, power:]
        return Series(c)

    def times_eps(self) -> Series:
        c = np.zeros_like(self.c)
        c[1:] = self.c[:-1]
        return Series(c)

    def power_series(self, coefficients: Sequence[LD]) -> Series:
        """Σ_m coefficients[m]·self^m, for self = O(ε)."""
        out = Series.constant(0)
        term = Series.constant(1)
        for m in range(EPS_ORDERS + 1):
            out = out + term.scaled(coefficients[m])
            term = term * self
        return out


ONE_OVER_ONE_PLUS = [LD((-1) ** m) for m in range(EPS_ORDERS + 1)]
SQRT_ONE_PLUS = [LD(float(mpmath.binomial(0.5, m))) for m in range(EPS_ORDERS + 1)]


def liouville(a: int, b: int) -> tuple[Series, Series]:
    """(ζ − θ, ζ') as series in ε and θ, by fixed-point iteration on
    ζ'² = 1 + ε [q − (¼ − a²) ζ'²/ζ² − {ζ, θ}/2]."""
    ca = LD(0.25 - a * a)
    r = Series.constant(0)
    for j, v in enumerate(q_regular_part(a, b, SERIES_LENGTH)):
        r.c[0, j] = LD(v.numerator) / LD(v.denominator)
    one = Series.constant(1)
    slope = one  # ζ'
    for _ in range(EPS_ORDERS + 1):
        shift = (slope - one).integral()  # ζ − θ
        ratio = shift.over_theta(1).power_series(ONE_OVER_ONE_PLUS)  # θ/ζ
        # (¼ − a²)(1 − ζ'² θ²/ζ²)/θ²: regular, the bracket vanishes at θ = 0 to every order
        pole = (one - slope * slope * ratio * ratio).over_theta(2).scaled(ca)
        inverse = (slope - one).power_series(ONE_OVER_ONE_PLUS)
        d1 = slope.derivative()
        d2 = d1.derivative()
        log_d = d1 * inverse
        schwarzian = d2 * inverse - (log_d * log_d).scaled(1.5)
        bracket = r + pole - schwarzian.scaled(0.5)
        slope = bracket.times_eps().power_series(SQRT_ONE_PLUS)
    return (slope - one).integral(), slope


def compose_shift(g: Series, shift: Series) -> Series:
    """g(t + shift) as a series in ε and t, for shift = O(ε)."""
    out = Series.constant(0)
    term = Series.constant(1)
    derivative = g
    factorial = 1
    for d in range(EPS_ORDERS + 1):
        out = out + derivative * term.scaled(LD(1) / LD(factorial))
        term = term * shift
        derivative = derivative.derivative()
        factorial *= d + 1
    return out


def inverse_shift(a: int, b: int) -> Series:
    """θ(t) − t, where ζ(θ(t)) = t."""
    g, _ = liouville(a, b)
    shift = Series.constant(0)
    for _ in range(EPS_ORDERS + 1):
        shift = compose_shift(g, shift).scaled(-1)
    return shift


# --- fitted polynomials ----------------------------------------------------------------


def _ld_to_mpf(value: LD) -> mpf:
    p, q = value.as_integer_ratio()
    return mpf(p) / q


def chebyshev_fit(taylor: Sequence[mpf], tolerance: float, points: int = 60) -> list[mpf]:
    """Monomial coefficients (in s) of a Chebyshev interpolant on [0, S_MAX] of the
    power series `taylor`, truncated where the dropped terms are below `tolerance`."""

    def f(s: mpf) -> mpf:
        return mpmath.polyval(list(reversed(taylor)), s)

    nodes = [(1 + mpmath.cos(mpmath.pi * (k + mpf(0.5)) / points)) / 2 * S_MAX for k in range(points)]
    values = [f(s) for s in nodes]
    cheb = [
        sum(values[k] * mpmath.cos(mpmath.pi * j * (k + mpf(0.5)) / points) for k in range(points))
        * 2
        / points
        for j in range(points)
    ]
    cheb[0] /= 2
    degree = points - 1
    while degree > 0 and abs(cheb[degree]) < tolerance / 4:
        degree -= 1
    t_polys = [[mpf(1)], [mpf(0), mpf(1)]]
    for j in range(2, degree + 1):
        twice = [mpf(0)] + [2 * c for c in t_polys[j - 1]]
        lower = t_polys[j - 2] + [mpf(0)] * (len(twice) - len(t_polys[j - 2]))
        t_polys.append([x - y for x, y in zip(twice, lower)])
    in_u = [mpf(0)] * (degree + 1)
    for j in range(degree + 1):
        for i, c in enumerate(t_polys[j]):
            in_u[i] += cheb[j] * c
    scale = 2 / mpf(S_MAX)  # u = scale·s − 1
    in_s = [mpf(0)] * (degree + 1)
    for i, c in enumerate(in_u):
        for m in range(i + 1):
            in_s[m] += c * mpmath.binomial(i, m) * scale**m * (-1) ** (i - m)
    return in_s


def t_cot_t() -> Series:
    """t·cot t = Σ_k (−1)^k 2^(2k) B_2k t^(2k)/(2k)! as a series (ε^0 only)."""
    out = Series.constant(0)
    for k in range(SERIES_LENGTH // 2):
        c = (-1) ** k * 2 ** (2 * k) * _bernoulli(2 * k) / math.factorial(2 * k)
        out.c[0, 2 * k] = LD(c.numerator) / LD(c.denominator)
    return out


def weight_factor(shift: Series) -> Series:
    """θ'(t)·sin θ/sin t − 1 with θ = t + δ(t): sin(t + δ)/sin t = cos δ + (t cot t)(sin δ)/t."""
    one = Series.constant(1)
    cos_delta = shift.power_series(
        [LD((-1) ** (m // 2) / math.factorial(m)) if m % 2 == 0 else LD(0) for m in range(EPS_ORDERS + 1)]
    )
    sin_delta = shift.power_series(
        [LD((-1) ** (m // 2) / math.factorial(m)) if m % 2 == 1 else LD(0) for m in range(EPS_ORDERS + 1)]
    )
    ratio = cos_delta + t_cot_t() * sin_delta.over_theta(1)
    slope = one + shift.derivative()
    return slope * ratio - one


def fitted(series: Series, parity: int) -> list[list[float]]:
    """The ε^i rows (i = 1 .. EPS_ORDERS) of an odd (parity 1, divided by t) or even
    (parity 0) series, fitted as polynomials in s = t², double coefficients, lowest first."""
    eps = 1 / mpf(RHO_MIN) ** 2
    out = []
    with mpmath.workdps(40):
        for i in range(1, EPS_ORDERS + 1):
            taylor = [
                _ld_to_mpf(series.c[i, 2 * j + parity]) for j in range(SERIES_LENGTH // 2 - 2 * EPS_ORDERS)
            ]
            fit = chebyshev_fit(taylor, FIT_TOLERANCE / float(eps**i))
            out.append([float(c) for c in fit])
    return out


def family_polynomials(a: int, b: int) -> tuple[list[list[float]], list[list[float]]]:
    """f_1 .. f_6 of the angle, θ = t + t·Σ ε^i f_i(s), and W_1 .. W_6 of the weight,
    θ'(t)·sin θ/sin t = 1 + Σ ε^i W_i(s), each as double coefficients in s, lowest first."""
    shift = inverse_shift(a, b)
    return fitted(shift, 1), fitted(weight_factor(shift), 0)


# --- Bessel zeros ----------------------------------------------------------------------


def mcmahon(nu: int, terms: int) -> list[Fraction]:
    """j_{ν,k} − β in u = 1/β, β = π(k + ν/2 − ¼): the exact coefficients of u, u³, …,
    from J_ν = √(2/(πx)) (P cos χ − Q sin χ), χ = x − (ν/2 + ¼)π (Hankel), whose zero
    is j = β + δ with δ = −arctan(Q(j)/P(j))."""
    length = 2 * terms + 1

    def mul(p: list[Fraction], q: list[Fraction]) -> list[Fraction]:
        c = [Fraction(0)] * length
        for i, x in enumerate(p):
            if x:
                for j, y in enumerate(q[: length - i]):
                    c[i + j] += x * y
        return c

    def one_over_one_plus(e: list[Fraction]) -> list[Fraction]:
        out = [Fraction(0)] * length
        term = [Fraction(1)] + [Fraction(0)] * (length - 1)
        for _ in range(length):
            out = [x + y for x, y in zip(out, term)]
            term = [-c for c in mul(term, e)]
        return out

    def hankel(k: int) -> Fraction:
        p = Fraction(1)
        for r in range(1, k + 1):
            p *= Fraction(4 * nu * nu - (2 * r - 1) ** 2, 8 * r)
        return p

    u = [Fraction(0), Fraction(1)] + [Fraction(0)] * (length - 2)
    delta = [Fraction(0)] * length
    for _ in range(length):
        y = mul(u, one_over_one_plus([Fraction(0)] + delta[:-1]))  # 1/x = u/(1 + uδ)
        p = [Fraction(1)] + [Fraction(0)] * (length - 1)
        q = [Fraction(0)] * length
        power = [Fraction(1)] + [Fraction(0)] * (length - 1)
        for k in range(1, length):
            power = mul(power, y)
            term = [c * hankel(k) * (-1) ** (k // 2) for c in power]
            if k % 2 == 0:
                p = [x + z for x, z in zip(p, term)]
            else:
                q = [x + z for x, z in zip(q, term)]
        z = mul(q, one_over_one_plus([Fraction(0)] + p[1:]))  # Q/P, P = 1 + O(u²)
        arctan = [Fraction(0)] * length
        z2 = mul(z, z)
        zp = z
        for m in range(length):
            arctan = [x + zz * Fraction((-1) ** m, 2 * m + 1) for x, zz in zip(arctan, zp)]
            zp = mul(zp, z2)
        delta = [-c for c in arctan]
    return [delta[2 * s + 1] for s in range(terms)]


def modulus_series(nu: int, terms: int) -> list[Fraction]:
    """b_s of S = 2/(π j J_{ν+1}(j)²) = 1 + Σ_{s≥1} b_s u^(2s) at the zero j = β + δ(u),
    u = 1/β: Hankel's modulus expansion 1 + Σ_s [(2s − 1)!!/(2s)!!] Π_{r≤s}
    (4ν² − (2r − 1)²)/(2j)^(2s), with 1/j = u/(1 + uδ) from McMahon's series."""
    length = 2 * terms + 1
    delta = mcmahon(nu, terms)
    u_delta = [Fraction(0)] * length  # u·δ = Σ c_s u^(2s+2)
    for s_, c in enumerate(delta):
        if 2 * s_ + 2 < length:
            u_delta[2 * s_ + 2] = c

    def mul(p: list[Fraction], q: list[Fraction]) -> list[Fraction]:
        c = [Fraction(0)] * length
        for i, x in enumerate(p):
            if x:
                for j, y in enumerate(q[: length - i]):
                    c[i + j] += x * y
        return c

    inverse = [Fraction(0)] * length  # 1/(1 + uδ)
    term = [Fraction(1)] + [Fraction(0)] * (length - 1)
    for _ in range(length):
        inverse = [x + y for x, y in zip(inverse, term)]
        term = [-c for c in mul(term, u_delta)]
    y = mul([Fraction(0), Fraction(1)] + [Fraction(0)] * (length - 2), inverse)  # 1/j
    y2 = mul(y, y)
    total = [Fraction(1)] + [Fraction(0)] * (length - 1)
    power = [Fraction(1)] + [Fraction(0)] * (length - 1)
    c = Fraction(1)
    for s_ in range(1, terms + 1):
        c *= Fraction(2 * s_ - 1, 2 * s_) * Fraction(4 * nu * nu - (2 * s_ - 1) ** 2, 4)
        power = mul(power, y2)
        total = [x + c * p for x, p in zip(total, power)]
    return [total[2 * s_] for s_ in range(1, terms + 1)]


def split_double_double(value: mpf) -> tuple[float, float]:
    exact = reference.to_fraction(value)
    hi = float(exact)
    return hi, float(exact - Fraction(hi))


def bessel_tables(nu: int) -> tuple[list[float], list[float]]:
    """j_{ν,k} and 2/(j J_{ν+1}(j)²), k = 1 .. ZERO_TABLE, as double-double pairs."""
    zeros, factors = [], []
    with mpmath.workdps(60):
        for k in range(1, ZERO_TABLE + 1):
            j = mpmath.besseljzero(nu, k)
            zeros.extend(split_double_double(j))
            factors.extend(split_double_double(2 / (j * mpmath.besselj(nu + 1, j) ** 2)))
    return zeros, factors


# --- tabulated orders ------------------------------------------------------------------


def start_angles(kind: str, n: int) -> list[float]:
    """Double start angles of the interior nodes (ascending θ), from NumPy's roots."""
    from numpy.polynomial import legendre

    if kind == "lobatto":
        c = [0] * (n - 1) + [1]
        roots = legendre.legroots(legendre.legder(c)) if n > 2 else []
    else:
        c = [0] * (n - 1) + [1, 1]
        roots = [r for r in legendre.legroots(c) if r > -1 + 1e-9]
    return sorted(math.acos(max(-1.0, min(1.0, float(np.real(r))))) for r in roots)


def tabulated_nodes(kind: str) -> tuple[list[int], list[tuple[float, float, float, float]]]:
    """Offsets by order and (θ, π − θ, x, w) of the interior nodes of every
    order up to MAX_TABULATED_ORDER, counted from x = +1: for Lobatto the nodes
    k = 2 .. ⌈n/2⌉ (the rest are mirror images), for left Radau k = 1 .. n − 1."""
    offsets, rows = [], []
    for n in range(MAX_TABULATED_ORDER + 1):
        offsets.append(len(rows))
        if n < 2:
            continue
        angles = start_angles(kind, n)
        nodes = range(2, (n + 1) // 2 + 1) if kind == "lobatto" else range(1, n)
        for k in nodes:
            start = angles[k - 2] if kind == "lobatto" else angles[k - 1]
            theta_exact, x_exact, w_exact = reference.endpoint_exact(kind, n, k, start)
            with mpmath.workdps(60):
                pi_exact = reference.to_fraction(+mpmath.pi)
            rows.append((float(theta_exact), float(pi_exact - theta_exact), float(x_exact), float(w_exact)))
    offsets.append(len(rows))
    return offsets, rows


# --- output ----------------------------------------------------------------------------


def format_array(name: str, values: Sequence[float | int], ctype: str = "double", per_line: int = 4) -> str:
    items = [repr(v) if isinstance(v, float) else str(v) for v in values]
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + ", ".join(items[i : i + per_line]) + ",")
    return f"constexpr {ctype} {name}[{len(items)}] = {{\n" + "\n".join(lines) + "\n};\n"


def render() -> str:
    out = [
        "// GENERATED FILE - DO NOT EDIT BY HAND.",
        "// Generated by tools/gen_endpoint_tables.py; regenerate with:",
        "//     python tools/gen_endpoint_tables.py --output src/families/endpoint/tables.inc",
        "//",
        "// Constants of the Gauss–Lobatto and Gauss–Radau evaluator (the method is",
        "// described in the generator). Double-double constants are stored hi, lo.",
        "//",
        "// EndpointShift<F>[i][j]: coefficient of s^j in f_(i+1)(s), s = t², of",
        "//   θ = t + t·Σ_i ε^i f_i(s) for family F (Lobatto: a = b = 1; RadauNear: the",
        "//   left Radau rule from θ = 0, a = 0, b = 1; RadauFar: from θ = π, a = 1, b = 0).",
        "// EndpointWeight<F>[i][j]: the same for W_(i+1)(s) of θ'(t)·sin θ/sin t = 1 + Σ_i ε^i W_i(s).",
        "// McMahonOne: j_(1,k) − β in u = 1/β, β = π(k + ¼): coefficients of u, u³, …",
        "// ModulusZero, ModulusOne: b_s of 2/(π j J_(ν+1)(j)²) = 1 + Σ b_s u^(2s) at j = j_(ν,k), u = 1/β, ν = 0, 1.",
        "// BesselOneZeros, BesselOneFactor: j_(1,k) and 2/(j J_2(j)²), k = 1 .. 20.",
        "// LobattoOffset/LobattoNodes, RadauOffset/RadauNodes: θ, π − θ, x, w of the",
        "//   interior nodes of every order up to EndpointMaxTabulatedOrder (Lobatto",
        "//   k = 2 .. ⌈n/2⌉, left Radau k = 1 .. n − 1, counted from x = +1), nearest doubles.",
        "//",
        "// This file is included inside an anonymous namespace of the evaluator.",
        "",
        f"constexpr unsigned long EndpointMaxTabulatedOrder = {MAX_TABULATED_ORDER};",
        f"constexpr int EndpointEpsOrders = {EPS_ORDERS};",
        "",
    ]
    polys = {name: family_polynomials(a, b) for name, (a, b) in FAMILIES.items()}
    degree = max(len(p) for angle, weight in polys.values() for p in angle + weight)
    out.append(f"constexpr int EndpointShiftLength = {degree};")
    for name, (angle, weight) in polys.items():
        title = {"lobatto": "Lobatto", "radau_near": "RadauNear", "radau_far": "RadauFar"}[name]
        for kind, rows in (("Shift", angle), ("Weight", weight)):
            flat = []
            for row in rows:
                flat.extend(row + [0.0] * (degree - len(row)))
            out.append(format_array(f"Endpoint{kind}{title}", flat))
    mc = mcmahon(1, MCMAHON_TERMS)
    out.append(format_array("McMahonOne", [float(c) for c in mc]))
    out.append(format_array("ModulusZero", [float(c) for c in modulus_series(0, SERIES_TERMS)]))
    out.append(format_array("ModulusOne", [float(c) for c in modulus_series(1, SERIES_TERMS)]))
    zeros, factors = bessel_tables(1)
    out.append(format_array("BesselOneZeros", zeros))
    out.append(format_array("BesselOneFactor", factors))
    for kind, title in (("lobatto", "Lobatto"), ("radau-left", "Radau")):
        offsets, rows = tabulated_nodes(kind)
        out.append(format_array(f"{title}Offset", offsets, "unsigned", 12))
        flat = [v for row in rows for v in row]
        out.append(format_array(f"{title}Nodes", flat))
    return "\n".join(out)


def check() -> None:
    """Cross-checks: McMahon for ν = 0 against the Legendre evaluator's stored
    coefficients, and the modulus series against mpmath."""
    header = (
        Path(__file__).resolve().parents[1] / "src" / "families" / "legendre" / "asymptotic_coefficients.hpp"
    ).read_text()
    zero = mcmahon(0, MCMAHON_TERMS)
    for c in zero:
        if repr(float(c)) not in header and float(c) != 0.125:
            raise AssertionError(f"McMahon ν = 0 coefficient {c} not in the Legendre header")
    with mpmath.workdps(40):
        for nu in (0, 1):
            b = modulus_series(nu, SERIES_TERMS)
            for k in (21, 40):
                j = mpmath.besseljzero(nu, k)
                exact = 2 / (mpmath.pi * j * mpmath.besselj(nu + 1, j) ** 2)
                u = 1 / ((k + mpf(nu) / 2 - mpf(0.25)) * mpmath.pi)
                series = 1 + sum(mpf(c.numerator) / c.denominator * u ** (2 * s + 2) for s, c in enumerate(b))
                if abs(series / exact - 1) > 1e-22:
                    raise AssertionError(f"modulus series ν = {nu} at k = {k}: {series / exact - 1}")
            mc = mcmahon(nu, MCMAHON_TERMS)
            for k in (21, 40):
                beta = (k + mpf(nu) / 2 - mpf(0.25)) * mpmath.pi
                approx = beta + sum(
                    mpf(c.numerator) / c.denominator / beta ** (2 * s + 1) for s, c in enumerate(mc)
                )
                if abs(approx / mpmath.besseljzero(nu, k) - 1) > 1e-22:
                    raise AssertionError(f"McMahon ν = {nu} at k = {k}")


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", type=Path, help="file to write (default: standard output)")
    args = parser.parse_args(argv)
    check()
    text = render()
    if args.output:
        args.output.parent.mkdir(parents=True, exist_ok=True)
        args.output.write_text(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
