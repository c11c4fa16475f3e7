"""Gauss–Hermite and Gauss–Laguerre rules as users call them: every value against the mpmath
reference on file (tests/data, written by tools/hermite_laguerre_sweep.py), the weight forms,
the rules placed by loc and scale, integrate's account of underflowed weights, the SciPy and
NumPy drop-ins' contracts and the command line."""

from __future__ import annotations

import gzip
import json
import math
import subprocess
import sys
from collections.abc import Callable
from functools import cache
from pathlib import Path

import mpmath
import numpy as np
import pytest

import kelvor
from kelvor import _ext

DATA = Path(__file__).resolve().parents[1] / "data"
FORMS = ("plain", "log", "scaled")


@cache
def reference(name: str) -> dict[tuple[float, int], list[tuple[float, ...]]]:
    """The reference file's nodes by (α, n) (α = 0 for Hermite), each (x, w, ln w, scaled)
    in ascending x: the doubles nearest the 50-digit values."""
    path = DATA / name
    text = gzip.decompress(path.read_bytes()).decode() if name.endswith(".gz") else path.read_text()
    lines = text.splitlines()
    rules: dict[tuple[float, int], list[tuple[float, ...]]] = {}
    laguerre = name.startswith("laguerre")
    for line in lines:
        if line.startswith("#") or not line.strip():
            continue
        fields = line.split()
        alpha = float.fromhex(fields.pop(0)) if laguerre else 0.0
        n, k = int(fields[0]), int(fields[1])
        rules.setdefault((alpha, n), []).append((k, *map(float.fromhex, fields[2:6])))
    whole = {key: [values[1:] for values in sorted(nodes)] for key, nodes in rules.items()}
    if not laguerre:  # Hermite files hold the nodes x ≥ 0: the others are their mirror images
        for (alpha, n), nodes in whole.items():
            lower = [(-x, *rest) for x, *rest in reversed(nodes[n % 2 :])]
            whole[alpha, n] = lower + nodes
    return whole


def rule_in_form(kind: str, n: int, alpha: float, form: str) -> tuple[np.ndarray, np.ndarray]:
    parameters = {"alpha": alpha} if kind == "laguerre" else {}
    return kelvor.rule(n, kind=kind, weights=form, **parameters)  # type: ignore[arg-type]


# Whole rules whose every node is on file: both parities, the orders where Hermite's expansion
# takes over the bulk (256), a thousand points, and Laguerre at every α of the sweep.
WHOLE_RULES = [
    *[("hermite", "hermite_orders.txt.gz", 0.0, n) for n in (1, 2, 3, 40, 255, 256, 257, 300, 1000)],
    *[("hermite-prob", "hermite_prob_orders.txt.gz", 0.0, n) for n in (1, 2, 17, 100, 1000)],
    *[
        ("laguerre", "laguerre_orders.txt.gz", alpha, n)
        for alpha in (-0.9, -0.5, 0.0, 0.5, 2.0, 10.0, 100.0)
        for n in (1, 2, 7, 60, 300)
    ],
    *[("laguerre", "laguerre_1000.txt.gz", alpha, 1000) for alpha in (0.0, 100.0)],
]


@pytest.mark.parametrize(("kind", "file", "alpha", "n"), WHOLE_RULES)
def test_every_node_and_weight_form_is_the_reference_s_nearest_double(
    kind: str, file: str, alpha: float, n: int
) -> None:
    expected = np.array(reference(file)[alpha, n])
    for column, form in enumerate(FORMS, start=1):
        x, w = rule_in_form(kind, n, alpha, form)
        assert x.tobytes() == expected[:, 0].tobytes(), (form, np.flatnonzero(x != expected[:, 0]))
        assert w.tobytes() == expected[:, column].tobytes(), (form, np.flatnonzero(w != expected[:, column]))


