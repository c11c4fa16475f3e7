"""Measure how far kelvor's pairs are from the exact Gauss–Legendre nodes and weights.

For each order, every lower-half index k (or a sample of them) is compared with
the exact θ_k and w_k of tools/reference.py (Newton at 50 digits, rounded
directly to double). Prints markdown: per order the number of pairs checked,
the largest errors in units in the last place of the exact value, the share
of results that are the correctly rounded double and the number of pairs
beyond 2 ulp in θ or 3 ulp in the weight; then the worst pair of each order,
the mirrored upper half, and the Newton rule of roots_legendre_brute.

    nice .venv/bin/python tools/accuracy.py > bench/accuracy.md
"""

from __future__ import annotations

import argparse
import math
import platform
import random
import sys
import time
from dataclasses import dataclass, field

import mpmath
import reference

import _kelvor

PI = 3.141592653589793
THETA_CLAIM_ULP = 2.0
WEIGHT_CLAIM_ULP = 3.0
EPS = 2.0**-52

ALL_K_ORDERS = (101, 150, 1000, 2000, 12345, 10**5)
SAMPLED_ORDERS = (10**6, 10**7, 10**8, 10**9)


def sine_argument(n: int, k: int) -> float:
    """α = v·j as the evaluator forms it: v = 1/(n + ½), j the k-th zero of J0
    (its nearest double for k ≤ 20, McMahon's series in 1/(π(k − ¼)) beyond)."""
    v = 1.0 / (float(n) + 0.5)
    if k <= 20:
        with mpmath.workdps(40):
            j = reference.nearest_double(mpmath.besseljzero(0, k))
    else:
        beta = PI * (float(k) - 0.25)
        u = 1.0 / beta
        u2 = u * u
        mcmahon = reference.formula_coefficients()["kMcMahon"]  # u¹⁷ … u, as the evaluator stores them
        t = mcmahon[0]
        for c in mcmahon[1:]:
            t = t * u2 + c
        j = t * u + beta
    return v * j


def relative_error_of_v(n: int) -> float:
    """(v − 1/(n + ½)) / (1/(n + ½)) for the double v = 1.0 / (n + 0.5)."""
    v = 1.0 / (float(n) + 0.5)
    with mpmath.workdps(40):
        return float(v * (mpmath.mpf(n) + mpmath.mpf(0.5)) - 1)


def sine_is_correctly_rounded(alpha: float) -> bool:
    """Whether the C library's sin (Python's math.sin) is the nearest double to sin α."""
    with mpmath.workdps(40):
        return math.sin(alpha) == reference.nearest_double(mpmath.sin(mpmath.mpf(alpha)))


@dataclass
class Errors:
    """Running maxima over the pairs of one order."""

    pairs: int = 0
    max_theta_ulp: float = 0.0
    max_weight_ulp: float = 0.0
    max_theta_abs: float = 0.0
    max_weight_rel: float = 0.0
    theta_rounded: int = 0
    weight_rounded: int = 0
    mirror_pairs: int = 0
    max_mirror_ulp: float = 0.0
    mirror_beyond: int = 0
    mirror_rounded: int = 0
    theta_beyond: int = 0  # pairs beyond THETA_CLAIM_ULP
    weight_beyond: int = 0  # pairs beyond WEIGHT_CLAIM_ULP
    pairs_beyond: int = 0  # pairs beyond the claim in θ, in the weight or in both
    beyond_with_faulty_sine: int = 0  # those of them where sin α is not correctly rounded
    worst_theta: str = ""
    worst_weight: str = ""
    mirror_weights_differ: list[int] = field(default_factory=list)


def measure_pair(n: int, k: int, errors: Errors) -> tuple[mpmath.mpf, mpmath.mpf]:
    """Compare GLPair(n, k), lower half, with the exact pair; return the exact pair."""
    pair = _kelvor.GLPair(n, k)
    theta, weight = reference.exact_node(n, k, pair.theta)
    e_theta = reference.ulp_error(pair.theta, theta)
    e_weight = reference.ulp_error(pair.weight, weight)
    with mpmath.workdps(30):
        abs_theta = float(abs(pair.theta - theta))
        rel_weight = float(abs(pair.weight - weight) / weight)
    description = (
        f"n = {n}, k = {k}: θ = {pair.theta!r} ({e_theta:+.2f} ulp, {abs_theta:.2e} rad), "
        f"w = {pair.weight!r} ({e_weight:+.2f} ulp, relative {rel_weight:.2e})"
    )
    errors.pairs += 1
    if abs(e_theta) > errors.max_theta_ulp:
        errors.max_theta_ulp, errors.worst_theta = abs(e_theta), description
    if abs(e_weight) > errors.max_weight_ulp:
        errors.max_weight_ulp, errors.worst_weight = abs(e_weight), description
    errors.max_theta_abs = max(errors.max_theta_abs, abs_theta)
    errors.max_weight_rel = max(errors.max_weight_rel, rel_weight)
    errors.theta_rounded += pair.theta == reference.nearest_double(theta)
    errors.weight_rounded += pair.weight == reference.nearest_double(weight)
    errors.theta_beyond += abs(e_theta) > THETA_CLAIM_ULP
    errors.weight_beyond += abs(e_weight) > WEIGHT_CLAIM_ULP
    if abs(e_theta) > THETA_CLAIM_ULP or abs(e_weight) > WEIGHT_CLAIM_ULP:
        errors.pairs_beyond += 1
        errors.beyond_with_faulty_sine += not sine_is_correctly_rounded(sine_argument(n, k))
    return theta, weight


