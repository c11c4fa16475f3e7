"""The Gauss–Jacobi family through the public API: the members with names of their own give
the bits of the general rule at their parameters (and Legendre's, Lobatto's and Radau's
where those are Jacobi rules), hard parameters give the correctly rounded values of the
mpmath reference (tools/reference.py), bad parameters and orders are refused clearly, and
the keywords reach every entry point (integrate, barycentric_weights, kelvor.dask, the
command line). The SciPy and NumPy drop-ins are held to their peers' contracts here and
to the peers' own test modules in test_peer_suites.py."""

from __future__ import annotations

import math
import subprocess
import sys
from pathlib import Path

import mpmath
import numpy as np
import pytest
import reference
import scipy.special

import kelvor
import kelvor.dask as kelvor_dask
from kelvor import _ext


def same_bits(a: tuple[np.ndarray, np.ndarray], b: tuple[np.ndarray, np.ndarray]) -> bool:
    return a[0].tobytes() == b[0].tobytes() and a[1].tobytes() == b[1].tobytes()


# The largest order, 4096, is reached by single nodes (O(n) each): whole rules there take seconds.
ORDERS = [1, 2, 3, 8, 65, 300, 1001]


@pytest.mark.parametrize("n", ORDERS)
@pytest.mark.parametrize(
    ("member", "alpha", "beta"),
    [
        ({"kind": "gegenbauer", "alpha": 1.5}, 1.0, 1.0),
        ({"kind": "gegenbauer", "alpha": 7.25}, 6.75, 6.75),
        ({"kind": "gegenbauer", "alpha": -0.25}, -0.75, -0.75),
        ({"kind": "gegenbauer", "alpha": 0.0}, -0.5, -0.5),
        ({"kind": "gegenbauer", "alpha": 1.0}, 0.5, 0.5),
        ({"kind": "gegenbauer", "alpha": 0.5}, 0.0, 0.0),
        ({"kind": "chebyshev-t"}, -0.5, -0.5),
        ({"kind": "chebyshev-u"}, 0.5, 0.5),
        ({"kind": "chebyshev-v"}, -0.5, 0.5),
        ({"kind": "chebyshev-w"}, 0.5, -0.5),
        ({"kind": "legendre"}, 0.0, 0.0),
    ],
)
def test_named_members_are_the_jacobi_rule_bit_for_bit(
    member: dict[str, object], alpha: float, beta: float, n: int
) -> None:
    general = kelvor.rule(n, kind="jacobi", alpha=alpha, beta=beta)
    assert same_bits(kelvor.rule(n, **member), general)  # type: ignore[arg-type]
    for m, k in [(n, 1), (n, (n + 1) // 2), (n, n), (4096, 1), (4096, 2049)]:
        assert kelvor.pair(m, k, **member) == kelvor.pair(m, k, kind="jacobi", alpha=alpha, beta=beta)  # type: ignore[arg-type]


@pytest.mark.parametrize("n", [5000, 100_001])
def test_closed_form_members_have_no_largest_order(n: int) -> None:
    assert same_bits(kelvor.rule(n, kind="jacobi", alpha=0.0, beta=0.0), kelvor.rule(n))
    assert same_bits(kelvor.rule(n, kind="jacobi", alpha=0.5, beta=-0.5), kelvor.rule(n, kind="chebyshev-w"))
    assert same_bits(kelvor.rule(n, kind="gegenbauer", alpha=0.0), kelvor.rule(n, kind="chebyshev-t"))


@pytest.mark.parametrize("n", [3, 4, 9, 40, 301])
def test_lobatto_and_radau_interiors_are_the_jacobi_nodes(n: int) -> None:
    x, _ = kelvor.rule(n, kind="lobatto")
    assert np.array_equal(kelvor.rule(n - 2, kind="jacobi", alpha=1.0, beta=1.0)[0], x[1:-1])
    x, _ = kelvor.rule(n, kind="radau-left")
    assert np.array_equal(kelvor.rule(n - 1, kind="jacobi", alpha=0.0, beta=1.0)[0], x[1:])
    x, _ = kelvor.rule(n, kind="radau-right")
    assert np.array_equal(kelvor.rule(n - 1, kind="jacobi", alpha=1.0, beta=0.0)[0], x[:-1])


# Exact doubles of x and w (tools/reference.py, jacobi_rounded) of nodes k = 1, n/2, n of
# parameters where other libraries overflow, warn or return NaN.
HARD = [
    (1000.0, 500.0, 10, 1, "-0x1.ac7edd5347857p-3", "0x1.fce9410cc19f7p+99"),
    (1000.0, 500.0, 10, 5, "-0x1.4614ec9e206fap-2", "0x1.dae7435517887p+116"),
    (1000.0, 500.0, 100, 1, "0x1.51d3cc66ced90p-3", "0x1.8f6a699191f8ep-156"),
    (1000.0, 500.0, 100, 100, "-0x1.62a2e1a431468p-1", "0x1.2e5f610918ba5p-98"),
    (249.0, 169.0, 10, 10, "-0x1.9ff271167b699p-2", "0x1.4b7013f0eb8b7p-9"),
    (249.0, 169.0, 100, 1, "0x1.3922675918c40p-1", "0x1.720239fc6ad13p-229"),
    (249.0, 169.0, 100, 50, "-0x1.1bb63d5635033p-3", "0x1.09c354a2019c3p+4"),
    (-0.99, 100.0, 10, 1, "0x1.fffd9b3609593p-1", "0x1.788bd9a40a817p+106"),
    (-0.99, 100.0, 100, 1, "0x1.ffffde47d623fp-1", "0x1.6e19067b71b02p+106"),
    (-0.99, 100.0, 100, 100, "-0x1.7a3075109fb59p-1", "0x1.c514161b2b139p-200"),
    # A subnormal weight: 1588499151153970.617… units of 2^-1074 (tools/reference.py's
    # jacobi_node at 60 digits), rounded once to …971, not through a normal double first.
    (1000.0, 20.0, 1000, 97, None, "0x0.5a4bb47a16b33p-1022"),
    (20.0, 1000.0, 1000, 904, None, "0x0.5a4bb47a16b33p-1022"),
]


@pytest.mark.parametrize(("alpha", "beta", "n", "k", "x", "w"), HARD)
def test_hard_parameters_are_correctly_rounded(
    alpha: float, beta: float, n: int, k: int, x: str | None, w: str
) -> None:
    nodes, weights = kelvor.rule(n, kind="jacobi", alpha=alpha, beta=beta)
    # weights beyond the double range are 0 or inf there, never NaN
    assert np.all(np.isfinite(nodes)) and np.all(weights >= 0) and np.all(np.diff(nodes) > 0)
    _, px, pw = kelvor.pair(n, k, kind="jacobi", alpha=alpha, beta=beta)
    assert weights[n - k] == pw == float.fromhex(w)
    if x is not None:
        assert nodes[n - k] == px == float.fromhex(x)


@pytest.mark.parametrize(
    ("call", "error", "words"),
    [
        (lambda: kelvor.rule(5, kind="jacobi", alpha=1.0), TypeError, "needs beta="),
        (
            lambda: kelvor.rule(5, kind="jacobi", alpha=-1.0, beta=0.0),
            ValueError,
            "alpha must lie in (-1.0, 10000.0]",
        ),
        (lambda: kelvor.rule(5, kind="jacobi", alpha=0.0, beta=math.nan), ValueError, "beta must lie in"),
        (lambda: kelvor.rule(5, kind="jacobi", alpha=2e4, beta=0.0), ValueError, "alpha must lie in"),
        (
            lambda: kelvor.rule(5, kind="jacobi", alpha="1", beta=0.0),
            TypeError,
            "alpha must be a real number",
        ),
        (
            lambda: kelvor.rule(5, kind="gegenbauer", alpha=-0.5),
            ValueError,
            "alpha must lie in (-0.5, 10000.5]",
        ),
        (lambda: kelvor.rule(5, kind="chebyshev-t", alpha=0.5), TypeError, "has no parameter 'alpha'"),
        (
            lambda: kelvor.rule(5000, kind="jacobi", alpha=2.5, beta=1.0),
            ValueError,
            "a Gauss–Jacobi rule has at most 4096 points for alpha=2.5, beta=1.0 (",
        ),
        (lambda: kelvor.pair(10**4, 1, kind="gegenbauer", alpha=3.0), ValueError, "at most 4096 points"),
        (lambda: kelvor.roots_jacobi(10**4, 1000.0, 500.0), ValueError, "at most 4096 points"),
        (lambda: kelvor.roots_jacobi(3, -2.0, 1.0), ValueError, "alpha and beta must be greater than -1"),
        (lambda: kelvor.roots_jacobi(3.5, 1.0, 1.0), ValueError, "n must be a positive integer"),
        (lambda: kelvor.roots_sh_jacobi(3, 1.0, 2.0), ValueError, "(p - q) must be greater than -1"),
        (lambda: kelvor.roots_gegenbauer(3, -0.75), ValueError, "alpha must be greater than -0.5"),
        (lambda: kelvor.roots_chebyt(0), ValueError, "n must be a positive integer"),
        (lambda: kelvor.chebgauss(3.0), TypeError, "deg must be an integer"),
        (lambda: kelvor.chebgauss(0), ValueError, "deg must be a positive integer"),
    ],
)
def test_bad_parameters_and_orders_are_refused_clearly(
    call: object, error: type[Exception], words: str
) -> None:
    with pytest.raises(error) as raised:
        call()  # type: ignore[operator]
    assert words in str(raised.value)


def beta_total(a: float, b: float) -> float:
    """2^(a+b+1) B(a+1, b+1) at 40 digits, rounded once."""
    with mpmath.workdps(40):
        return reference.nearest_double(
            2 ** (mpmath.mpf(a) + b + 1) * mpmath.beta(mpmath.mpf(a) + 1, mpmath.mpf(b) + 1)
        )


@pytest.mark.parametrize(
    ("call", "alpha", "beta", "scale"),
    [
        (lambda: kelvor.roots_jacobi(5, 2, 3, mu=True), 2.0, 3.0, 1.0),
        (lambda: kelvor.roots_jacobi(7, 1000.0, 500.0, mu=True), 1000.0, 500.0, 1.0),
        (lambda: kelvor.roots_jacobi(4, -0.99, 100.0, mu=True), -0.99, 100.0, 1.0),
        (lambda: kelvor.roots_gegenbauer(5, 2.0, mu=True), 1.5, 1.5, 1.0),
        (lambda: kelvor.roots_gegenbauer(5, 0.0, mu=True), -0.5, -0.5, 1.0),
        (lambda: kelvor.roots_chebyt(5, mu=True), -0.5, -0.5, 1.0),
        (lambda: kelvor.roots_chebyu(5, mu=True), 0.5, 0.5, 1.0),
        (lambda: kelvor.roots_chebyc(5, mu=True), -0.5, -0.5, 2.0),
        (lambda: kelvor.roots_chebys(5, mu=True), 0.5, 0.5, 2.0),
        (lambda: kelvor.roots_sh_chebyt(5, mu=True), -0.5, -0.5, 1.0),
        (lambda: kelvor.roots_sh_chebyu(5, mu=True), 0.5, 0.5, 0.25),
        (lambda: kelvor.roots_sh_legendre(5, mu=True), 0.0, 0.0, 0.5),
        (lambda: kelvor.roots_sh_jacobi(5, 3.0, 2.0, mu=True), 1.0, 1.0, 0.125),
    ],
)
def test_mu_is_the_total_weight_and_the_weights_add_up_to_it(
    call: object, alpha: float, beta: float, scale: float
) -> None:
    _, w, mu = call()  # type: ignore[operator]
    assert mu == beta_total(alpha, beta) * scale
    assert math.fsum(w.tolist()) == pytest.approx(mu, rel=len(w) * 2.0**-52)


@pytest.mark.parametrize(
    ("ours", "theirs"),
    [
        (lambda: kelvor.roots_jacobi(9, 0.3, 2.5), lambda: scipy.special.roots_jacobi(9, 0.3, 2.5)),
        (lambda: kelvor.roots_jacobi(6, 4.0, 4.0), lambda: scipy.special.roots_jacobi(6, 4.0, 4.0)),
        (lambda: kelvor.roots_sh_jacobi(8, 2.5, 1.5), lambda: scipy.special.roots_sh_jacobi(8, 2.5, 1.5)),
        (lambda: kelvor.roots_gegenbauer(7, 3.5), lambda: scipy.special.roots_gegenbauer(7, 3.5)),
        (lambda: kelvor.roots_gegenbauer(6, 0), lambda: scipy.special.roots_gegenbauer(6, 0)),
        (lambda: kelvor.roots_chebyt(7), lambda: scipy.special.roots_chebyt(7)),
        (lambda: kelvor.roots_chebyu(7), lambda: scipy.special.roots_chebyu(7)),
        (lambda: kelvor.roots_chebyc(6), lambda: scipy.special.roots_chebyc(6)),
        (lambda: kelvor.roots_chebys(6), lambda: scipy.special.roots_chebys(6)),
        (lambda: kelvor.roots_sh_chebyt(6), lambda: scipy.special.roots_sh_chebyt(6)),
        (lambda: kelvor.roots_sh_chebyu(6), lambda: scipy.special.roots_sh_chebyu(6)),
        (lambda: kelvor.roots_sh_legendre(6), lambda: scipy.special.roots_sh_legendre(6)),
        (lambda: kelvor.chebgauss(7), lambda: np.polynomial.chebyshev.chebgauss(7)),
    ],
)
def test_drop_ins_give_their_peers_rules_in_their_order(ours: object, theirs: object) -> None:
    x, w = ours()  # type: ignore[operator]
    px, pw = theirs()  # type: ignore[operator]
    assert x.dtype == w.dtype == np.float64 and x.shape == w.shape == px.shape
    assert np.allclose(x, px, rtol=0, atol=1e-14) and np.allclose(w, pw, rtol=1e-13, atol=0)


def test_a_beta_expectation_through_integrate_and_the_shifted_rule() -> None:
    # E[X²] under Beta(a, b) = a(a + 1)/((a + b)(a + b + 1)); the density's x^(a−1)(1 − x)^(b−1)
    # is the Jacobi weight on [0, 1] with α = b − 1, β = a − 1.
    a, b = 3.5, 2.25
    x, w = kelvor.rule(4, 0.0, 1.0, kind="jacobi", alpha=b - 1, beta=a - 1)
    exact = a * (a + 1) / ((a + b) * (a + b + 1))
    assert float(np.sum(w * x**2) / np.sum(w)) == pytest.approx(exact, rel=4e-16)
    value = kelvor.integrate(lambda t: t**2, 0.0, 1.0, 4, kind="jacobi", alpha=b - 1, beta=a - 1)
    assert value == pytest.approx(float(np.sum(w * x**2)), rel=4e-16)


@pytest.mark.parametrize(
    ("kind", "parameters"), [("jacobi", {"alpha": 0.3, "beta": 2.5}), ("gegenbauer", {"alpha": 2.0})]
)
def test_barycentric_weights_and_dask_take_the_parameters(kind: str, parameters: dict[str, float]) -> None:
    x, w = kelvor.rule(9, kind=kind, **parameters)  # type: ignore[arg-type]
    v = kelvor.barycentric_weights(9, kind=kind, **parameters)  # type: ignore[arg-type]
    expected = (-1.0) ** np.arange(9) * np.sqrt((1 - x) * (1 + x) * w)
    assert np.allclose(v, expected / np.max(np.abs(expected)), rtol=1e-15, atol=0)
    dx, dw = kelvor_dask.rule(9, kind=kind, chunks=4, **parameters)  # type: ignore[arg-type]
    assert dx.compute().tobytes() == x.tobytes() and dw.compute().tobytes() == w.tobytes()


def test_the_command_line_takes_alpha_and_beta() -> None:
    run = subprocess.run(
        [sys.executable, "-m", "kelvor", "rule", "5", "--kind", "jacobi", "--alpha", "1", "--beta", "2"],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert run.returncode == 0, run.stderr
    x, w = kelvor.rule(5, kind="jacobi", alpha=1.0, beta=2.0)
    for value in (*x.tolist(), *w.tolist()):
        assert repr(value) in run.stdout
    refused = subprocess.run(
        [sys.executable, "-m", "kelvor", "rule", "5000", "--kind", "jacobi", "--alpha", "1", "--beta", "2"],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert refused.returncode != 0 and "at most 4096 points" in refused.stderr
    assert _ext.largest_order("jacobi", (1.0, 2.0)) == 4096


def gegenbauer_exact(n: int, lam: float, x: mpmath.mpf) -> mpmath.mpf:
    """C_n^(λ)(x) by its three-term recurrence at the working precision."""
    before, p = mpmath.mpf(1), 2 * mpmath.mpf(lam) * x
    if n == 0:
        return before
    for j in range(1, n):
        before, p = p, (2 * (j + lam) * x * p - (j + 2 * lam - 1) * before) / (j + 1)
    return p


@pytest.mark.parametrize("lam", [238.0, 512.5])
def test_gegenbauer_rules_at_large_lambda_are_orthogonal_in_exact_arithmetic(lam: float) -> None:
    """SciPy's test_roots_gegenbauer checks this with its own eval_gegenbauer, whose errors near
    1e-13 at these λ decide whether it passes; evaluated exactly, the rule's doubles make the
    first five polynomials orthogonal to within a few units of 2^-53."""
    x, w = kelvor.roots_gegenbauer(5, lam)
    with mpmath.workdps(60):
        values = [[gegenbauer_exact(d, lam, mpmath.mpf(xi)) for xi in x.tolist()] for d in range(5)]
        gram = [
            [mpmath.fsum(a * b * wi for a, b, wi in zip(p, q, w.tolist())) for q in values] for p in values
        ]
        worst = max(
            abs(gram[i][j]) / mpmath.sqrt(gram[i][i] * gram[j][j])
            for i in range(5)
            for j in range(5)
            if i != j
        )
    assert worst < 1e-15


@pytest.mark.parametrize(("p1", "q1"), [(1001.0, 501.0), (1011.0, 491.0)])
def test_shifted_jacobi_serves_parameters_whose_scale_factor_underflows(p1: float, q1: float) -> None:
    """The weights onto [0, 1] scale by 2^−p1, itself below the double range, while the
    weights and their sum B(p1 − q1 + 1, q1) are not (SciPy's roots_sh_jacobi overflows)."""
    x, w, mu = kelvor.roots_sh_jacobi(12, p1, q1, mu=True)
    alpha, beta = p1 - q1, q1 - 1
    standard, _ = kelvor.rule(12, kind="jacobi", alpha=alpha, beta=beta)
    assert np.array_equal(x, 0.5 * standard + 0.5) and np.all(w > 0) and np.all(np.isfinite(w))
    with mpmath.workdps(40):
        exact = float(mpmath.beta(mpmath.mpf(alpha) + 1, mpmath.mpf(beta) + 1))
    assert mu == pytest.approx(exact, rel=2**-52) and math.fsum(w.tolist()) == pytest.approx(exact, rel=1e-14)


def test_shifted_jacobi_beyond_the_double_range() -> None:
    # B(1001, 501) ≈ 1e-421: every weight and the total round to 0 (SciPy: OverflowError).
    _, w, mu = kelvor.roots_sh_jacobi(12, 1501.0, 501.0, mu=True)
    assert mu == 0.0 and np.all(w == 0.0)
    # The weights on [−1, 1] of (5000, 0) overflow before the scaling could bring them back.
    with pytest.raises(ValueError, match="exceed the double range on"):
        kelvor.roots_sh_jacobi(12, 5001.0, 1.0)


# ---- ln w (weights="log") ---------------------------------------------------------------

REFERENCE = Path(__file__).resolve().parents[1] / "data" / "jacobi_reference.txt"


def reference_rows() -> list[tuple[float, float, int, int, float, float, float]]:
    """(α, β, n, k, x, w, ln w) of every line of the mpmath reference."""
    rows = []
    for line in REFERENCE.read_text().splitlines():
        if line.startswith("#"):
            continue
        a, b, n, k, x, w, log_w = line.split()
        rows.append((float(a), float(b), int(n), int(k), *(float.fromhex(v) for v in (x, w, log_w))))
    return rows


def ulps_apart(got: float, want: float) -> float:
    return abs(got - want) / math.ulp(want)


def test_log_weights_of_every_reference_node_are_within_one_ulp() -> None:
    """Each line through kind="jacobi" with its (α, β): the Legendre and Chebyshev
    parameters take their own routes, whose ln w comes from the rounded w."""
    for alpha, beta, n, k, x, _, log_w in reference_rows():
        _, got_x, got = kelvor.pair(n, k, kind="jacobi", alpha=alpha, beta=beta, weights="log")
        assert ulps_apart(got_x, x) <= 1.0 and ulps_apart(got, log_w) <= 1.0, (alpha, beta, n, k, got)


LOG_MEMBERS = [
    ({"kind": "jacobi", "alpha": 1000.0, "beta": 500.0}, 1000.0, 500.0),
    ({"kind": "jacobi", "alpha": -0.9, "beta": 2.5}, -0.9, 2.5),
    ({"kind": "jacobi", "alpha": 0.0, "beta": 0.0}, 0.0, 0.0),
    ({"kind": "gegenbauer", "alpha": 3.0}, 2.5, 2.5),
    ({"kind": "chebyshev-t"}, -0.5, -0.5),
    ({"kind": "chebyshev-u"}, 0.5, 0.5),
    ({"kind": "chebyshev-v"}, -0.5, 0.5),
    ({"kind": "chebyshev-w"}, 0.5, -0.5),
]


@pytest.mark.parametrize("n", [1, 2, 7, 30])
@pytest.mark.parametrize(("member", "alpha", "beta"), LOG_MEMBERS)
def test_log_weights_agree_across_rule_pair_and_dask(
    member: dict[str, object], alpha: float, beta: float, n: int
) -> None:
    x, _ = kelvor.rule(n, **member)  # type: ignore[arg-type]
    logs = kelvor.rule(n, **member, weights="log")  # type: ignore[arg-type]
    assert logs[0].tobytes() == x.tobytes()
    assert same_bits(kelvor.rule(n, **member, log_weights=True), logs)  # type: ignore[arg-type]
    dx, dw = kelvor_dask.rule(n, chunks=3, weights="log", **member)  # type: ignore[arg-type]
    assert same_bits((dx.compute(), dw.compute()), logs)
    want = {k: log_w for a, b, m, k, _, _, log_w in reference_rows() if (a, b, m) == (alpha, beta, n)}
    if not want:  # parameters outside the reference file's grid: mpmath here
        want = {k: reference.jacobi_rounded(n, k, alpha, beta)[3] for k in range(1, n + 1)}
    if (alpha, beta, n) == (0.0, 0.0, 2):  # w = 1 exactly; mpmath's ln 1 at 50 digits is noise
        want = {1: 0.0, 2: 0.0}
    assert len(want) == n
    for k, log_w in want.items():
        theta, xk, log_wk = kelvor.pair(n, k, **member, weights="log")  # type: ignore[arg-type]
        assert (theta, xk) == kelvor.pair(n, k, **member)[:2]  # type: ignore[arg-type]
        assert xk == x[n - k] and log_wk == logs[1][n - k]
        assert ulps_apart(log_wk, log_w) <= 1.0


@pytest.mark.parametrize("k", [1, 2, 1999, 2000])
def test_log_weights_stay_finite_where_the_weights_underflow(k: int) -> None:
    (log_w,) = [r[6] for r in reference_rows() if r[:4] == (1000.0, 500.0, 2000, k)]
    assert kelvor.pair(2000, k, kind="jacobi", alpha=1000.0, beta=500.0)[2] == 0.0
    _, _, got = kelvor.pair(2000, k, kind="jacobi", alpha=1000.0, beta=500.0, weights="log")
    assert ulps_apart(got, log_w) <= 1.0


@pytest.mark.parametrize("member", [m for m, _, _ in LOG_MEMBERS[::2]])
def test_jacobi_rows_refuse_scaled_weights(member: dict[str, object]) -> None:
    with pytest.raises(ValueError, match="scaled"):
        kelvor.rule(5, **member, weights="scaled")  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="scaled"):
        kelvor.pair(5, 1, **member, weights="scaled")  # type: ignore[arg-type]


def test_the_command_line_writes_jacobi_log_weights() -> None:
    run = subprocess.run(
        [sys.executable, "-m", "kelvor", "rule", "4", "--kind", "jacobi", "--alpha", "1000", "--beta", "500"]
        + ["--weights", "log", "--format", "csv"],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert run.returncode == 0, run.stderr
    x, log_w = kelvor.rule(4, kind="jacobi", alpha=1000.0, beta=500.0, weights="log")
    assert run.stdout.splitlines()[1:] == [f"{a!r},{b!r}" for a, b in zip(x.tolist(), log_w.tolist())]