@pytest.mark.parametrize(
    ("kind", "file"),
    [("hermite", "hermite_samples.txt"), ("laguerre", "laguerre_samples.txt")],
)
def test_single_pairs_at_large_orders_are_the_reference_s_nearest_doubles(kind: str, file: str) -> None:
    # Sampled nodes of orders up to 2**16 in every form; k on file counts from the smallest
    # node, pair() from the largest.
    lines = [line for line in (DATA / file).read_text().splitlines() if line and not line.startswith("#")]
    for line in lines[::2]:
        fields = line.split()
        alpha = float.fromhex(fields.pop(0)) if kind == "laguerre" else 0.0
        n, k = int(fields[0]), int(fields[1])
        x, w, log_w, scaled = map(float.fromhex, fields[2:6])
        parameters = {"alpha": alpha} if kind == "laguerre" else {}
        for form, value in zip(FORMS, (w, log_w, scaled)):
            node = kelvor.pair(n, n + 1 - k, kind=kind, weights=form, **parameters)  # type: ignore[arg-type]
            assert (node.x, node.weight) == (x, value), (n, k, form)
            assert math.isnan(node.theta)


def log_sum_exp(values: list[float]) -> mpmath.mpf:
    with mpmath.workdps(30):
        return mpmath.log(mpmath.fsum(mpmath.exp(mpmath.mpf(v)) for v in values))


@pytest.mark.parametrize(
    ("kind", "keywords", "message"),
    [
        ("legendre", {"weights": "log"}, "kind='legendre' has no weights='log' form"),
        (
            "lobatto",
            {"weights": "scaled"},
            "weights='scaled' exists for kind='hermite', 'hermite-prob', 'laguerre'",
        ),
        ("hermite", {"weights": "ln"}, "weights must be one of 'plain', 'log', 'scaled', got 'ln'"),
        ("hermite", {"weights": "scaled", "log_weights": True}, "log_weights=True asks for weights='log'"),
        ("laguerre", {"alpha": -1.0}, "alpha must lie in (-1.0, 170.0]"),
        ("laguerre", {"alpha": 171.0}, "alpha must lie in (-1.0, 170.0]"),
        ("hermite", {"a": 0.0, "b": 1.0}, "lives on the real line: place it with loc= and scale="),
    ],
)
def test_weight_forms_and_parameters_a_family_has_not_are_refused_clearly(
    kind: str, keywords: dict[str, object], message: str
) -> None:
    a, b = keywords.pop("a", -1.0), keywords.pop("b", 1.0)
    with pytest.raises((ValueError, TypeError)) as error:
        kelvor.rule(5, a, b, kind=kind, **keywords)  # type: ignore[arg-type]
    assert message in str(error.value)


@pytest.mark.parametrize(
    ("kind", "n", "message"),
    [
        ("hermite", 2**20 + 1, "a Gauss–Hermite rule has at most 1048576 points"),
        ("laguerre", 2**16 + 1, "a Gauss–Laguerre rule has at most 65536 points for alpha=0.0"),
    ],
)
def test_orders_beyond_the_evaluators_are_refused_before_any_work(kind: str, n: int, message: str) -> None:
    for call in (lambda: kelvor.rule(n, kind=kind), lambda: kelvor.pair(n, 1, kind=kind)):  # type: ignore[arg-type]
        with pytest.raises(ValueError, match=message):
            call()


def test_log_weights_is_weights_log_and_the_scaled_form_is_w_times_the_exponential() -> None:
    n = 700  # the outer weights underflow; ln w and w·e^(x²) stay finite
    x, w = kelvor.rule(n, kind="hermite")
    _, log_w = kelvor.rule(n, kind="hermite", log_weights=True)
    _, scaled = kelvor.rule(n, kind="hermite", weights="scaled")
    assert log_w.tobytes() == kelvor.rule(n, kind="hermite", weights="log")[1].tobytes()
    assert np.all(np.isfinite(log_w)) and np.all(np.isfinite(scaled)) and np.any(w == 0.0)
    kept = w > 1e-300
    assert np.allclose(np.log(w[kept]), log_w[kept], rtol=1e-15, atol=0)
    assert np.allclose(scaled, np.exp(log_w + x * x), rtol=1e-12)