def measure_mirror(n: int, k: int, theta: mpmath.mpf, weight: mpmath.mpf, errors: Errors) -> None:
    """The upper-half pair n + 1 − k: θ is π − θ_k in one double subtraction."""
    if 2 * k == n + 1:
        return
    mirror = _kelvor.GLPair(n, n + 1 - k)
    with mpmath.workdps(reference.DIGITS + 10):
        exact = mpmath.pi - theta
    e = reference.ulp_error(mirror.theta, exact)
    errors.mirror_pairs += 1
    errors.max_mirror_ulp = max(errors.max_mirror_ulp, abs(e))
    errors.mirror_beyond += abs(e) > THETA_CLAIM_ULP
    errors.mirror_rounded += mirror.theta == reference.nearest_double(exact)
    if mirror.weight != _kelvor.GLPair(n, k).weight:
        errors.mirror_weights_differ.append(k)


def sample_indices(n: int, count: int, rng: random.Random) -> list[int]:
    """k = 1 … 200 (table, series seams, the ends), the 100 indices next to the
    middle, and `count` uniform plus `count` log-uniform random indices."""
    half = (n + 1) // 2
    ks = set(range(1, 201)) | set(range(half - 99, half + 1))
    ks |= {rng.randint(1, half) for _ in range(count)}
    ks |= {min(half, int(math.exp(rng.uniform(0.0, math.log(half))))) for _ in range(count)}
    return sorted(k for k in ks if 1 <= k <= half)


@dataclass
class NewtonErrors:
    nodes: int = 0
    max_node_eps: float = 0.0
    node_rounded: int = 0
    max_weight_rel: float = 0.0


def measure_newton(n: int, exact: list[tuple[mpmath.mpf, mpmath.mpf]]) -> NewtonErrors:
    """roots_legendre_brute(n) against cos θ_k and w_k (ascending position n − k)."""
    x, w = _kelvor.roots_legendre_brute(n)
    out = NewtonErrors()
    for k, (theta, weight) in enumerate(exact, start=1):
        with mpmath.workdps(reference.DIGITS + 10):
            node = mpmath.cos(theta)
            d_node = float(abs(float(x[n - k]) - node)) / EPS
            rel_w = float(abs(float(w[n - k]) - weight) / weight)
        out.nodes += 1
        out.max_node_eps = max(out.max_node_eps, d_node)
        out.node_rounded += float(x[n - k]) == reference.nearest_double(node)
        out.max_weight_rel = max(out.max_weight_rel, rel_w)
    return out


