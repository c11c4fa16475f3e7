#!/usr/bin/env python3
"""Exact Gauss–Legendre nodes and weights, to compare doubles against.

This is the one high-precision reference of the project: the table generator
(tools/gen_tables.py), the accuracy sweeps (tools/accuracy.py,
tools/faithful_sweep.py) and the tests all import it as `reference`, from the
tools folder, and the reference data files under tests/data are written by
its command line (see the end of these notes).

The node θ_k (k = 1 nearest x = +1, so θ increases with k) is the k-th zero of
f(θ) = P_n(cos θ). It is found by Newton's method in θ at high precision,
started from a double approximation, and the weight follows from the
derivative at the zero:

    f'(θ) = −sin θ · P_n'(cos θ) = −n (P_{n−1}(x) − x P_n(x)) / sin θ,
    w     = 2 / ((1 − x²) P_n'(x)²) = 2 / f'(θ)².

So every evaluation needs only the pair (P_n, P_{n−1}) at x = cos θ. Three
independent ways to get it:

* the three-term recurrence, carried in exact fixed-point integers (every
  step rounds by at most one unit of 2^−bits), O(n) per evaluation;
* the hypergeometric sum P_n(cos θ) = ₂F₁(−n, n+1; 1; sin²(θ/2)), summed with
  as many extra digits as its cancellation needs, near the ends of the rule;
* the Stieltjes expansion, away from the ends:
      P_n(cos θ) = c_n Σ_m g_m cos((n+m+½)θ − (m+½)π/2) / (2 sin θ)^{m+½},
      c_n = 2Γ(n+1) / (√π Γ(n+3/2)),  g_m = ((½)_m)² / (m! (n+3/2)_m),
  whose remainder after M terms is below twice the M-th term with the cosine
  replaced by 1 (0 < θ < π); it is summed until that bound is negligible.

The recurrence serves moderate orders; the two expansions serve any order up
to 2^64 and cost only O(ρθ) and a few dozen terms. P_{n−1} − x P_n loses up
to log10(n) digits to cancellation near the ends of a large rule, so the
expansions carry that many more. The Newton iterates are checked against
Bruns' bracket (k − ½)π/ρ < θ_k < kπ/ρ, ρ = n + ½, so a start near a
neighbouring zero is refused, not silently answered.

Rounding to double goes directly from the binary mpf through an exact
Fraction (never through a decimal string).

The coefficients of the asymptotic formula (McMahon's series and the
correction polynomials) exist once, in src/families/legendre/asymptotic_coefficients.hpp;
`formula_coefficients()` reads them from there for the tools that mimic the
formula.

Reference data files (lines "n k theta pi-theta x w", repr of the correctly
rounded doubles, for the nodes k <= (n + 1)/2; the nodes beyond are their
mirror images, pi - theta, -x, w):

    python tools/reference.py orders 1-300,1000 --output tests/data/faithful_orders.txt.gz
    python tools/reference.py samples --count 720 --seed 8 --output tests/data/faithful_samples.txt

`python tools/reference.py validate` compares the evaluation methods where
their ranges overlap.
"""

from __future__ import annotations

import argparse
import functools
import gzip
import math
import random
import re
import sys
from collections.abc import Iterable, Iterator, Sequence
from concurrent.futures import ProcessPoolExecutor
from fractions import Fraction
from pathlib import Path
from typing import Literal

import mpmath
from mpmath import mpf

# Correct digits of the exact values: far more than the ~17 of a double, so
# ulp errors and the nearest doubles are decided except within 1e-40 of a tie.
DIGITS = 50
# Orders up to here evaluate P_n by the recurrence unless told otherwise.
RECURRENCE_MAX_ORDER = 20000

REPO = Path(__file__).resolve().parents[1]
COEFFICIENTS_HEADER = REPO / "src" / "families" / "legendre" / "asymptotic_coefficients.hpp"

Method = Literal["auto", "recurrence", "expansion"]


# --- P_n(cos θ) and P_{n−1}(cos θ) ------------------------------------------------


def recurrence_pair(n: int, theta: mpf, digits: int) -> tuple[mpf, mpf]:
    """(P_n(cos θ), P_{n−1}(cos θ)) by P_j = ((2j−1) x P_{j−1} − (j−1) P_{j−2}) / j.

    Fixed point with `bits` fractional bits: |P_j| ≤ 1 on [−1, 1], each step
    adds at most about one unit of error, and the recurrence is stable there,
    so n² units are a generous bound; x near 1 costs another 2 log2 n bits
    because θ is recovered from 1 − x ≈ θ²/2.
    """
    bits = int(digits * 3.33) + 4 * n.bit_length() + 64
    with mpmath.workprec(bits + 32):
        X = int(mpmath.nint(mpmath.ldexp(mpmath.cos(theta), bits)))
    prev, cur = 0, 1 << bits  # P_{−1}, P_0
    for j in range(1, n + 1):
        prev, cur = cur, ((((2 * j - 1) * X * cur) >> bits) - (j - 1) * prev) // j
    with mpmath.workdps(digits):
        return mpmath.ldexp(cur, -bits), mpmath.ldexp(prev, -bits)


def hypergeometric_p(n: int, theta: mpf, digits: int) -> mpf:
    """P_n(cos θ) = Σ_m (−n)_m (n+1)_m / (m!)² · z^m, z = sin²(θ/2).

    Terms grow to about e^{2√(n(n+1)z)} ≈ e^{ρθ} before they fall, so that many
    digits are added to the working precision.
    """
    with mpmath.workdps(digits + 10):
        z = mpmath.sin(theta / 2) ** 2
        peak = math.sqrt(n * (n + 1) * float(z))
    extra = int(2 * peak / math.log(10)) + 15
    with mpmath.workdps(digits + extra):
        z = mpmath.sin(mpf(theta) / 2) ** 2
        tol = mpf(10) ** (-digits - 5)
        term = total = mpf(1)
        m = 0
        while m < n:
            term *= (m - n) * (m + n + 1) * z / (m + 1) ** 2
            total += term
            m += 1
            if m > peak and abs(term) < tol:
                break
    with mpmath.workdps(digits):
        return +total


def stieltjes_p(n: int, theta: mpf, digits: int) -> mpf:
    """P_n(cos θ) by the Stieltjes expansion (see the module notes).

    Raises ValueError when the terms stop falling before the remainder bound is
    negligible: the expansion is only asymptotic near the ends of the rule.
    """
    with mpmath.workdps(digits + len(str(n)) + 10):
        theta = mpf(theta)
        two_sin = 2 * mpmath.sin(theta)
        quarter_turn = mpmath.pi / 2
        tol = mpf(10) ** (-digits - 5)
        g = mpf(1)  # g_m
        power = mpmath.sqrt(two_sin)  # (2 sin θ)^{m+½}
        total = mpf(0)
        m = 0
        while True:
            size = g / power
            if 2 * size < tol:
                break
            total += size * mpmath.cos((n + m + mpf(0.5)) * theta - (m + mpf(0.5)) * quarter_turn)
            factor = (m + mpf(0.5)) ** 2 / ((m + 1) * (n + mpf(1.5) + m))  # g_{m+1} / g_m
            if factor >= two_sin:  # the terms have stopped falling
                raise ValueError(f"Stieltjes expansion does not reach 1e-{digits} at n={n}, θ={theta}")
            g *= factor
            power *= two_sin
            m += 1
        c = 2 * mpmath.gammaprod([n + 1], [n + mpf(1.5)]) / mpmath.sqrt(mpmath.pi)
        result = c * total
    with mpmath.workdps(digits):
        return +result