@pytest.mark.parametrize(("mu", "sigma"), [(0.0, 1.0), (3.5, 0.25), (-1e3, 40.0)])
def test_a_placed_probabilists_rule_gives_normal_expectations(mu: float, sigma: float) -> None:
    # ∫ f(t) e^{−((t−μ)/σ)²/2} dt = σ√(2π) E f(X), X ~ N(μ, σ²): E X² = μ² + σ², E X⁴ = μ⁴ + 6μ²σ² + 3σ⁴.
    x, w = kelvor.rule(20, kind="hermite-prob", loc=mu, scale=sigma)
    norm = sigma * math.sqrt(2 * math.pi)
    assert math.isclose(math.fsum(w) / norm, 1.0, rel_tol=4e-16)
    assert math.isclose(float(np.sum(w * x**2)) / norm, mu**2 + sigma**2, rel_tol=1e-13)
    fourth = mu**4 + 6 * mu**2 * sigma**2 + 3 * sigma**4
    assert math.isclose(float(np.sum(w * x**4)) / norm, fourth, rel_tol=1e-12)
    _, log_w = kelvor.rule(20, kind="hermite-prob", loc=mu, scale=sigma, weights="log")
    assert np.allclose(np.exp(log_w), w, rtol=1e-14)


def test_a_placed_laguerre_rule_gives_gamma_expectations() -> None:
    # X − loc ~ Gamma(shape α + 1, scale θ): the placed rule integrates against
    # (t − loc)^α e^{−(t−loc)/θ}, whose integral is θ^(α+1) Γ(α+1).
    alpha, theta, loc = 2.5, 3.0, 1.0
    x, w = kelvor.rule(30, kind="laguerre", alpha=alpha, loc=loc, scale=theta)
    norm = theta ** (alpha + 1) * math.gamma(alpha + 1)
    assert math.isclose(math.fsum(w) / norm, 1.0, rel_tol=1e-15)
    assert x[0] > loc
    assert math.isclose(float(np.sum(w * (x - loc))) / norm, (alpha + 1) * theta, rel_tol=1e-13)


def test_integrate_includes_the_weight_and_reports_the_weights_lost_to_underflow() -> None:
    # Σ w x² = √π/2 for e^(−x²); at n = 1000 the weights of 276 outer nodes are below the
    # smallest double: their total (from the reference's ln w, in log space) is reported.
    with pytest.warns(kelvor.LostWeightsWarning) as caught:
        value = kelvor.integrate(lambda x: x**2, -math.inf, math.inf, 1000, kind="hermite")
    assert math.isclose(value, math.sqrt(math.pi) / 2, rel_tol=1e-14)
    nodes = reference("hermite_orders.txt.gz")[0.0, 1000]
    lost = [log_w for _, w, log_w, _ in nodes if w == 0.0]
    message = str(caught[0].message)
    assert message.startswith(f"{len(lost)} of the 1000 weights of the Gauss–Hermite rule are below")
    total = float(message.split("their total is exp(")[1].split(")")[0])
    assert abs(total - float(log_sum_exp(lost))) <= 1e-9 * abs(total)  # printed to 10 digits
    # The same in slices, and nothing to report where no weight underflows.
    with pytest.warns(kelvor.LostWeightsWarning, match=f"^{len(lost)} of the 1000"):
        assert math.isclose(
            kelvor.integrate(lambda x: x**2, -math.inf, math.inf, 1000, kind="hermite", chunk=300),
            value,
            rel_tol=1e-15,
        )
    assert kelvor.integrate(lambda x: x, 0.0, math.inf, 40, kind="laguerre", alpha=1.0) == pytest.approx(2.0)


@pytest.mark.parametrize(
    ("kind", "a", "b", "keywords"),
    [
        ("hermite", 0.0, math.inf, {}),
        ("hermite", -math.inf, 5.0, {}),
        ("laguerre", -math.inf, math.inf, {}),
        ("laguerre", 0.0, math.inf, {"loc": 2.0}),
    ],
)
def test_integrate_refuses_bounds_that_are_not_the_family_s_domain(
    kind: str, a: float, b: float, keywords: dict[str, float]
) -> None:
    with pytest.raises(ValueError, match=f"kind={kind!r} integrates over the"):
        kelvor.integrate(np.cos, a, b, 10, kind=kind, **keywords)  # type: ignore[arg-type]


# The totals of the weights, the doubles nearest them (mpmath at 200 bits): math.sqrt(math.pi)
# is one ulp off √π's nearest double, and so is math.sqrt(2 * math.pi) off √(2π)'s.
with mpmath.workprec(200):
    MU = {
        "roots_hermite": float(mpmath.sqrt(mpmath.pi)),
        "roots_hermitenorm": float(mpmath.sqrt(2 * mpmath.pi)),
        "roots_laguerre": 1.0,
    }


