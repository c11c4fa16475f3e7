"""Properties every rule family of the registry has, on every path it offers: its weights add
up to the weight function's moment, it integrates polynomials exactly up to its degree, its
fixed ends and mirror symmetry are exact, slices and single pairs are the whole rule, the
thread count and fork() change no bit, and Ctrl-C stops it. The families come from the
registry (``_ext.families()``), so a new family is tested here by adding its row; only a
new weight function needs an entry in WEIGHTS. The generated ``Kind`` type is held
against the registry too.

Exact values come from mpmath (40 digits, the doubles of the rule taken exactly).
"""

from __future__ import annotations

import functools
import hashlib
import json
import math
import sys
import textwrap
from collections.abc import Callable
from pathlib import Path
from typing import Any, NamedTuple

import mpmath
import numpy as np
import pytest

from kelvor import _ext
from kelvor._request import FAMILIES, Family

REPO = Path(__file__).resolve().parents[2]
TIMEOUT_S = 120.0


class Weight(NamedTuple):
    """A weight function on [−1, 1] with the family's parameters: its integral (the weights'
    sum) and the three-term recurrence of its orthogonal polynomials, p_{d+1} =
    step(parameters, d, x, p_{d−1}, p_d), whose integrals against the weight vanish from
    degree 1 on."""

    moment: Callable[[tuple[float, ...]], float]
    step: Callable[[tuple[float, ...], int, mpmath.mpf, mpmath.mpf, mpmath.mpf], mpmath.mpf]


def orthonormal_step(
    b: Callable[[tuple[float, ...], int], Any], c: Callable[[tuple[float, ...], int], Any]
) -> Any:
    """The step of the polynomials orthonormal up to the moment (p_0 = 1) from the monic
    recurrence p_{d+1} = (x − b_d) p_d − c_d p_{d−1}: their sums stay of the size of the moment
    at any node size, where the monic ones grow like x^d."""

    def step(
        parameters: tuple[float, ...], d: int, x: mpmath.mpf, before: mpmath.mpf, p: mpmath.mpf
    ) -> mpmath.mpf:
        down = mpmath.sqrt(c(parameters, d)) if d > 0 else 0
        return ((x - b(parameters, d)) * p - down * before) / mpmath.sqrt(c(parameters, d + 1))

    return step


def laguerre_b(parameters: tuple[float, ...], d: int) -> Any:
    return 2 * d + 1 + mpmath.mpf(parameters[0])


def laguerre_c(parameters: tuple[float, ...], d: int) -> Any:
    return d * (d + mpmath.mpf(parameters[0]))


def jacobi_weight(exponents: Callable[[tuple[float, ...]], tuple[float, float]]) -> Weight:
    """(1 − x)^a (1 + x)^b, (a, b) = exponents(parameters): its integral 2^(a+b+1) B(a+1, b+1)
    and the Jacobi polynomials divided by max(1, C(d + q, d)), q = max(a, b), their largest
    value on [−1, 1] for q ≥ −½, so that, like the Legendre polynomials, they stay within
    about 1 there and the same error bound holds for every weight."""

    def moment(parameters: tuple[float, ...]) -> float:
        a, b = map(mpmath.mpf, exponents(parameters))
        with mpmath.workdps(40):
            return float(2 ** (a + b + 1) * mpmath.beta(a + 1, b + 1))

    @functools.cache
    def coefficients(parameters: tuple[float, ...], d: int) -> tuple[mpmath.mpf, mpmath.mpf, mpmath.mpf]:
        """p_{d+1} = (c₁ x + c₀) p_d − c₋ p_{d−1} for the scaled polynomials, at 40 digits."""
        with mpmath.workdps(40):
            a, b = map(mpmath.mpf, exponents(parameters))
            q = max(a, b)

            def size(m: int) -> mpmath.mpf:
                return max(mpmath.mpf(1), mpmath.binomial(m + q, m))

            if d == 0:  # P_1 = (a + 1) + (a + b + 2)(x − 1)/2
                return (a + b + 2) / 2 / size(1), ((a + 1) - (a + b + 2) / 2) / size(1), mpmath.mpf(0)
            j = d + 1  # P_j from P_{j−1} = p_d·size(d) and P_{j−2} = p_{d−1}·size(d − 1)
            s = 2 * j + a + b
            lead = 2 * j * (j + a + b) * (s - 2) * size(j)
            back = 2 * (j + a - 1) * (j + b - 1) * s * size(d - 1) / lead
            return (s - 1) * s * (s - 2) * size(d) / lead, (s - 1) * (a * a - b * b) * size(d) / lead, back

    def step(
        parameters: tuple[float, ...], d: int, x: mpmath.mpf, before: mpmath.mpf, p: mpmath.mpf
    ) -> mpmath.mpf:
        c1, c0, back = coefficients(parameters, d)
        return (c1 * x + c0) * p - back * before

    return Weight(moment, step)