def stieltjes_reaches(n: int, theta: mpf, digits: int) -> bool:
    """True where the Stieltjes terms fall below 10^−digits (with margin):
    their smallest size is about e^{−2ρ sin θ}."""
    return 2 * (n + 0.5) * math.sin(float(theta)) >= 1.3 * (digits + 15) * math.log(10)


def expansion_pair(n: int, theta: mpf, digits: int) -> tuple[mpf, mpf]:
    """(P_n(cos θ), P_{n−1}(cos θ)) from the expansion that converges at θ,
    with log10(n) more digits for the cancellation in P_{n−1} − x P_n."""
    digits += len(str(n))
    if stieltjes_reaches(n - 1, theta, digits):
        return stieltjes_p(n, theta, digits), stieltjes_p(n - 1, theta, digits)
    return hypergeometric_p(n, theta, digits), hypergeometric_p(n - 1, theta, digits)


def legendre_pair(n: int, theta: mpf, digits: int, method: Method = "auto") -> tuple[mpf, mpf]:
    """(P_n(cos θ), P_{n−1}(cos θ)) to about `digits` digits, n ≥ 1."""
    if method == "recurrence" or (method == "auto" and n <= RECURRENCE_MAX_ORDER):
        return recurrence_pair(n, theta, digits)
    return expansion_pair(n, theta, digits)


# --- the nodes -------------------------------------------------------------------------


@functools.cache
def bessel_zero(k: int) -> mpf:
    """j_{0,k} to about 30 digits: mpmath's zero for the first ones, McMahon's
    series (leading terms, exact rationals) beyond."""
    with mpmath.workdps(30 + len(str(k))):
        if k <= 30:
            return mpmath.besseljzero(0, k)
        beta = (k - mpf(0.25)) * mpmath.pi
        return beta + 1 / (8 * beta) - mpf(31) / (384 * beta**3) + mpf(3779) / (15360 * beta**5)


def start_angle(n: int, k: int) -> mpf:
    """A start for Newton: α = j_{0,k}/ρ with its first correction
    (α cot α − 1)/(8ρ²α), within O(ρ^−4) of θ_k, to about 25 digits (enough
    to place it between its neighbours at any order below 2^64)."""
    with mpmath.workdps(25 + len(str(n))):
        rho = n + mpf(0.5)
        alpha = bessel_zero(k) / rho
        return alpha + (alpha * mpmath.cot(alpha) - 1) / (8 * rho * rho * alpha)


def is_centre(n: int, k: int) -> bool:
    """The middle node of an odd order: θ = π/2 and x = 0 exactly."""
    return 2 * k == n + 1


def exact_node(
    n: int, k: int, theta_start: float | mpf | None = None, digits: int = DIGITS, method: Method = "auto"
) -> tuple[mpf, mpf]:
    """The exact angle θ_k and weight w_k of the n-point rule (1 ≤ k ≤ (n+1)/2),
    to `digits` digits, by Newton's method in θ from `theta_start` (by default
    `start_angle`, and π/2 itself at the centre of an odd order).

    Near the zero f'' = −cot θ f' (Legendre's equation in θ at f = 0), so a
    Newton step of size s leaves an error of about |cot θ| s²/2 + |f'''/f'| |s|³/6
    with |f'''/f'| ≤ λ + 2 csc²θ: the loop stops once that is negligible, which
    is two evaluations from a double start.
    f' at the final iterate comes from a Taylor step with f'' and f''' from
    the same equation, f'' = −cot θ f' − λ f and f''' = (csc²θ − λ) f' − cot θ f''.
    """
    if not (n >= 1 and k >= 1 and 2 * k <= n + 1):
        raise ValueError(f"need 1 ≤ k ≤ (n+1)/2, got n={n}, k={k}")
    work = digits + 10
    with mpmath.workdps(work):
        lam = mpf(n) * (n + 1)
        rho = mpf(n) + mpf(0.5)
        low, high = (k - mpf(0.5)) * mpmath.pi / rho, k * mpmath.pi / rho
        if theta_start is None:
            theta = mpmath.pi / 2 if is_centre(n, k) else start_angle(n, k)
        else:
            theta = mpf(theta_start)
        tol = theta * mpf(10) ** (-work)
        for _ in range(30):
            p, q = legendre_pair(n, theta, work + 5, method)
            x, s = mpmath.cos(theta), mpmath.sin(theta)
            cot = x / s
            d1 = -n * (q - x * p) / s
            d2 = -cot * d1 - lam * p
            d3 = (1 / s**2 - lam) * d1 - cot * d2
            step = p / d1
            theta -= step
            if not low < theta < high:
                raise ValueError(f"Newton left the bracket of zero {k} of P_{n}: θ = {theta}")
            left = abs(cot) * step**2 / 2 + (lam + 2 / s**2) * abs(step) ** 3 / 6
            if left < tol:
                slope = d1 - d2 * step + d3 * step**2 / 2
                return +theta, 2 / slope**2
        raise ArithmeticError(f"Newton did not converge for n={n}, k={k}")


# --- rounding -------------------------------------------------------------------------


def to_fraction(value: mpf | float) -> Fraction:
    """The binary value of a finite mpf or float, exactly (an mpf keeps all of
    its own bits, whatever the current working precision)."""
    if not isinstance(value, mpf):
        return Fraction(value)
    sign, man, exp, _ = value._mpf_
    if man == 0 and exp != 0:
        raise ValueError(f"not a finite number: {value}")
    exact = Fraction(man) * Fraction(2) ** int(exp)
    return -exact if sign else exact


def nearest_double(value: mpf | Fraction) -> float:
    """The double nearest to the binary value, rounded once (ties to even):
    Fraction.__float__ divides two Python ints, which CPython rounds correctly."""
    return float(value if isinstance(value, Fraction) else to_fraction(value))


def ulp_of(value: mpf) -> Fraction:
    """The unit in the last place of the binade that holds `value` (normal range)."""
    _, e = mpmath.frexp(value)  # |value| = |m|·2^e with ½ ≤ |m| < 1
    return Fraction(2) ** (int(e) - 53)


def ulp_error(approx: float, exact: mpf) -> float:
    """Signed error approx − exact, in ulps of the exact value."""
    return float((Fraction(approx) - to_fraction(exact)) / ulp_of(exact))