@pytest.mark.parametrize(
    ("kind", "params", "exact"),
    [
        ("hermite", (), lambda: mpmath.sqrt(mpmath.pi)),
        ("hermite-prob", (), lambda: mpmath.sqrt(2 * mpmath.pi)),
        *[
            ("laguerre", (alpha,), lambda alpha=alpha: mpmath.gamma(mpmath.mpf(alpha) + 1))
            for alpha in (0.0, -0.9, -0.5, 0.5, 2.5, 10.0, 100.0, 170.0)
        ],
    ],
)
def test_total_weight_is_the_double_nearest_the_weight_function_s_integral(
    kind: str, params: tuple[float, ...], exact: Callable[[], object]
) -> None:
    with mpmath.workprec(200):
        assert _ext.total_weight(kind, params) == float(exact())  # type: ignore[arg-type]


@pytest.mark.parametrize("name", sorted(MU))
def test_scipy_drop_ins_keep_scipy_s_contract(name: str) -> None:
    function: Callable[..., tuple[np.ndarray, ...]] = getattr(kelvor, name)
    kind = {"roots_hermite": "hermite", "roots_hermitenorm": "hermite-prob", "roots_laguerre": "laguerre"}[
        name
    ]
    x, w, mu = function(7.0, mu=True)  # an integer-valued float is an order, as SciPy takes it
    expected = kelvor.rule(7, kind=kind)  # type: ignore[arg-type]
    assert x.tobytes() == expected[0].tobytes() and w.tobytes() == expected[1].tobytes() and mu == MU[name]
    for bad in (0, -2, 3.3):
        with pytest.raises(ValueError, match="n must be a positive integer"):
            function(bad)


def test_roots_genlaguerre_keeps_scipy_s_contract_at_large_alpha() -> None:
    x, w, mu = kelvor.roots_genlaguerre(200, 100, mu=True)
    assert mu == float(mpmath.gamma(101)) and np.all(np.isfinite(x)) and np.all(np.isfinite(w))
    assert math.isclose(math.fsum(w), mu, rel_tol=4e-16)
    for alpha in (-1.0, -1.5, math.nan):
        with pytest.raises(ValueError, match="alpha must be greater than -1"):
            kelvor.roots_genlaguerre(3, alpha)


@pytest.mark.parametrize(
    ("name", "kind"), [("hermgauss", "hermite"), ("hermegauss", "hermite-prob"), ("laggauss", "laguerre")]
)
def test_numpy_drop_ins_keep_numpy_s_contract(name: str, kind: str) -> None:
    function: Callable[..., tuple[np.ndarray, np.ndarray]] = getattr(kelvor, name)
    x, w = function(np.int64(9))
    expected = kelvor.rule(9, kind=kind)  # type: ignore[arg-type]
    assert x.tobytes() == expected[0].tobytes() and w.tobytes() == expected[1].tobytes()
    with pytest.raises(TypeError):
        function(3.0)
    with pytest.raises(ValueError):
        function(0)