# Each weight function the registry names (its "weight" text): w = 1 and the Legendre
# polynomials; the Jacobi weights and theirs; e^(−x²), e^(−x²/2) and x^α e^(−x) with their
# orthonormal polynomials.
WEIGHTS: dict[str, Weight] = {
    "1": Weight(lambda _: 2.0, lambda _, d, x, before, p: ((2 * d + 1) * x * p - d * before) / (d + 1)),
    "(1 − x)^α (1 + x)^β": jacobi_weight(lambda p: (p[0], p[1])),
    "(1 − x²)^(α − ½)": jacobi_weight(lambda p: (p[0] - 0.5, p[0] - 0.5)),
    "(1 − x²)^(−½)": jacobi_weight(lambda _: (-0.5, -0.5)),
    "(1 − x²)^½": jacobi_weight(lambda _: (0.5, 0.5)),
    "(1 − x)^(−½) (1 + x)^½": jacobi_weight(lambda _: (-0.5, 0.5)),
    "(1 − x)^½ (1 + x)^(−½)": jacobi_weight(lambda _: (0.5, -0.5)),
    "e^(−x²)": Weight(
        lambda _: float(mpmath.sqrt(mpmath.pi)),
        orthonormal_step(lambda _, d: 0, lambda _, d: mpmath.mpf(d) / 2),
    ),
    "e^(−x²/2)": Weight(
        lambda _: float(mpmath.sqrt(2 * mpmath.pi)),
        orthonormal_step(lambda _, d: 0, lambda _, d: mpmath.mpf(d)),
    ),
    "x^α e^(−x)": Weight(
        lambda parameters: float(mpmath.gamma(mpmath.mpf(parameters[0]) + 1)),
        orthonormal_step(laguerre_b, laguerre_c),
    ),
}

# Parameters to test a family at, for a family whose parameters have no defaults; the others
# are tested at their defaults. Jacobi: unequal exponents on both sides of 0, Legendre's
# (0, 0) and a Chebyshev pair, which take other evaluators; Gegenbauer: λ = 1.5 (α = β = 1)
# and λ = 0 (Chebyshev's first kind).
SAMPLES: dict[str, list[tuple[float, ...]]] = {
    "jacobi": [(0.25, -0.6), (2.5, 1.0), (0.0, 0.0), (0.5, -0.5)],
    "gegenbauer": [(1.5,), (0.0,)],
}
# Parameters tested besides the defaults.
MORE_SAMPLES: dict[str, list[tuple[float, ...]]] = {"laguerre": [(-0.5,), (2.5,)]}


def parameter_sets(family: Family) -> list[tuple[float, ...]]:
    if all(p.default is not None for p in family.parameters):
        defaults = tuple(float(p.default) for p in family.parameters if p.default is not None)
        return [defaults, *MORE_SAMPLES.get(family.name, [])]
    assert family.name in SAMPLES, f"give parameters of kind={family.name!r} to test in SAMPLES"
    return SAMPLES[family.name]


def largest_order(family: Family, parameters: tuple[float, ...]) -> int:
    """The family's largest order with these parameters."""
    return _ext.largest_order(family.name, parameters) if family.order_limited else _ext.MAX_ORDER


def largest_tested(family: Family, parameters: tuple[float, ...] = ()) -> int:
    """The largest order the suite computes whole: the family's own limit, and for the
    rules whose nodes each cost O(n) (those on infinite domains: the recurrence), a few thousand."""
    largest = min(largest_order(family, parameters), 2**60)
    return min(largest, 5000) if family.domain != "interval" else largest