def midpoint_margin(exact: Fraction, rounded: float) -> Fraction:
    """Distance of an exact value from the nearest rounding midpoint, in ulps.

    The ulp is the gap between the rounded double and its neighbour on the
    side of the exact value; 1/2 means the value is a double, 0 a tie.
    """
    here = Fraction(rounded)
    if exact == here:
        return Fraction(1, 2)
    toward = math.inf if exact > here else -math.inf
    gap = abs(Fraction(math.nextafter(rounded, toward)) - here)
    return Fraction(1, 2) - abs(exact - here) / gap


def exact_pair(
    n: int, k: int, theta_start: float | None = None, method: Method = "auto"
) -> tuple[float, float]:
    """The correctly rounded doubles of θ_k and w_k."""
    theta, weight = exact_node(n, k, theta_start, method=method)
    return nearest_double(theta), nearest_double(weight)


def exact_values(n: int, k: int) -> tuple[Fraction, Fraction, Fraction, Fraction]:
    """θ, π − θ, x = cos θ and w of node k ≤ (n + 1)/2 as exact binary values
    of their high-precision approximations (π/2, π/2, 0, w at the centre)."""
    theta, weight = exact_node(n, k)
    with mpmath.workdps(DIGITS + 10):
        if is_centre(n, k):
            half_pi = to_fraction(+mpmath.pi / 2)
            return half_pi, half_pi, Fraction(0), to_fraction(weight)
        return (
            to_fraction(theta),
            to_fraction(mpmath.pi - theta),
            to_fraction(mpmath.cos(theta)),
            to_fraction(weight),
        )


def rounded(n: int, k: int) -> tuple[float, float, float, float]:
    """(θ, π − θ, x, w) of node k ≤ (n + 1)/2, each the nearest double."""
    theta, mirror, x, w = exact_values(n, k)
    return nearest_double(theta), nearest_double(mirror), nearest_double(x), nearest_double(w)


# --- the formula's coefficients ---------------------------------------------------------


@functools.cache
def formula_coefficients() -> dict[str, tuple[float, ...]]:
    """The stored doubles of src/families/legendre/asymptotic_coefficients.hpp by name
    (kMcMahon, kJ1SquaredTail, kJ1SquaredLead, kA1 … kW3), highest power first."""
    text = re.sub(r"//[^\n]*", "", COEFFICIENTS_HEADER.read_text(encoding="utf-8"))
    found: dict[str, tuple[float, ...]] = {}
    for name, body in re.findall(r"std::array<double,\s*\d+>\s+(\w+)\s*=\s*\{([^}]*)\}", text):
        found[name] = tuple(float(v) for v in body.replace("\n", " ").split(",") if v.strip())
    for name, value in re.findall(r"constexpr\s+double\s+(\w+)\s*=\s*([-+0-9.eE]+)\s*;", text):
        found[name] = (float(value),)
    if "kMcMahon" not in found or len(found["kMcMahon"]) != 9:
        raise ValueError(f"McMahon coefficients not found in {COEFFICIENTS_HEADER}")
    return found


# --- reference data files ------------------------------------------------------------------


def format_line(n: int, k: int) -> str:
    values = " ".join(repr(v) for v in rounded(n, k))
    return f"{n} {k} {values}\n"


def _format_lines(cases: Sequence[tuple[int, int]]) -> list[str]:
    return [format_line(n, k) for n, k in cases]


def parallel_map_chunks(cases: Sequence[tuple[int, int]], jobs: int, size: int = 200) -> Iterator[list[str]]:
    """Lines for the cases, in chunks of `size`, computed by `jobs` processes in order."""
    chunks = [cases[i : i + size] for i in range(0, len(cases), size)]
    if jobs <= 1:
        yield from map(_format_lines, chunks)
        return
    with ProcessPoolExecutor(jobs) as pool:
        yield from pool.map(_format_lines, chunks)


def parse_orders(spec: str) -> list[int]:
    orders: list[int] = []
    for part in spec.split(","):
        first, _, last = part.partition("-")
        orders.extend(range(int(first), int(last or first) + 1))
    return orders