def kelvor_command(*arguments: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run(
        [sys.executable, "-m", "kelvor", *arguments], capture_output=True, text=True, timeout=120, check=False
    )


def test_the_command_line_writes_every_weight_form_and_checks_the_weight_totals() -> None:
    table = kelvor_command(
        "rule", "3", "--kind", "laguerre", "--alpha", "2", "--weights", "log", "--format", "csv"
    )
    assert table.returncode == 0, table.stderr
    x, log_w = kelvor.rule(3, kind="laguerre", alpha=2.0, weights="log")
    assert table.stdout.splitlines()[1:] == [f"{a!r},{b!r}" for a, b in zip(x.tolist(), log_w.tolist())]
    check = kelvor_command("check", "1000", "--kind", "hermite")
    assert check.returncode == 0, check.stderr
    assert "276 weights are below the smallest double and count as 0" in check.stdout
    assert check.stdout.splitlines()[-1].startswith("OK")
    placed = kelvor_command(
        "rule", "4", "--kind", "hermite-prob", "--loc", "1", "--scale", "2", "--format", "json"
    )
    x, w = kelvor.rule(4, kind="hermite-prob", loc=1.0, scale=2.0)
    expected = {"n": 4, "loc": 1.0, "scale": 2.0, "faithful": True, "kind": "hermite-prob"}
    assert json.loads(placed.stdout) == {**expected, "x": x.tolist(), "w": w.tolist()}
    refused = kelvor_command("check", "10", "--kind", "lobatto")
    assert refused.returncode == 2 and "not --kind lobatto" in refused.stderr


@pytest.mark.parametrize(
    ("kind", "alpha", "n"),
    [("hermite", 0.0, 9), ("hermite-prob", 0.0, 40), ("laguerre", 0.0, 7), ("laguerre", 2.5, 30)],
)
def test_barycentric_weights_are_the_node_polynomial_s_reciprocal_derivatives(
    kind: str, alpha: float, n: int
) -> None:
    # v_k ∝ 1/∏_{j≠k}(x_k − x_j), the products at 40 digits from the rule's own nodes.
    parameters = {"alpha": alpha} if kind == "laguerre" else {}
    x, _ = kelvor.rule(n, kind=kind, **parameters)  # type: ignore[arg-type]
    v = kelvor.barycentric_weights(n, kind=kind, **parameters)  # type: ignore[arg-type]
    with mpmath.workdps(40):
        nodes = [mpmath.mpf(t) for t in x.tolist()]
        exact = [1 / mpmath.fprod(nodes[k] - t for j, t in enumerate(nodes) if j != k) for k in range(n)]
        top = max(exact, key=abs) * (1 if v[int(np.argmax(np.abs(v)))] > 0 else -1)  # one common sign
        assert all(
            abs(float(e / abs(top)) * np.sign(float(top)) - vk) <= 1e-13 for e, vk in zip(exact, v.tolist())
        )


def test_barycentric_weights_of_large_rules_do_not_underflow_with_the_weights() -> None:
    # √w/max √w is below the smallest double only where ln w is 2·745 below the largest: the
    # reference's ln w says where; the weights themselves vanish at 276 nodes.
    log_w = np.array([log_w for _, _, log_w, _ in reference("hermite_orders.txt.gz")[0.0, 1000]])
    _, w = kelvor.rule(1000, kind="hermite")
    v = kelvor.barycentric_weights(1000, kind="hermite")
    exponent = (log_w - log_w.max()) / 2  # e^exponent rounds to 0 below ln(2**-1075) = −745.13
    vanishing = v == 0
    assert np.count_nonzero(w == 0) == 276 and vanishing.sum() < 276
    assert np.all(exponent[vanishing] < -745.0) and np.all(exponent[~vanishing] > -745.3)
    kept = exponent > -700
    assert np.all(np.sign(v[kept][:-1]) == -np.sign(v[kept][1:])) and np.max(np.abs(v)) == 1.0
    assert np.allclose(np.abs(v[kept]), np.exp(exponent[kept]), rtol=1e-12, atol=0)


def test_dask_blocks_carry_the_family_its_place_and_weight_form() -> None:
    dask = pytest.importorskip("dask")
    import kelvor.dask

    x, log_w = kelvor.dask.rule(501, kind="laguerre", alpha=0.5, scale=2.0, weights="log", chunks=100)
    xs, ws = dask.compute(x, log_w, scheduler="sync")
    expected = kelvor.rule(501, kind="laguerre", alpha=0.5, scale=2.0, weights="log")
    assert xs.tobytes() == expected[0].tobytes() and ws.tobytes() == expected[1].tobytes()
    total = kelvor.dask.integrate(lambda t: t**2, -math.inf, math.inf, 64, kind="hermite", chunks=10)
    assert math.isclose(total, math.sqrt(math.pi) / 2, rel_tol=1e-14)
    # Weights lost to underflow are reported as kelvor.integrate reports them, over every block.
    with (
        pytest.warns(kelvor.LostWeightsWarning, match="^276 of the 1000 weights"),
        dask.config.set(scheduler="sync"),
    ):
        kelvor.dask.integrate(lambda t: t**2, -math.inf, math.inf, 1000, kind="hermite", chunks=300)
