#!/usr/bin/env python3
"""Reference Gauss-Legendre nodes and weights for checking the faithful rules.

Every value comes from mpmath alone: node k of the n-point rule is the root
of f(theta) = P_n(cos theta) found by Newton's method at DPS digits from the
Bessel-zero estimate j_(0,k)/(n + 1/2); the weight is 2 / f'(theta)^2.  Each
value (theta, pi - theta, x = cos theta, w) is then rounded once to the
nearest double.

P_n(cos theta) and its derivative are evaluated by one of three methods:

* the three-term recurrence, for n <= RECURRENCE_MAX_ORDER;
* Stieltjes' series in cos((n + m + 1/2) theta - (m + 1/2) pi/2) /
  (2 sin theta)^(m + 1/2), when n * theta >= STIELTJES_MIN_PHASE: for large n
  its terms first fall like m! / (2 n sin theta)^m, far below the working
  precision, and it converges outright for pi/6 < theta < 5 pi/6;
* the terminating hypergeometric series 2F1(-n, n + 1; 1; sin^2(theta/2)),
  otherwise (large n, theta within a few hundred n-ths of 0), at a precision
  raised by the digits its alternating terms cancel.

`python tools/faithful_reference.py validate` compares the methods where
their ranges overlap (recurrence against both series at order 2000 and 5000,
the two series against each other at orders up to 10^12 around
n * theta = STIELTJES_MIN_PHASE) and prints the largest relative disagreement
of P_n and of its derivative.

Data files for the tests (lines "n k theta theta_mirror x w", repr of the
correctly rounded doubles, for the nodes k <= (n + 1)/2; the nodes beyond
are their mirror images, pi - theta, -x, w):

    python tools/faithful_reference.py orders 1-300,1000 \\
        --output tests/data/faithful_orders.txt.gz
    python tools/faithful_reference.py samples --count 720 --seed 8 \\
        --output tests/data/faithful_samples.txt
"""
from __future__ import annotations

import argparse
import gzip
import math
import random
import sys
from collections.abc import Iterable, Iterator, Sequence
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path

import mpmath
from mpmath import mp, mpf

DPS = 40
RECURRENCE_MAX_ORDER = 3000
STIELTJES_MIN_PHASE = 150
NEWTON_MAX_STEPS = 60


# --- P_n(cos theta) and d/dtheta -----------------------------------------------------


def by_recurrence(n: int, theta: mpf) -> tuple[mpf, mpf]:
    x, s = mp.cos(theta), mp.sin(theta)
    previous, current = mpf(1), x
    for m in range(1, n):
        previous, current = current, ((2 * m + 1) * x * current - m * previous) / (m + 1)
    if n == 0:
        return mpf(1), mpf(0)
    # dP_n/dtheta = -sin(theta) P_n'(x) = n (x P_n - P_(n-1)) / sin(theta)
    return current, n * (x * current - previous) / s


def by_stieltjes(n: int, theta: mpf) -> tuple[mpf, mpf]:
    """Stieltjes' series, summed until a term falls below the working precision."""
    with mp.extradps(int(math.log10(n)) + 10):
        prefactor = 2 / mp.sqrt(mp.pi) * mp.exp(mp.loggamma(n + 1) - mp.loggamma(n + mpf(3) / 2))
    two_sin = 2 * mp.sin(theta)
    cot = mp.cos(theta) / mp.sin(theta)
    tolerance = mpf(10) ** (-mp.dps - 5)
    coefficient = mpf(1)
    value = derivative = mpf(0)
    half = mpf(1) / 2
    previous_size = mp.inf
    for m in range(100000):
        power = two_sin ** -(m + half)
        phase = (n + m + half) * theta - (m + half) * mp.pi / 2
        term = coefficient * power
        value += term * mp.cos(phase)
        derivative -= term * ((n + m + half) * mp.sin(phase) + (m + half) * cot * mp.cos(phase))
        size = abs(term) * (n + m + 1)
        if size < tolerance * abs(derivative):
            return prefactor * value, prefactor * derivative
        if size > previous_size and m > 10:
            raise ArithmeticError(f"Stieltjes series diverges before converging at n={n}, theta={theta}")
        previous_size = size
        coefficient *= (m + half) ** 2 / ((m + 1) * (n + m + 3 * half))
    raise ArithmeticError(f"Stieltjes series did not converge at n={n}, theta={theta}")


def by_hypergeometric(n: int, theta: mpf) -> tuple[mpf, mpf]:
    """sum_m (-n)_m (n + 1)_m / (m!)^2 z^m, z = sin^2(theta/2), with its z-derivative."""
    phase = float(n * theta)
    with mp.extradps(int(phase / math.log(10)) + 10):
        z = mp.sin(theta / 2) ** 2
        term = mpf(1)
        value, dz = mpf(1), mpf(0)
        tolerance = mpf(10) ** (-(DPS + 10))
        for m in range(n):
            term *= mpf(m - n) * (n + m + 1) / mpf(m + 1) ** 2 * z
            value += term
            dz += (m + 1) * term / z
            if m > phase and abs(term) * (m + 1) < tolerance:
                break
        # dz/dtheta = sin(theta)/2
        return +value, dz * mp.sin(theta) / 2


def legendre(n: int, theta: mpf) -> tuple[mpf, mpf]:
    if n <= RECURRENCE_MAX_ORDER:
        return by_recurrence(n, theta)
    if n * theta >= STIELTJES_MIN_PHASE:
        return by_stieltjes(n, theta)
    return by_hypergeometric(n, theta)


# --- nodes -------------------------------------------------------------------------------