# (family, faithful, parameters) for every path a family has: the correctly rounded one
# always, the formula path where it exists.
PATHS = [
    pytest.param(
        family,
        faithful,
        parameters,
        id=f"{family.name}-{'rounded' if faithful else 'formula'}{''.join(f'-{v:g}' for v in parameters)}",
    )
    for family in FAMILIES
    for faithful in (True, False)
    if faithful or family.formula_path
    for parameters in parameter_sets(family)
]


def native(family: Family, faithful: bool, parameters: tuple[float, ...]) -> dict[str, Any]:
    """The keywords of _ext.rule_slice and _ext.pair for this family, path and parameters."""
    return {"faithful": faithful, "kind": family.name, **({"params": parameters} if parameters else {})}


def fixed_ends(family: Family) -> int:
    return family.fixed_lower + family.fixed_upper


def degree(family: Family, n: int) -> int:
    """The highest degree the n-point rule integrates exactly: 2n − 1, less one per fixed end."""
    return 2 * n - 1 - fixed_ends(family)


def whole(
    family: Family, faithful: bool, n: int, parameters: tuple[float, ...] = ()
) -> tuple[np.ndarray, np.ndarray]:
    return _ext.rule_slice(n, 0, n, **native(family, faithful, parameters))


def orders(family: Family) -> list[int]:
    # The smallest orders, both parities around the tables' end, and a large one.
    return [n for n in (1, 2, 3, 4, 7, 12, 64, 65, 101) if n >= family.min_order]


def test_the_generated_kind_type_matches_the_registry() -> None:
    sys.path.insert(0, str(REPO / "tools"))
    try:
        import gen_kinds
    finally:
        sys.path.remove(str(REPO / "tools"))
    names = tuple(row["name"] for row in _ext.families())
    assert (REPO / "python" / "kelvor" / "_kinds.py").read_text() == gen_kinds.kinds_module(names), (
        "regenerate with: .venv/bin/python tools/gen_kinds.py"
    )
    assert gen_kinds.registry_names() == names


def orthogonal_sums(
    weight: Weight, parameters: tuple[float, ...], x: np.ndarray, w: np.ndarray, top: int
) -> list[mpmath.mpf]:
    """Σ_i w_i p_d(x_i) for d = 0 … top at 40 digits, the doubles x, w taken exactly (one
    recurrence per node, stable on [−1, 1])."""
    with mpmath.workdps(40):
        sums = [mpmath.mpf(0)] * (top + 1)
        for xi, wi in zip(map(mpmath.mpf, x.tolist()), map(mpmath.mpf, w.tolist())):
            before, p = mpmath.mpf(0), mpmath.mpf(1)
            for d in range(top + 1):
                sums[d] += wi * p
                before, p = p, weight.step(parameters, d, xi, before, p)
        return sums


@pytest.mark.parametrize(("family", "faithful", "parameters"), PATHS)
def test_weights_sum_to_the_moment_and_polynomials_are_exact_to_the_degree(
    family: Family, faithful: bool, parameters: tuple[float, ...]
) -> None:
    """Σ w p_d(x) against ∫ p_d w = moment·[d = 0], p_d the weight's orthogonal polynomials:
    within what rounding x and w to doubles allows for d up to the rule's degree (2n − 1,
    less one per fixed end), and far off one degree beyond, so the degree is exactly the
    rule's."""
    assert family.weight in WEIGHTS, f"give the weight function {family.weight!r} in WEIGHTS"
    weight = WEIGHTS[family.weight]
    ulps = 1 if faithful else 4  # correctly rounded, or the formula path's few ulp
    for n in orders(family):
        x, w = whole(family, faithful, n, parameters)
        top = degree(family, n)
        for d, total in enumerate(orthogonal_sums(weight, parameters, x, w, min(top + 1, 200))):
            error = abs(float(total - (weight.moment(parameters) if d == 0 else 0)))
            bound = ulps * 4 * (d * d + 1) * 2.0**-53
            if d <= top:
                assert error <= bound, (n, d, error)
            elif family.finite or n <= 12:  # on infinite domains the first miss shrinks like
                # 1/√binomial(2n, n) of the moment: visible at small orders only
                assert error > 100 * bound, (n, d, error)