def percent(part: int, whole: int) -> str:
    return f"{100.0 * part / whole:.1f} %" if whole else "–"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--samples",
        type=int,
        default=4000,
        help="random k per sampled order (twice: uniform and log-uniform)",
    )
    parser.add_argument("--seed", type=int, default=20240601)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    started = time.process_time()

    rows: list[tuple[int, str, Errors]] = []
    newton_rows: list[tuple[int, NewtonErrors]] = []
    for n in ALL_K_ORDERS:
        errors = Errors()
        exact = []
        for k in range(1, (n + 1) // 2 + 1):
            theta, weight = measure_pair(n, k, errors)
            measure_mirror(n, k, theta, weight, errors)
            exact.append((theta, weight))
        rows.append((n, "every k", errors))
        if n <= 2000:
            newton_rows.append((n, measure_newton(n, exact)))
        print(f"n = {n}: done, {time.process_time() - started:.0f} s", file=sys.stderr)
    for n in SAMPLED_ORDERS:
        errors = Errors()
        ks = sample_indices(n, args.samples, rng)
        for k in ks:
            measure_pair(n, k, errors)
        rows.append((n, "sample", errors))
        print(f"n = {n}: done, {time.process_time() - started:.0f} s", file=sys.stderr)

    libc = " ".join(platform.libc_ver()) or "unknown C library"
    print("# Accuracy of GLPair against exact nodes and weights")
    print()
    print("Regenerate (kelvor built into .venv, mpmath installed; about 8 minutes of one core):")
    print()
    print("    nice .venv/bin/python tools/accuracy.py > bench/accuracy.md")
    print()
    print(
        f"Exact values: Newton's method on P_n(cos θ) at {reference.DIGITS} digits started from kelvor's θ "
        "(tools/reference.py: three-term recurrence up to n = "
        f"{reference.RECURRENCE_MAX_ORDER}, hypergeometric and Stieltjes expansions above), rounded directly "
        "to double. An ulp is the unit in the last place of the exact value's binade. Lower half "
        'k ≤ (n + 1)/2 (k counted from x = +1); "sample" is k = 1 … 200, the 100 indices next to '
        f"the middle and {args.samples} uniform plus {args.samples} log-uniform random k (seed {args.seed}). "
        f"mpmath {mpmath.__version__}, {libc}, {platform.machine()}."
    )
    print()
    print(
        "| order n | k checked | pairs | max \\|ulp\\| θ | max \\|ulp\\| w | θ correctly rounded "
        "| w correctly rounded | max \\|Δθ\\| (rad) | max relative \\|Δw\\| "
        f"| θ beyond {THETA_CLAIM_ULP:g} ulp | w beyond {WEIGHT_CLAIM_ULP:g} ulp |"
    )
    print("|---:|:---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n, which, e in rows:
        print(
            f"| {n} | {which} | {e.pairs} | {e.max_theta_ulp:.2f} | {e.max_weight_ulp:.2f} "
            f"| {percent(e.theta_rounded, e.pairs)} | {percent(e.weight_rounded, e.pairs)} "
            f"| {e.max_theta_abs:.2e} | {e.max_weight_rel:.2e} | {e.theta_beyond} | {e.weight_beyond} |"
        )
    print()
    total = sum(e.pairs for _, _, e in rows)
    beyond = sum(e.pairs_beyond for _, _, e in rows)
    faulty = sum(e.beyond_with_faulty_sine for _, _, e in rows)
    within = [str(n) for n, _, e in rows if not e.pairs_beyond]
    print(
        f"**The claim θ within {THETA_CLAIM_ULP:g} ulp and weight within {WEIGHT_CLAIM_ULP:g} ulp "
        f"{'holds' if not beyond else 'does not hold everywhere'}**: "
        + (
            f"{beyond} of the {total} pairs checked are beyond it (the last two columns count them per order); "
            f"it holds at every checked pair only for n = {', '.join(within) or 'none'}. "
            f"The largest errors seen are {max(e.max_theta_ulp for _, _, e in rows):.2f} ulp in θ "
            f"({max(e.max_theta_abs for _, _, e in rows):.2e} rad) and "
            f"{max(e.max_weight_ulp for _, _, e in rows):.2f} ulp in the weight "
            f"(relative {max(e.max_weight_rel for _, _, e in rows):.2e}). "
            f"At {beyond - faulty} of the {beyond} the C library's sin(α) is the correctly rounded sine, "
            "so the formula itself is that far off there"
            + (f"; at {faulty} the sine is not." if faulty else ".")
            if beyond
            else f"every one of the {total} pairs checked is within it."
        )
    )
    print()
    print(
        "The rounding of v = 1/(n + ½) contributes the same relative error δ to every θ of an order "
        "and about 2δ to every weight (the mean relative error of the weights follows it), which is "
        "much of why some orders fare worse than others: "
        + ", ".join(f"n = {n}: δ = {relative_error_of_v(n):+.1e}" for n, _, _ in rows)
        + "."
    )
    print()
    print("Largest error of θ and of the weight at each order:")
    print()
    for _, _, e in rows:
        print(f"- θ: {e.worst_theta}")
        if e.worst_weight != e.worst_theta:
            print(f"- w: {e.worst_weight}")
    print()
    print(
        "Upper half (k > (n + 1)/2, angle π − θ formed as one double subtraction with the double π, "
        "weight copied): against the exact π − θ_k,"
    )
    print()
    for n, _, e in rows:
        if e.mirror_pairs:
            print(
                f"- n = {n}: {e.mirror_pairs} pairs, max |ulp| θ {e.max_mirror_ulp:.2f} "
                f"({e.mirror_beyond} beyond {THETA_CLAIM_ULP:g} ulp), "
                f"{percent(e.mirror_rounded, e.mirror_pairs)} correctly rounded; mirrored weights "
                + (f"differ at k = {e.mirror_weights_differ}." if e.mirror_weights_differ else "identical.")
            )
    print()
    print(
        "## Newton rule (roots_legendre_brute) against the exact rule\n\n"
        "Nodes x = cos θ_k in units of 2⁻⁵² (absolute: the nodes near x = 0 have tiny ulps, the "
        "error does not shrink with them); weights relative. The weight uses the derivative from "
        "the iterate before the last (within the step tolerance 1e-15 of the node), so its error "
        "grows like 1e-15·|x|/(1 − x²) towards the ends of the rule.\n"
    )
    print("| order n | nodes | max \\|Δx\\| / 2⁻⁵² | x correctly rounded | max relative \\|Δw\\| |")
    print("|---:|---:|---:|---:|---:|")
    for n, ne in newton_rows:
        print(
            f"| {n} | {ne.nodes} (lower half) | {ne.max_node_eps:.2f} | {percent(ne.node_rounded, ne.nodes)} "
            f"| {ne.max_weight_rel:.2e} |"
        )
    print()
    print(f"CPU time of this run: {time.process_time() - started:.0f} s.")


if __name__ == "__main__":
    main()