def bessel_zero(k: int) -> mpf:
    if k <= 30:
        return mpmath.besseljzero(0, k)
    beta = (k - mpf(1) / 4) * mp.pi
    return beta + 1 / (8 * beta) - mpf(31) / (384 * beta**3) + mpf(3779) / (15360 * beta**5)


@dataclass(frozen=True)
class Node:
    theta: mpf
    weight: mpf
    centre: bool  # the centre of an odd order: theta = pi/2, x = 0 exactly


def node(n: int, k: int) -> Node:
    """Node k <= (n + 1)/2 (counted from x = +1) of the n-point rule, to about DPS digits."""
    if not 1 <= k <= (n + 1) // 2:
        raise ValueError(f"k={k} is not in the lower half of order {n}")
    with mp.workdps(DPS):
        if 2 * k - 1 == n:
            theta = mp.pi / 2
            _, slope = legendre(n, theta)
            return Node(theta, 2 / slope**2, True)
        start = bessel_zero(k) / (n + mpf(1) / 2)
        theta = start
        for _ in range(NEWTON_MAX_STEPS):
            value, slope = legendre(n, theta)
            step = value / slope
            theta -= step
            if abs(step) < mpf(10) ** (-DPS + 4) * theta:
                break
        else:
            raise ArithmeticError(f"Newton did not converge for n={n}, k={k}")
        if abs(theta - start) > mp.pi / (4 * (n + 1)):
            raise ArithmeticError(f"Newton left the k-th zero for n={n}, k={k}")
        _, slope = legendre(n, theta)
        return Node(theta, 2 / slope**2, False)


def nearest_double(value: mpf) -> float:
    """Round once to the nearest double, through the exact binary value."""
    man, exp = value.man_exp
    if man == 0:
        return 0.0
    return float(Fraction(man) * Fraction(2) ** exp)


def rounded(n: int, k: int) -> tuple[float, float, float, float]:
    """(theta, pi - theta, x, w) of node k <= (n + 1)/2, each the nearest double."""
    nd = node(n, k)
    with mp.workdps(DPS):
        if nd.centre:
            half_pi = nearest_double(mp.pi / 2)
            return half_pi, half_pi, 0.0, nearest_double(nd.weight)
        return (
            nearest_double(nd.theta),
            nearest_double(mp.pi - nd.theta),
            nearest_double(mp.cos(nd.theta)),
            nearest_double(nd.weight),
        )


# --- data files -----------------------------------------------------------------------------


def format_line(n: int, k: int) -> str:
    values = " ".join(repr(v) for v in rounded(n, k))
    return f"{n} {k} {values}\n"


def _format_lines(cases: Sequence[tuple[int, int]]) -> list[str]:
    return [format_line(n, k) for n, k in cases]


def parallel_lines(cases: Sequence[tuple[int, int]], jobs: int) -> Iterator[str]:
    chunks = [cases[i : i + 200] for i in range(0, len(cases), 200)]
    if jobs <= 1:
        for chunk in chunks:
            yield from _format_lines(chunk)
        return
    with ProcessPoolExecutor(jobs) as pool:
        for lines in pool.map(_format_lines, chunks):
            yield from lines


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
            k = rng.choice([rng.randint(1, 40), (n + 1) // 2 - rng.randint(0, 3), rng.randint(1, (n + 1) // 2)])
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
    opener = gzip.open if path.suffix == ".gz" else open
    # mtime=0 keeps a regenerated .gz byte-identical.
    if path.suffix == ".gz":
        raw = open(path, "wb")
        out = gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0)
        text = (header + "".join(lines)).encode("ascii")
        out.write(text)
        out.close()
        raw.close()
        return
    with opener(path, "wt", encoding="ascii", newline="\n") as f:
        f.write(header)
        f.writelines(lines)


HEADER = """\
# Gauss-Legendre reference nodes from mpmath ({dps} digits): Newton on P_n(cos theta)
# (recurrence up to order {rec}, Stieltjes' series or the hypergeometric series above).
# Generated by: python tools/faithful_reference.py {command}
# n k theta pi-theta x w   (nearest doubles; nodes k <= (n + 1)/2, counted from x = +1)
"""


# --- validation of the methods at their overlaps -------------------------------------------


def validate() -> None:
    def compare(label: str, a: tuple[mpf, mpf], b: tuple[mpf, mpf]) -> None:
        dv = abs(a[0] - b[0]) / max(abs(a[0]), abs(b[0]), abs(a[1]) / 1e3)
        dd = abs(a[1] - b[1]) / abs(a[1])
        print(f"{label}: P relative {mpmath.nstr(dv, 3)}, dP/dtheta relative {mpmath.nstr(dd, 3)}")

    with mp.workdps(DPS):
        for n in (2000, 5000):
            for phase in (155, 300, 1000, 0.4 * n):
                theta = mpf(phase) / n
                compare(f"n={n} n*theta={phase}: recurrence vs Stieltjes", by_recurrence(n, theta), by_stieltjes(n, theta))
            for phase in (5, 60, 149):
                theta = mpf(phase) / n
                compare(f"n={n} n*theta={phase}: recurrence vs hypergeometric", by_recurrence(n, theta), by_hypergeometric(n, theta))
        for n in (10**4, 10**6, 10**9, 10**12):
            for phase in (150, 200, 300):
                theta = mpf(phase) / n
                compare(f"n={n} n*theta={phase}: Stieltjes vs hypergeometric", by_stieltjes(n, theta), by_hypergeometric(n, theta))


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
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
    header = HEADER.format(dps=DPS, rec=RECURRENCE_MAX_ORDER, command=command)
    write_lines(args.output, header, parallel_lines(cases, args.jobs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