@pytest.mark.parametrize(("family", "faithful", "parameters"), PATHS)
def test_fixed_ends_mirror_symmetry_order_and_weight_sum_hold_at_every_order(
    family: Family, faithful: bool, parameters: tuple[float, ...]
) -> None:
    ulps = 1 if faithful else 4
    total = WEIGHTS[family.weight].moment(parameters)
    for n in [m for m in (*orders(family), 4097, 100_001) if m <= largest_tested(family, parameters)]:
        x, w = whole(family, faithful, n, parameters)
        # Each weight within ulps·2**-53 of its own size, then one rounding of the exact sum.
        assert abs(math.fsum(w.tolist()) - total) <= ulps * total * 2.0**-53 + math.ulp(total), n
        assert x.shape == w.shape == (n,)
        assert np.all(np.diff(x) > 0)
        if family.finite:
            assert np.all(w > 0) and np.all((x >= -1.0) & (x <= 1.0))
            assert (x[0] == -1.0) == family.fixed_lower and (x[-1] == 1.0) == family.fixed_upper, n
        else:  # outer weights below the smallest double are 0, never negative
            assert np.all(w >= 0) and (np.all(x > 0.0) or family.domain != "half-line")
        if family.mirrored and faithful:  # the formula path's centre node is cos(π/2), not 0
            assert np.array_equal(x, -x[::-1]) and np.array_equal(w, w[::-1]), n