def sample_cases(count: int, seed: int, max_order: int) -> list[tuple[int, int]]:
    """Random (n, k): n log-uniform in [301, max_order], k uniform in the lower half,
    a sixth of them with k above 2^31 (orders above 2^33), a sixth near the centre,
    a sixth among the first 40 indices, and a sixth of orders between 2^53 and
    2^64 - 1 (beyond max_order) with k anywhere in the lower half."""
    rng = random.Random(seed)
    cases: list[tuple[int, int]] = []
    for i in range(count):
        kind = i % 6
        if kind == 5:
            n = rng.randint(2**53, 2**64 - 1)
            k = rng.choice(
                [rng.randint(1, 40), (n + 1) // 2 - rng.randint(0, 3), rng.randint(1, (n + 1) // 2)]
            )
        elif kind == 0 and max_order > 2**33:
            n = int(math.exp(rng.uniform(math.log(2**33), math.log(max_order))))
            k = rng.randint(2**31 + 1, (n + 1) // 2)
        else:
            n = int(math.exp(rng.uniform(math.log(301), math.log(max_order))))
            half = (n + 1) // 2
            if kind == 1:
                k = max(1, half - rng.randint(0, 3))
            elif kind == 2:
                k = rng.randint(1, min(40, half))
            else:
                k = rng.randint(1, half)
        cases.append((n, k))
    return cases


def write_lines(path: Path, header: str, lines: Iterable[str]) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    text = (header + "".join(lines)).encode("ascii")
    with open(path, "wb") as raw:
        if path.suffix == ".gz":
            # mtime=0 keeps a regenerated .gz byte-identical.
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as out:
                out.write(text)
        else:
            raw.write(text)


DATA_HEADER = """\
# Gauss-Legendre reference nodes from mpmath ({digits} digits): Newton on P_n(cos theta)
# (recurrence up to order {rec}, Stieltjes' series or the hypergeometric series above).
# Generated by: python tools/reference.py {command}
# n k theta pi-theta x w   (nearest doubles; nodes k <= (n + 1)/2, counted from x = +1)
"""


def validate() -> None:
    """Print the largest relative disagreement of P_n and P_{n−1} between the
    methods where their ranges overlap."""

    def compare(label: str, a: tuple[mpf, mpf], b: tuple[mpf, mpf]) -> None:
        scale = max(abs(a[0]), abs(a[1]))
        gap = max(abs(a[0] - b[0]), abs(a[1] - b[1])) / scale
        print(f"{label}: relative {mpmath.nstr(gap, 3)}")

    with mpmath.workdps(DIGITS):
        for n in (2000, 5000):
            for phase in (5, 60, 155, 300, 1000, 0.4 * n):
                theta = mpf(phase) / n
                compare(
                    f"n={n} nθ={phase}: recurrence vs expansion",
                    recurrence_pair(n, theta, DIGITS),
                    expansion_pair(n, theta, DIGITS),
                )
        for n in (10**4, 10**6, 10**9, 10**12, 2**64 - 1):
            for phase in (150, 200, 300):
                theta = mpf(phase) / n
                both = (stieltjes_p(n, theta, DIGITS), stieltjes_p(n - 1, theta, DIGITS))
                hyper = (hypergeometric_p(n, theta, DIGITS), hypergeometric_p(n - 1, theta, DIGITS))
                compare(f"n={n} nθ={phase}: Stieltjes vs hypergeometric", both, hyper)


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p_orders = sub.add_parser("orders", help="every lower-half node of the given orders")
    p_orders.add_argument("orders", help="e.g. 1-300,1000")
    p_samples = sub.add_parser("samples", help="random nodes of orders 301 .. --max-order")
    p_samples.add_argument("--count", type=int, default=720)
    p_samples.add_argument("--seed", type=int, default=8)
    p_samples.add_argument("--max-order", type=float, default=1e12)
    for p in (p_orders, p_samples):
        p.add_argument("--output", type=Path, required=True)
        p.add_argument("--jobs", type=int, default=2)
    sub.add_parser("validate", help="compare the evaluation methods where they overlap")
    args = parser.parse_args(argv)

    if args.command == "validate":
        validate()
        return 0
    if args.command == "orders":
        cases = [(n, k) for n in parse_orders(args.orders) for k in range(1, (n + 1) // 2 + 1)]
        command = f"orders {args.orders} --output {args.output.as_posix()}"
    else:
        cases = sample_cases(args.count, args.seed, int(args.max_order))
        command = (
            f"samples --count {args.count} --seed {args.seed} --max-order {args.max_order:g} "
            f"--output {args.output.as_posix()}"
        )
    header = DATA_HEADER.format(digits=DIGITS, rec=RECURRENCE_MAX_ORDER, command=command)
    lines = (line for chunk in parallel_map_chunks(cases, args.jobs) for line in chunk)
    write_lines(args.output, header, lines)
    return 0


# --- Gauss–Lobatto and Gauss–Radau rules ---------------------------------------
#
# Node k = 1 is nearest x = +1 (θ increases with k), as for the Gauss–Legendre
# rule; the fixed end nodes are exact.
#
# * Lobatto, n ≥ 2 points: θ = 0 and θ = π with weight 2/(n(n−1)); between them
#   the n − 2 zeros of P'_m, m = n − 1, that is of
#       f(θ) = P_{m−1}(x) − x P_m(x) = (1 − x²) P'_m(x)/m,  x = cos θ,
#   with f'(θ) = (m + 1) sin θ P_m(x) (Legendre's equation), and weight
#   2/(n(n − 1) P_m(x)²).
# * Left Radau, n ≥ 1 points: θ = π with weight 2/n², and the n − 1 zeros of
#       f(θ) = P_{n−1}(x) + P_n(x),
#   f'(θ) = −n sin θ (P_{n−1} − P_n)/(1 − x), weight (1 − x)/(n² P_{n−1}(x)²).
# * Right Radau: the mirror image, node k at π − θ of left node n + 1 − k.
#
# Newton in θ from the caller's start; the zero is identified by interlacing:
# interior zero i (counted from θ = 0) lies between the i-th and (i+1)-th zero
# of P_N (N = m for Lobatto, n for Radau), where P_N(cos θ) has the sign (−1)^i,
# and Bruns' bounds put those zeros in ((i − ½)π/(N + ½), (i + 1)π/(N + ½)).
# The zeros of f with the other sign in that bracket are its neighbours, so the
# bracket and the sign together accept only zero i.

ENDPOINT_KINDS = ("lobatto", "radau-left", "radau-right")


def endpoint_fixed(kind: str, n: int, k: int) -> tuple[Fraction, Fraction] | None:
    """(x, w) exactly for a fixed end node, None for an interior node."""
    if kind == "lobatto":
        if k in (1, n):
            return Fraction(1 if k == 1 else -1), Fraction(2, n * (n - 1))
    elif kind == "radau-left":
        if k == n:
            return Fraction(-1), Fraction(2, n * n)
    elif kind == "radau-right":
        if k == 1:
            return Fraction(1), Fraction(2, n * n)
    else:
        raise ValueError(f"unknown rule kind {kind!r}")
    return None


def endpoint_start_angle(kind: str, n: int, i: int) -> mpf:
    """A start for interior zero i (from θ = 0) of the Lobatto or left Radau rule,
    within a small fraction of the zero spacing: j_{a,i}/ρ from the end nearer to
    the zero (McMahon's first two terms for large i), the Jacobi (a, b) = (1, 1),
    ρ = n − ½ for Lobatto; (0, 1) from θ = 0 and (1, 0) from θ = π, ρ = n, for Radau."""

    def bessel_zero(a: int, index: int) -> mpf:
        if index <= 1000:
            return mpmath.besseljzero(a, index)
        beta = (index + mpf(a) / 2 - mpf(0.25)) * mpmath.pi
        return beta - (4 * a * a - 1) / (8 * beta)

    if kind == "lobatto":
        rho = mpf(n) - mpf(0.5)
        if 2 * i <= n - 1:
            return bessel_zero(1, i) / rho
        return mpmath.pi - bessel_zero(1, n - 1 - i) / rho
    if 2 * i <= n:
        return bessel_zero(0, i) / n
    return mpmath.pi - bessel_zero(1, n - i) / n


def _legendre_pair_anywhere(big_n: int, theta: mpf, digits: int, method: Method) -> tuple[mpf, mpf]:
    """(P_N, P_{N−1}) at cos θ for 0 < θ < π: beyond π/2 from π − θ, where the
    expansions converge, by P_m(−x) = (−1)^m P_m(x)."""
    if theta <= mpmath.pi / 2:
        return legendre_pair(big_n, theta, digits, method)
    p, q = legendre_pair(big_n, mpmath.pi - theta, digits, method)
    return (p, -q) if big_n % 2 == 0 else (-p, q)


def _endpoint_interior(
    kind: str, n: int, i: int, theta: mpf | None, digits: int, method: Method
) -> tuple[mpf, mpf]:
    """Zero i ≥ 1 (from θ = 0) of the Lobatto or left Radau f, and its weight.
    A start outside the zero's bracket (a double cannot tell the zeros of
    orders above 2^53 apart near the middle) is replaced by the asymptotic one."""
    work = digits + 10
    with mpmath.workdps(work):
        big_n = n - 1 if kind == "lobatto" else n
        rho = mpf(big_n) + mpf(0.5)
        low, high = (i - mpf(0.5)) * mpmath.pi / rho, (i + 1) * mpmath.pi / rho
        if theta is None or not low < theta < high or n > 2**40:
            theta = endpoint_start_angle(kind, n, i)
        theta = mpf(theta)
        tol = theta * mpf(10) ** (-work)
        for _ in range(40):
            p, q = _legendre_pair_anywhere(big_n, theta, work + 5, method)  # P_N, P_{N−1}
            x, s = mpmath.cos(theta), mpmath.sin(theta)
            if kind == "lobatto":
                f = q - x * p
                d1 = (big_n + 1) * s * p
            else:
                f = q + p
                d1 = -n * s * (q - p) / (2 * mpmath.sin(theta / 2) ** 2)
            step = f / d1
            theta -= step
            if not low < theta < high:
                raise ValueError(f"Newton left the bracket of zero {i} ({kind}, n={n}): θ = {theta}")
            if abs(step) < tol:
                p, q = _legendre_pair_anywhere(big_n, theta, work + 5, method)
                if (p > 0) != (i % 2 == 0):
                    raise ValueError(f"Newton found a neighbour of zero {i} ({kind}, n={n})")
                if kind == "lobatto":
                    weight = 2 / (mpf(n) * (n - 1) * p * p)
                else:  # 1 − x = 2 sin²(θ/2) without cancellation
                    weight = 2 * mpmath.sin(theta / 2) ** 2 / (mpf(n) ** 2 * q * q)
                return +theta, +weight
        raise ArithmeticError(f"Newton did not converge ({kind}, n={n}, zero {i})")


def endpoint_node(
    kind: str, n: int, k: int, theta_start: float | None = None, digits: int = DIGITS, method: Method = "auto"
) -> tuple[mpf, mpf]:
    """Exact θ_k and w_k (1 ≤ k ≤ n) of the n-point Lobatto or Radau rule, to
    `digits` digits; interior nodes by Newton's method from `theta_start` (or
    from the asymptotic start, see _endpoint_interior)."""
    if kind not in ENDPOINT_KINDS or not 1 <= k <= n or (kind == "lobatto" and n < 2):
        raise ValueError(f"no node {k} in the {n}-point {kind} rule")
    fixed = endpoint_fixed(kind, n, k)
    with mpmath.workdps(digits + 10):
        if fixed is not None:
            theta = mpf(0) if fixed[0] == 1 else +mpmath.pi
            return theta, mpf(fixed[1].numerator) / fixed[1].denominator
        start = None if theta_start is None else mpf(theta_start)
        if kind == "radau-right":
            mirrored = None if start is None else mpmath.pi - start
            theta, weight = _endpoint_interior("radau-left", n, n + 1 - k, mirrored, digits, method)
            return +(mpmath.pi - theta), weight
        i = k - 1 if kind == "lobatto" else k
        return _endpoint_interior(kind, n, i, start, digits, method)


def endpoint_exact(
    kind: str, n: int, k: int, theta_start: float | None = None, method: Method = "auto"
) -> tuple[Fraction, Fraction, Fraction]:
    """θ, x = cos θ and w of node k as exact binary fractions (50 digits and
    more for interior nodes; the fixed nodes' x and w exactly)."""
    fixed = endpoint_fixed(kind, n, k)
    theta, weight = endpoint_node(kind, n, k, theta_start, method=method)
    if fixed is not None:
        return to_fraction(theta) if fixed[0] == -1 else Fraction(0), fixed[0], fixed[1]
    if kind == "lobatto" and 2 * k == n + 1:  # the centre of an odd order: θ = π/2, x = 0
        with mpmath.workdps(DIGITS + 10):
            return to_fraction(mpmath.pi / 2), Fraction(0), to_fraction(weight)
    with mpmath.workdps(DIGITS + 10):
        x = mpmath.cos(theta)
    return to_fraction(theta), to_fraction(x), to_fraction(weight)


def endpoint_rounded(
    kind: str, n: int, k: int, theta_start: float | None = None, method: Method = "auto"
) -> tuple[float, float, float]:
    """The correctly rounded doubles of θ, x and w of node k."""
    theta, x, weight = endpoint_exact(kind, n, k, theta_start, method)
    return float(theta), float(x), float(weight)


# --- Gauss–Hermite and generalized Gauss–Laguerre rules ---------------------------
#
# Hermite (weight e^{−x²} on the real line) and generalized Laguerre (x^α e^{−x}
# on [0, ∞), α > −1). Nodes are counted from the left, k = 1 the smallest, as
# the rules are usually listed; the probabilists' Hermite rule (e^{−x²/2}) is
# the physicists' one with x and w scaled by √2.
#
# Both use the monic three-term recurrences, whose coefficients are exact for a
# double α:
#     Hermite:   p_{j+1} = x p_j − (j/2) p_{j−1},
#     Laguerre:  p_{j+1} = (x − 2j − 1 − α) p_j − j (j + α) p_{j−1},
# carried in fixed point with a shared binary exponent (block floating point):
# when the pair grows past 2^(2·bits) both are shifted down, so every step
# rounds by at most a unit of 2^−bits relative to the larger of the pair. The
# recurrence is stable forward on the whole range of the nodes (oscillating
# inside, the growing solution beyond the turning point), so n units of error
# relative are a generous bound and log2 n guard bits more than cover them.
#
# Newton's method in x from a double start, with the derivative and the weight
# from the pair (p_n, p_{n−1}) at the zero:
#     Hermite:   p_n' = n p_{n−1},           w = √π (n−1)! / (2^{n−1} n p_{n−1}²),
#     Laguerre:  x p_n' = n p_n + n (n+α) p_{n−1},
#                w = Γ(n+α) (n−1)! x / (n (n+α) p_{n−1}²).
# The index of the zero is checked, not assumed: the number of sign changes of
# p_0(x), …, p_{n−1}(x) is the number of zeros of p_{n−1} above x (a Sturm
# sequence), and by interlacing exactly n − k of them lie above the k-th zero
# of p_n. A start that leads Newton to a neighbour is refused.
#
# The weights leave the double range (Hermite's outer weights from n ≈ 400),
# so ln w is computed directly from the pair and the binary exponent, and w
# itself is an mpf with an unbounded exponent; the nearest double is then
# rounded once, subnormals included, and is 0 only below half the smallest
# subnormal. The scaled weight w e^{x²} (Hermite) or w e^{x} (Laguerre) stays
# near the spacing of the nodes and is always a normal double.
#
# Starts: the eigenvalues of the Jacobi matrix in double (LAPACK's bisection,
# one eigenvalue in O(n)), accurate to a few units of 2^−53 of its norm, which
# is well inside the zero's basin of attraction at every order tried here.

HL_FAMILIES = ("hermite", "laguerre")


def _hl_check(family: str, n: int, k: int, alpha: float) -> None:
    if family not in HL_FAMILIES:
        raise ValueError(f"unknown family {family!r}")
    if not (n >= 1 and 1 <= k <= n):
        raise ValueError(f"need 1 ≤ k ≤ n, got n={n}, k={k}")
    if family == "laguerre" and not alpha > -1:
        raise ValueError(f"need alpha > -1, got {alpha}")


def monic_pair(family: str, n: int, x: mpf, alpha: float, bits: int) -> tuple[mpf, mpf, int]:
    """(p_n(x), p_{n−1}(x)) of the monic family at x, relative error about
    n·2^−bits, and the number of sign changes of p_0(x), …, p_{n−1}(x)."""
    two_bits = 2 * bits
    with mpmath.workprec(bits + 64):
        X = int(mpmath.nint(mpmath.ldexp(x, bits)))
    a_num, a_den = Fraction(alpha).as_integer_ratio() if family == "laguerre" else (0, 1)
    A = (a_num << bits) // a_den  # α·2^bits, exact: a double's denominator is a power of 2 ≤ 2^1074
    one = 1 << bits
    prev, cur = 0, one  # p_{−1}, p_0 (scaled by 2^(bits + shift))
    shift = 0
    changes = 0
    last_sign = 1
    for j in range(n):
        if family == "hermite":
            nxt = ((X * cur) >> bits) - ((j * prev) >> 1)
        else:
            b = X - (2 * j + 1) * one - A
            c = j * j * one + j * A
            nxt = ((b * cur) >> bits) - ((c * prev) >> bits)
        prev, cur = cur, nxt
        if j < n - 1 and cur != 0:
            sign = 1 if cur > 0 else -1
            if sign != last_sign:
                changes += 1
            last_sign = sign
        excess = max(abs(cur), abs(prev)).bit_length() - two_bits
        if excess > 0:
            prev >>= excess
            cur >>= excess
            shift += excess
    with mpmath.workprec(bits):
        return mpmath.ldexp(cur, shift - bits), mpmath.ldexp(prev, shift - bits), changes


def hl_bits(n: int, x_size: float, digits: int) -> int:
    """Fixed-point bits for `digits` correct digits of the node and the weight:
    the digits, the recurrence's n units, and the cancellation in x − (2j+1+α)
    or x p_j near large nodes."""
    return int(digits * 3.33) + 2 * n.bit_length() + int(max(x_size, 1.0)).bit_length() + 64


def jacobi_start(family: str, n: int, k: int, alpha: float) -> float:
    """Zero k (from the left) of p_n in double: an eigenvalue of the Jacobi matrix.
    NumPy and SciPy are imported here: the Gauss–Legendre tools do not need them."""
    import numpy as np
    from scipy.linalg import eigvalsh_tridiagonal

    j = np.arange(1, n, dtype=float)
    if family == "hermite":
        diag = np.zeros(n)
        off = np.sqrt(j / 2)
    else:
        diag = 2 * np.arange(n, dtype=float) + 1 + alpha
        off = np.sqrt(j * (j + alpha))
    if n == 1:
        return float(diag[0])
    return float(eigvalsh_tridiagonal(diag, off, select="i", select_range=(k - 1, k - 1))[0])


def hl_log_norm(family: str, n: int, alpha: float) -> mpf:
    """ln of ‖p_{n−1}‖²/n (Hermite) or ‖p_{n−1}‖²/(n (n+α)) (Laguerre), the
    constant of the weight formula, at the working precision."""
    if family == "hermite":
        return (
            mpmath.log(mpmath.sqrt(mpmath.pi)) + mpmath.loggamma(n) - (n - 1) * mpmath.log(2) - mpmath.log(n)
        )
    a = mpf(alpha)
    return mpmath.loggamma(n + a) + mpmath.loggamma(n) - mpmath.log(n) - mpmath.log(n + a)


def one_node_laguerre(alpha: float) -> tuple[mpf, mpf]:
    """x = α + 1 and ln w = ln Γ(α + 1) of the one-node Laguerre rule, with α + 1
    formed exactly: for a tiny α, ln Γ(1 + α) ≈ −γα keeps its relative accuracy
    only if α survives the sum."""
    exact_bits = mpmath.mp.prec + (max(0, -int(mpmath.floor(mpmath.log(abs(alpha), 2)))) if alpha else 0)
    with mpmath.workprec(exact_bits):
        x = 1 + mpf(alpha)
        log_w = mpmath.loggamma(x)
    return x, log_w


def hl_node(
    family: str, n: int, k: int, alpha: float = 0.0, start: float | None = None, digits: int = DIGITS
) -> tuple[mpf, mpf]:
    """Node k (1 ≤ k ≤ n, from the left) of the n-point physicists' Hermite or
    generalized Laguerre rule and ln of its weight, to `digits` digits."""
    _hl_check(family, n, k, alpha)
    work = digits + 10
    if family == "laguerre" and n == 1:
        with mpmath.workdps(work):
            return one_node_laguerre(alpha)
    with mpmath.workdps(work):
        if family == "hermite" and 2 * k == n + 1:  # the centre of an odd order
            x = mpf(0)
        else:
            x = mpf(jacobi_start(family, n, k, alpha) if start is None else start)
        bits = hl_bits(n, float(abs(x)), work + 5)
        lam = mpf(alpha)
        for _ in range(60):
            p, q, _ = monic_pair(family, n, x, alpha, bits)
            slope = n * q if family == "hermite" else (n * p + n * (n + lam) * q) / x
            step = p / slope
            x -= step
            if abs(step) <= abs(x) * mpf(10) ** (-work) or step == 0:
                break
        else:
            raise ArithmeticError(f"Newton did not converge ({family}, n={n}, k={k})")
        p, q, changes = monic_pair(family, n, x, alpha, bits)
        if changes != n - k:
            raise ValueError(f"Newton found zero {n - changes} instead of {k} ({family}, n={n}, α={alpha})")
        log_w = hl_log_norm(family, n, alpha) - 2 * mpmath.log(abs(q))
        if family == "laguerre":
            log_w += mpmath.log(x)
        return +x, +log_w


def hl_exact(
    family: str, n: int, k: int, alpha: float = 0.0, probabilists: bool = False
) -> tuple[Fraction, Fraction, Fraction, Fraction]:
    """x, w, ln w and the scaled weight (w e^{x²}, w e^{x} for Laguerre, w e^{x²/2}
    for the probabilists' rule) of node k as exact binary fractions of their
    high-precision values."""
    x, log_w = hl_node(family, n, k, alpha)
    with mpmath.workdps(DIGITS + 10):
        log_scaled = log_w + (x * x if family == "hermite" else x)
        if probabilists:
            half_log_two = mpmath.log(2) / 2
            x, log_w, log_scaled = x * mpmath.sqrt(2), log_w + half_log_two, log_scaled + half_log_two
        w, scaled = mpmath.exp(log_w), mpmath.exp(log_scaled)
        return to_fraction(x), to_fraction(w), to_fraction(log_w), to_fraction(scaled)


def hl_rounded(
    family: str, n: int, k: int, alpha: float = 0.0, probabilists: bool = False
) -> tuple[float, float, float, float]:
    """The nearest doubles of x, w, ln w and the scaled weight of node k."""
    x, w, log_w, scaled = hl_exact(family, n, k, alpha, probabilists)
    return nearest_double(x), nearest_double(w), nearest_double(log_w), nearest_or_infinity(scaled)


def nearest_or_infinity(value: Fraction) -> float:
    """The nearest double, or ±infinity where rounding overflows (Laguerre's
    scaled weight w e^{x} grows like x^α and leaves the double range at large α)."""
    try:
        return nearest_double(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def hl_validate(max_order: int = 40) -> None:
    """Print, per family, the largest relative error of Σw against √π and
    Γ(α+1) (summed from all nodes at high precision) and of the nodes and
    weights against SciPy's at small orders."""
    from scipy import special

    for family, alpha in [("hermite", 0.0)] + [
        ("laguerre", a) for a in (-0.9, -0.5, 0.0, 0.5, 2.0, 10.0, 100.0)
    ]:
        worst_sum = worst_x = worst_w = mpf(0)
        for n in list(range(1, max_order + 1)) + [200]:
            with mpmath.workdps(DIGITS + 10):
                nodes = [hl_node(family, n, k, alpha) for k in range(1, n + 1)]
                total = mpmath.fsum(mpmath.exp(lw) for _, lw in nodes)
                mass = mpmath.sqrt(mpmath.pi) if family == "hermite" else mpmath.gamma(1 + mpf(alpha))
                worst_sum = max(worst_sum, abs(total / mass - 1))
            if n <= max_order:
                if family == "hermite":
                    xs, ws = special.roots_hermite(n)
                else:
                    xs, ws = special.roots_genlaguerre(n, alpha)
                for (x, lw), xd, wd in zip(nodes, xs, ws, strict=True):
                    worst_x = max(worst_x, abs(xd - x) / max(abs(x), 1))
                    worst_w = max(worst_w, abs(wd / mpmath.exp(lw) - 1))
        print(
            f"{family} α={alpha}: |Σw/mass − 1| ≤ {mpmath.nstr(worst_sum, 3)}; "
            f"SciPy x within {mpmath.nstr(worst_x, 3)}, w within {mpmath.nstr(worst_w, 3)} relative"
        )


# --- Gauss–Jacobi rules --------------------------------------------------------
#
# Weight (1 − x)^α (1 + x)^β on [−1, 1], any α, β > −1, each taken as the exact
# value given (a float is its binary value; an int or Fraction is exact too).
# The nodes are the zeros of P_n = P_n^(α,β), node k = 1 nearest x = +1, found by
# Newton's method in θ on f(θ) = P_n(cos θ) at high precision; the weights are
# the Christoffel numbers
#     w_k = C_n / f'(θ_k)²,
#     C_n = 2^(α+β+1) Γ(n+α+1) Γ(n+β+1) / (Γ(n+α+β+1) n!),
# since (1 − x²) P_n'(x)² = f'(θ)². At a zero, P_n' follows from P_{n−1} alone:
#     (2n+α+β)(1 − x²) P_n'(x) = n((α − β) − (2n+α+β)x) P_n + 2(n+α)(n+β) P_{n−1},
# so f'(θ) = −2(n+α)(n+β) P_{n−1} / ((2n+α+β) sin θ) there (the P_n term is kept
# away from the zero, where Newton's iterates are).
# (P_n, P_{n−1}) come from the three-term recurrence in mpf, with as many guard
# digits as its rounding errors can grow (n per step at most, amplified by no
# more than the order again: 2 log10(n) digits, and log10 of the parameters).
# The start: the zeros of P_n are the eigenvalues of the symmetric tridiagonal
# Jacobi matrix, computed in double by LAPACK (through SciPy), for all nodes
# or the three around one; Newton must land within half the gap to the
# neighbouring starts, else the node is refused, so a zero is never confused
# with its neighbour.
# Weights beyond the double range round to inf, 0 or a subnormal as a double
# would; their logarithm (jacobi_node's third result) stays finite.

JACOBI_DIGITS = DIGITS


def jacobi_matrix(n: int, alpha: float, beta: float) -> tuple[list[float], list[float]]:
    """Diagonal and off-diagonal of the Jacobi matrix of P_n^(α,β), in double:
    a_j = (β² − α²)/((2j+α+β)(2j+α+β+2)) and
    b_j² = 4j(j+α)(j+β)(j+α+β)/((2j+α+β)²(2j+α+β+1)(2j+α+β−1)), with the
    j = 0 and j = 1 terms in their cancelled forms (α + β may be 0 or −1)."""
    a, b = float(alpha), float(beta)
    diag = [(b - a) / (a + b + 2)]
    for j in range(1, n):
        s = 2 * j + a + b
        diag.append((b - a) * (b + a) / (s * (s + 2)))
    off = []
    for j in range(1, n):
        s = 2 * j + a + b
        if j == 1:
            square = 4 * (1 + a) * (1 + b) / ((2 + a + b) ** 2 * (3 + a + b))
        else:
            square = 4 * j * (j + a) * (j + b) * (j + a + b) / (s * s * (s + 1) * (s - 1))
        off.append(math.sqrt(square))
    return diag, off


def jacobi_start_nodes(
    n: int, alpha: float, beta: float, first: int = 1, last: int | None = None
) -> list[float]:
    """Double approximations of x_first … x_last (x_1 the largest), by LAPACK's
    bisection on the Jacobi matrix."""
    from scipy.linalg import eigvalsh_tridiagonal

    last = n if last is None else last
    if n == 1:
        return [float(beta - alpha) / (float(alpha) + float(beta) + 2)]
    diag, off = jacobi_matrix(n, alpha, beta)
    ascending = eigvalsh_tridiagonal(diag, off, select="i", select_range=(n - last, n - first))
    return [float(v) for v in reversed(ascending)]


@functools.lru_cache(maxsize=8)
def jacobi_coefficients(n: int, alpha: mpf, beta: mpf, prec: int) -> tuple[tuple[mpf, mpf, mpf], ...]:
    """(c1_j, c0_j, c2_j), j = 2 … n, of the recurrence P_j = (c1_j x + c0_j) P_{j−1} − c2_j P_{j−2}:
    2j(j+α+β)(2j+α+β−2) P_j
        = (2j+α+β−1)((2j+α+β)(2j+α+β−2) x + α² − β²) P_{j−1}
          − 2(j+α−1)(j+β−1)(2j+α+β) P_{j−2},
    at `prec` bits (computed once for all the nodes of a rule)."""
    with mpmath.workprec(prec):
        ab, diff = alpha + beta, alpha * alpha - beta * beta
        out = []
        for j in range(2, n + 1):
            s = 2 * j + ab
            lead = 2 * j * (j + ab) * (s - 2)
            out.append(
                (
                    (s - 1) * s * (s - 2) / lead,
                    (s - 1) * diff / lead,
                    2 * (j + alpha - 1) * (j + beta - 1) * s / lead,
                )
            )
        return tuple(out)


def jacobi_pair(n: int, alpha: mpf, beta: mpf, x: mpf) -> tuple[mpf, mpf]:
    """(P_n(x), P_{n−1}(x)) by the recurrence (jacobi_coefficients) from P_0 = 1
    and P_1 = (α + 1) + (α + β + 2)(x − 1)/2, at the caller's working precision."""
    prev, cur = mpf(1), (alpha + 1) + (alpha + beta + 2) * (x - 1) / 2
    if n == 0:
        return prev, mpf(0)
    for c1, c0, c2 in jacobi_coefficients(n, alpha, beta, mpmath.mp.prec):
        prev, cur = cur, (c1 * x + c0) * cur - c2 * prev
    return cur, prev


def jacobi_log_scale(n: int, alpha: mpf, beta: mpf) -> mpf:
    """ln C_n = (α+β+1) ln 2 + ln Γ(n+α+1) + ln Γ(n+β+1) − ln Γ(n+α+β+1) − ln n!."""
    return (
        (alpha + beta + 1) * mpmath.ln(2)
        + mpmath.loggamma(n + alpha + 1)
        + mpmath.loggamma(n + beta + 1)
        - mpmath.loggamma(n + alpha + beta + 1)
        - mpmath.loggamma(n + 1)
    )


def jacobi_log_total(alpha: float | mpf, beta: float | mpf, digits: int = JACOBI_DIGITS) -> mpf:
    """ln μ₀ = ln(2^(α+β+1) B(α+1, β+1)), the log of the weights' sum."""
    with mpmath.workdps(digits + 10):
        a, b = mpf(alpha), mpf(beta)
        return (
            (a + b + 1) * mpmath.ln(2)
            + mpmath.loggamma(a + 1)
            + mpmath.loggamma(b + 1)
            - mpmath.loggamma(a + b + 2)
        )


def _jacobi_guard_digits(n: int, alpha: mpf, beta: mpf) -> int:
    size = max(n, 2) * (1 + abs(float(alpha)) + abs(float(beta)))
    return 2 * int(math.log10(size)) + 20


def jacobi_node(
    n: int,
    k: int,
    alpha: float | mpf,
    beta: float | mpf,
    start: float | None = None,
    gap: tuple[float, float] | None = None,
    digits: int = JACOBI_DIGITS,
) -> tuple[mpf, mpf, mpf]:
    """θ_k, w_k and ln w_k of the n-point Gauss–Jacobi rule (1 ≤ k ≤ n), to about
    `digits` digits, by Newton's method in θ from x = `start`. `gap` bounds the
    zero from both sides in x (open interval); both default to LAPACK's values
    for node k and its neighbours."""
    if not (n >= 1 and 1 <= k <= n):
        raise ValueError(f"no node {k} in the {n}-point Gauss–Jacobi rule")
    if not (alpha > -1 and beta > -1):
        raise ValueError(f"need α, β > −1, got α={alpha}, β={beta}")
    if start is None or gap is None:
        around = jacobi_start_nodes(n, float(alpha), float(beta), max(1, k - 1), min(n, k + 1))
        here = around[k - max(1, k - 1)]
        above = around[0] if k > 1 else math.inf
        below = around[-1] if k < n else -math.inf
        start = here if start is None else start
        gap = ((below + here) / 2, (here + above) / 2) if gap is None else gap
    work = digits + _jacobi_guard_digits(n, mpf(alpha), mpf(beta))
    with mpmath.workdps(work):
        a, b = mpf(alpha), mpf(beta)
        low, high = gap
        theta_high = mpmath.acos(max(-1.0, low)) if low > -1 else mpmath.pi
        theta_low = mpmath.acos(min(1.0, high)) if high < 1 else mpf(0)
        theta = mpmath.acos(mpf(start))

        def newton_step(theta: mpf) -> tuple[mpf, mpf]:
            """The step P_n/f' at θ, and f'(θ) = −sin θ P_n'(x) by the derivative formula."""
            x, s = mpmath.cos(theta), mpmath.sin(theta)
            p, q = jacobi_pair(n, a, b, x)
            lead = 2 * (n + a) * (n + b) / (2 * n + a + b)
            slope = -(n * ((a - b) - (2 * n + a + b) * x) * p / (2 * n + a + b) + lead * q) / s
            return p / slope, slope

        # Quadratic convergence: to 10^−(digits/2 + 4) at about half the
        # precision (with all the guard digits: near an end, x = cos θ holds
        # θ only to its precision over θ²), then steps at the full one until the step is below
        # 10^−(digits + 8); the slope of that last evaluation is within the
        # step's size times |f''/f'| of f'(θ_k).
        for phase_digits, tol, steps in (
            (digits // 2 + 4 + (work - digits), mpf(10) ** (-(digits // 2) - 4), 60),
            (work, mpf(10) ** (-digits - 8), 3),
        ):
            with mpmath.workdps(phase_digits):
                for _ in range(steps):
                    step, slope = newton_step(theta)
                    theta -= step
                    if not theta_low < theta < theta_high:
                        raise ValueError(
                            f"Newton left the gap of node {k} (n={n}, α={alpha}, β={beta}): θ = {theta}"
                        )
                    if abs(step) < tol * theta:
                        break
                else:
                    raise ArithmeticError(
                        f"Newton did not converge for node {k} (n={n}, α={alpha}, β={beta})"
                    )
        log_weight = jacobi_log_scale(n, a, b) - 2 * mpmath.ln(abs(slope))
        return +theta, mpmath.exp(log_weight), log_weight


def nearest_double_or_inf(value: Fraction) -> float:
    """The double nearest `value` under round-to-nearest, inf beyond the largest
    finite double (subnormals and 0 from Fraction's correctly rounded division)."""
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def jacobi_exact(
    n: int,
    k: int,
    alpha: float | mpf,
    beta: float | mpf,
    start: float | None = None,
    gap: tuple[float, float] | None = None,
) -> tuple[Fraction, Fraction, Fraction, Fraction]:
    """θ, x = cos θ, w and ln w of node k as exact binary fractions (50 digits
    and more); x = 0 exactly at the centre of a symmetric rule of odd order."""
    theta, weight, log_weight = jacobi_node(n, k, alpha, beta, start, gap)
    with mpmath.workdps(JACOBI_DIGITS + 10):
        if alpha == beta and 2 * k == n + 1:
            return to_fraction(+mpmath.pi / 2), Fraction(0), to_fraction(weight), to_fraction(log_weight)
        return (
            to_fraction(theta),
            to_fraction(mpmath.cos(theta)),
            to_fraction(weight),
            to_fraction(log_weight),
        )


def jacobi_rule(
    n: int, alpha: float | mpf, beta: float | mpf
) -> list[tuple[Fraction, Fraction, Fraction, Fraction]]:
    """jacobi_exact for every node of the rule, the starts and gaps from one
    eigenvalue computation."""
    starts = jacobi_start_nodes(n, float(alpha), float(beta))
    nodes = []
    for k in range(1, n + 1):
        here = starts[k - 1]
        above = starts[k - 2] if k > 1 else math.inf
        below = starts[k] if k < n else -math.inf
        gap = ((below + here) / 2, (here + above) / 2)
        nodes.append(jacobi_exact(n, k, alpha, beta, here, gap))
    return nodes


def jacobi_rounded(n: int, k: int, alpha: float, beta: float) -> tuple[float, float, float, float]:
    """The correctly rounded doubles of θ, x, w and ln w of node k."""
    theta, x, w, log_w = (nearest_double_or_inf(v) for v in jacobi_exact(n, k, alpha, beta))
    return theta, x, w, log_w


if __name__ == "__main__":
    sys.exit(main())