@pytest.mark.parametrize(("family", "faithful", "parameters"), PATHS)
@pytest.mark.parametrize("n", [5, 64, 65, 1001, 20_000])
def test_slices_and_pairs_are_the_whole_rule(
    family: Family,
    faithful: bool,
    parameters: tuple[float, ...],
    n: int,
    slice_ranges: Callable[[int], list[tuple[int, int]]],
) -> None:
    if n < family.min_order or n > largest_tested(family, parameters):
        pytest.skip("below the family's least order or beyond the orders it computes fast")
    x, w = whole(family, faithful, n, parameters)
    keywords = native(family, faithful, parameters)
    for start, stop in slice_ranges(n):
        xs, ws = _ext.rule_slice(n, start, stop, **keywords)
        assert np.array_equal(xs, x[start:stop]) and np.array_equal(ws, w[start:stop])
        xo, wo = np.empty(stop - start), np.empty(stop - start)
        _ext.rule_slice(n, start, stop, out=(xo, wo), **keywords)
        assert xo.tobytes() == xs.tobytes() and wo.tobytes() == ws.tobytes()
    for p in {0, 1, n // 2, n // 2 + 1, n - 2, n - 1}:
        theta, xp, wp = _ext.pair(n, n - p, **keywords)
        assert (xp, wp) == (x[p], w[p]) or not faithful  # the formula path's x is cos θ
        if family.finite:
            assert wp == w[p] and abs(math.cos(theta) - xp) <= 2 * math.ulp(1.0)
        else:  # no angle on the half-line and the real line
            assert (xp, wp) == (x[p], w[p]) and math.isnan(theta)


@pytest.mark.parametrize(("family", "faithful", "parameters"), PATHS)
def test_only_the_map_of_the_family_s_domain_places_its_rule(
    family: Family, faithful: bool, parameters: tuple[float, ...]
) -> None:
    n = max(family.min_order, 7)
    x, w = whole(family, faithful, n, parameters)
    interval = _ext.mapped_rule(n, 0, n, faithful, family.name, -1.0, 1.0, None, parameters)
    placed = _ext.placed_rule(n, 0, n, faithful, family.name, 0.0, 1.0, None, parameters)
    # The domain's own place (the standard interval, loc 0 and scale 1) keeps every bit.
    kept = interval if family.finite else placed
    assert kept is not None and kept[0].tobytes() == x.tobytes() and kept[1].tobytes() == w.tobytes()
    assert (placed if family.finite else interval) is None


# Every family and path of the registry, at orders split between threads or not, hashed; the same
# script in a child per thread count, and in a child made by fork() after the parent ran them.
DIGESTS = """
import hashlib, json
from kelvor import _ext

def digests():
    out = {}
    for row in _ext.families():
        defaults = tuple(p["default"] for p in row["parameters"])
        if None in defaults:  # tested in-process only, at the parameters of SAMPLES
            continue
        params = {"params": defaults} if defaults else {}
        # The rules whose nodes cost O(n) each (those on infinite domains) at smaller orders.
        large = (1001, 2001) if row["domain"] != "interval" else (4097, 200_001)
        for faithful in (True, False) if row["formula_path"] else (True,):
            for n in (max(row["min_order"], 2), *large):
                x, w = _ext.rule_slice(n, 0, n, faithful=faithful, kind=row["name"], **params)
                out[f"{row['name']} {faithful} {n}"] = hashlib.sha256(x.tobytes() + w.tobytes()).hexdigest()
    return out
"""


def test_thread_counts_agree_bit_for_bit(run_python: Callable[..., str]) -> None:
    code = DIGESTS + "print(json.dumps(digests()))"
    runs = [
        json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": threads, "OMP_WAIT_POLICY": "passive"}))
        for threads in ("1", "2", "3")
    ]
    assert runs[0] == runs[1] == runs[2]
    defaulted = [f for f in FAMILIES if all(p.default is not None for p in f.parameters)]
    assert len(runs[0]) == sum(3 * (1 + f.formula_path) for f in defaulted)


def test_a_forked_child_computes_every_family_like_its_parent(run_python: Callable[..., str]) -> None:
    code = DIGESTS + textwrap.dedent(
        """
        import multiprocessing, sys, warnings
        warnings.simplefilter("ignore", DeprecationWarning)  # fork of a threaded process
        parent = digests()
        context = multiprocessing.get_context("fork")
        receiver, sender = context.Pipe(duplex=False)
        child = context.Process(target=lambda: sender.send(digests()))
        child.start()
        if not receiver.poll(60):
            child.kill()
            sys.exit("the child hangs")
        print(json.dumps(receiver.recv() == parent))
        child.join(10)
        """
    )
    assert json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": "2"})) is True


INTERRUPTED = """
import hashlib, json, os, signal, threading, time
from kelvor import _ext

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

def interrupt():
    time.sleep(0.25)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)

sent = []
_ext.rule_slice({small}, 0, {small}, faithful=True, kind={kind!r}{params})
baseline = rss()
threading.Thread(target=interrupt, daemon=True).start()
try:
    _ext.rule_slice({large}, 0, {positions}, faithful=True, kind={kind!r}{params})
    outcome = "completed"
except KeyboardInterrupt:
    outcome = "interrupted"
latency = time.monotonic() - sent[0] if sent else None
growth = rss() - baseline
x, w = _ext.rule_slice(1001, 0, 1001, faithful=True, kind={kind!r}{params})
print(json.dumps([outcome, latency, growth, hashlib.sha256(x.tobytes() + w.tobytes()).hexdigest()]))
"""


@pytest.mark.parametrize("threads", ["1", "2"])
@pytest.mark.parametrize("family", [pytest.param(f, id=f.name) for f in FAMILIES])
def test_ctrl_c_stops_a_long_rule_of_every_family(
    family: Family, threads: str, run_python: Callable[..., str]
) -> None:
    # 40 million positions of an order of 2**40 (or the family's largest order): seconds on
    # one thread, stopped within milliseconds (measured; a node of a recurrence rule at its
    # largest order takes up to 0.15 s); the margin is for a loaded machine. The zero-filled
    # rule (640 MB) is given back and the next call works. A family with a largest order takes
    # its whole rule there (O(n) per node: seconds too).
    parameters = parameter_sets(family)[0]
    large = min(2**40, largest_order(family, parameters))
    code = textwrap.dedent(INTERRUPTED).format(
        kind=family.name,
        params=f", params={parameters}" if parameters else "",
        small=min(500, large // 4),
        large=large,
        positions=min(40_000_000, large),
    )
    outcome, latency, growth, after = json.loads(run_python(code, TIMEOUT_S, {"OMP_NUM_THREADS": threads}))
    assert outcome == "interrupted" and latency < 2.0, (outcome, latency)
    assert growth < 64 * 2**20, growth
    x, w = whole(family, True, 1001, parameters)
    assert after == hashlib.sha256(x.tobytes() + w.tobytes()).hexdigest()
