"""Rules in slices: any slice carries the whole rule's bits, and integrals streamed slice by
slice agree with the unchunked ones to rounding, in bounded memory."""

from __future__ import annotations

import io
import math
import subprocess
import sys
import textwrap
from collections.abc import Callable
from fractions import Fraction
from functools import partial
from pathlib import Path

import mpmath
import numpy as np
import numpy.typing as npt
import pytest

import kelvor
import kelvor._progress
import kelvor.dask
from kelvor import _ext
from kelvor._rules import AffineMap, rule_slice

FloatArray = npt.NDArray[np.float64]
EPS = 2.0**-52


@pytest.mark.parametrize(("a", "b"), [(0.0, 1.0), (7.0, -2.5), (1e6, 1e6 + 1.0)])
def test_mapped_slices_equal_the_mapped_rule(
    a: float, b: float, slice_ranges: Callable[[int], list[tuple[int, int]]]
) -> None:
    n = 1001
    x, w = kelvor.rule(n, a, b)
    for start, stop in slice_ranges(n):
        xs, ws = rule_slice(n, start, stop, AffineMap.onto(a, b))
        assert xs.tobytes() == x[start:stop].tobytes() and ws.tobytes() == w[start:stop].tobytes()


@pytest.mark.parametrize(("start", "stop"), [(0, 0), (5, 5), (7, 7), (6, 2)])
def test_empty_ranges_give_empty_arrays(start: int, stop: int) -> None:
    x, w = _ext.rule_slice(7, start, stop)
    assert x.shape == w.shape == (0,) and x.dtype == w.dtype == np.float64


@pytest.mark.parametrize(("n", "start", "stop"), [(7, 0, 8), (7, 8, 8), (7, 9, 3), (0, 0, 1)])
def test_ranges_beyond_the_rule_are_refused(n: int, start: int, stop: int) -> None:
    with pytest.raises(ValueError, match="outside the rule"):
        _ext.rule_slice(n, start, stop)


# ---------------------------------------------------------------------------------------
# Streaming integration

CHUNKS = [1, 3, 64, 1000]


def within_ulps_of_sum(
    value: float, reference: float, w: FloatArray, fx: FloatArray, ulps: float = 4.0
) -> bool:
    """|value − reference| within a few units of rounding of Σ|w f|, the scale of the sum."""
    return abs(value - reference) <= ulps * EPS * float(np.sum(np.abs(w * fx)))


@pytest.mark.parametrize("chunk", CHUNKS)
@pytest.mark.parametrize(("a", "b"), [(-1.0, 1.0), (0.5, 3.0), (2.0, -1.0)])
def test_streamed_polynomial_integrals_are_exact(chunk: int, a: float, b: float) -> None:
    n = 1001
    x, w = kelvor.rule(n, a, b)
    s = max(abs(a), abs(b))  # integrate (x/s)^k, which stays in range for every k
    for k in (0, 1, 2, 7, n, 2 * n - 1):
        exact = float((Fraction(b) ** (k + 1) - Fraction(a) ** (k + 1)) / (k + 1) / Fraction(s) ** k)

        def f(t: FloatArray, k: int = k, s: float = s) -> FloatArray:
            return np.asarray((t / s) ** k, dtype=np.float64)

        streamed = kelvor.integrate(f, a, b, n, chunk=chunk)
        whole = kelvor.integrate(f, a, b, n, chunk=n)
        assert within_ulps_of_sum(streamed, whole, w, (x / s) ** k), (k, streamed, whole)
        # the rule is exact for degree ≤ 2n − 1: the error is rounding of nodes, powers and sums
        assert abs(streamed - exact) <= 32 * n * EPS * abs(b - a), k


@pytest.mark.parametrize("chunk", [1000, 4096, 65536, None])
def test_streamed_oscillatory_integral_matches_closed_form(chunk: int | None) -> None:
    n, omega = 100_000, 1e5
    exact = float(mpmath.sin(mpmath.mpf(omega)) / omega)  # ∫_0^1 cos(ωx) dx

    def f(t: FloatArray) -> FloatArray:
        return np.cos(omega * t)

    x, w = kelvor.rule(n, 0.0, 1.0)
    whole = float(np.sum(w * f(x)))
    streamed = kelvor.integrate(f, 0.0, 1.0, n, chunk=chunk)
    assert within_ulps_of_sum(streamed, whole, w, f(x))
    # ~1 ulp per node, magnified by ω in the phase
    assert abs(streamed - exact) <= 1e-12


def test_integrand_sees_consecutive_slices_of_at_most_chunk_nodes() -> None:
    seen: list[FloatArray] = []

    def spy(t: FloatArray) -> FloatArray:
        seen.append(t.copy())
        return np.ones_like(t)

    assert kelvor.integrate(spy, 0.0, 2.0, 10, chunk=4) == pytest.approx(2.0, rel=4 * EPS)
    assert [len(t) for t in seen] == [4, 4, 2]
    assert np.concatenate(seen).tobytes() == kelvor.rule(10, 0.0, 2.0)[0].tobytes()


@pytest.mark.parametrize(("chunk", "error"), [(0, ValueError), (-4, ValueError), (2.5, TypeError)])
def test_bad_chunk_is_refused(chunk: object, error: type[Exception]) -> None:
    with pytest.raises(error, match="chunk"):
        kelvor.integrate(np.cos, 0.0, 1.0, 10, chunk=chunk)  # type: ignore[arg-type]


def test_long_streaming_runs_report_progress_on_a_terminal(
    monkeypatch: pytest.MonkeyPatch, fake_terminal: io.StringIO
) -> None:
    monkeypatch.setattr(sys, "stderr", fake_terminal)
    monkeypatch.setattr(kelvor._progress, "DELAY", 0.0)
    monkeypatch.setattr(kelvor._progress, "INTERVAL", 0.0)
    kelvor.integrate(np.cos, 0.0, 1.0, 100, chunk=10)
    shown = fake_terminal.getvalue()
    assert shown.startswith("\rkelvor.integrate:") and shown.endswith("100.0% (0 s)\n")
    assert " 50.0%" in shown


@pytest.mark.slow
def test_peak_memory_of_a_streamed_integral_of_1e8_nodes_stays_bounded() -> None:
    # The whole rule would need 1.6 GB; streaming must stay within ~100 MB above the
    # interpreter with NumPy loaded. Measured in a fresh process by its peak RSS.
    script = textwrap.dedent(
        """
        import resource, numpy as np, kelvor
        base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        value = kelvor.integrate(lambda x: np.cos(1e6 * x), 0.0, 1.0, 10**8)
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(base, peak, value.hex())
        """
    )
    completed = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, check=True, timeout=600
    )
    base_kib, peak_kib, value = completed.stdout.split()
    assert (int(peak_kib) - int(base_kib)) / 1024 <= 100, completed.stdout
    exact = math.sin(1e6) / 1e6
    assert abs(float.fromhex(value) - exact) <= 1e-14


def test_readme_streaming_example_runs() -> None:
    example = Path(__file__).resolve().parents[2] / "examples" / "big_integral.py"
    completed = subprocess.run(
        [sys.executable, str(example), "3000000"], capture_output=True, text=True, check=True, timeout=300
    )
    assert completed.stdout.startswith("n = 3000000: ") and "peak memory" in completed.stdout


# ---------------------------------------------------------------------------------------
# Integrands as scipy.integrate.fixed_quad takes them: complex, vector-valued, constant,
# the same in every chunking, locally and on Dask


def exact_integral(g: Callable[[mpmath.mpf], object], a: float, b: float) -> complex:
    with mpmath.workdps(30):
        return complex(mpmath.quad(g, [a, b]))


def exp_ikt(k: int, t: mpmath.mpf) -> mpmath.mpc:
    return mpmath.exp(1j * k * t)


SMOOTH, ROUGH = 1e-13, 1e-2  # exact to rounding; a jump or a square-root singularity inside

SHAPED = [
    # f, a, b, exact value (mpmath or closed form), the result's type or shape, tolerance
    pytest.param(
        lambda t: np.exp(3j * t),
        0.0,
        1.0,
        exact_integral(lambda t: mpmath.exp(3j * t), 0, 1),
        complex,
        SMOOTH,
        id="complex",
    ),
    pytest.param(
        lambda t: np.stack([t**2, np.cos(t)]), 0.0, 2.0, [8 / 3, math.sin(2.0)], (2,), SMOOTH, id="vector"
    ),
    pytest.param(
        lambda t: np.array([[t**k for k in range(3)], [np.exp(1j * k * t) for k in range(3)]]),
        -1.0,
        0.5,
        [[1.5, -3 / 8, 3 / 8], [exact_integral(partial(exp_ikt, k), -1, 0.5) for k in range(3)]],
        (2, 3),
        SMOOTH,
        id="complex-matrix",
    ),
    pytest.param(lambda t: 2.5, 1.0, 3.0, 5.0, float, SMOOTH, id="constant"),
    pytest.param(lambda t: np.int8(3), 3.0, 1.0, -6.0, float, SMOOTH, id="constant-int"),
    pytest.param(lambda t: np.complex64(1 + 2j), 0.0, 1.0, 1 + 2j, complex, SMOOTH, id="constant-complex"),
    pytest.param(lambda t: t > 0, -1.0, 1.0, 1.0, float, SMOOTH, id="bool"),  # half the symmetric weights
    pytest.param(
        lambda t: (t * 4).astype(np.int64), 0.0, 1.0, 1.5, float, ROUGH, id="int"
    ),  # ∫ floor(4t) = (0+1+2+3)/4
    pytest.param(lambda t: np.cos(t).astype(np.float32), 0.0, 1.0, math.sin(1.0), float, 1e-7, id="float32"),
    # real for positive nodes, complex for negative ones: complex in every chunking
    pytest.param(lambda t: np.emath.sqrt(t), -1.0, 1.0, 2 / 3 + 2j / 3, complex, ROUGH, id="real-or-complex"),
]


@pytest.mark.parametrize(("f", "a", "b", "exact", "kind", "tolerance"), SHAPED)
def test_shaped_integrands_give_the_same_result_in_every_chunking(
    f: kelvor._integrate.Integrand,
    a: float,
    b: float,
    exact: npt.ArrayLike,
    kind: type | tuple[int, ...],
    tolerance: float,
) -> None:
    n = 64
    whole = kelvor.integrate(f, a, b, n)
    for chunk in (1, 3, 64):
        streamed = kelvor.integrate(f, a, b, n, chunk=chunk)
        on_dask = kelvor.dask.integrate(f, a, b, n, chunks=chunk)
        for value in (streamed, on_dask):
            if isinstance(kind, tuple):
                assert isinstance(value, np.ndarray) and value.shape == kind and value.dtype == whole.dtype
            else:
                assert type(value) is kind
        assert np.array_equal(on_dask, streamed)  # the same slices, the same sums
        assert np.allclose(streamed, whole, rtol=8 * EPS, atol=8 * EPS)
    assert np.allclose(whole, exact, rtol=tolerance, atol=tolerance)


INF, NAN = math.inf, math.nan

IEEE = [
    # f, a, b, the IEEE result
    pytest.param(lambda t: np.where(t < 0.5, -INF, INF), 0.0, 1.0, NAN, id="-inf+inf"),
    pytest.param(lambda t: np.where(t < 0.5, 1.0, INF), 0.0, 1.0, INF, id="inf"),
    pytest.param(lambda t: np.where(t < 0.5, -INF, 1.0), 1.0, 0.0, INF, id="reversed-inf"),
    pytest.param(lambda t: np.where(t < 0.5, 1.0, NAN), 0.0, 1.0, NAN, id="nan"),
    pytest.param(lambda t: 1e308, 0.0, 4.0, INF, id="overflow-constant"),
    pytest.param(lambda t: np.full_like(t, 1e308), 0.0, 4.0, INF, id="overflow"),
    pytest.param(lambda t: np.where(t < 0.5, 1e308, -1e308), 0.0, 4.0, -INF, id="overflow-negative"),
    pytest.param(lambda t: INF + 1j * t, 0.0, 1.0, complex(INF, 0.5), id="complex-inf"),  # not inf + nan j
    pytest.param(
        lambda t: np.stack([np.full_like(t, INF), t, np.full_like(t, NAN)]),
        0.0,
        1.0,
        [INF, 0.5, NAN],
        id="vector",
    ),
]


@pytest.mark.parametrize(("f", "a", "b", "expected"), IEEE)
def test_infinite_and_nan_results_are_values_in_every_chunking(
    f: kelvor._integrate.Integrand, a: float, b: float, expected: complex | list[float]
) -> None:
    # pytest turns warnings into errors here: no exception and no warning may escape
    n = 16
    results = [kelvor.integrate(f, a, b, n, chunk=chunk) for chunk in (1, 3, 7, None)]
    results += [kelvor.dask.integrate(f, a, b, n, chunks=chunks) for chunks in (3, None)]
    for value in results:
        np.testing.assert_allclose(value, expected, rtol=1e-15)  # nan == nan, inf == inf here


def test_finite_sums_beyond_an_intermediate_overflow_are_exact() -> None:
    # Positive slices sum past the largest double before the negative ones bring it back.
    def f(t: FloatArray) -> FloatArray:
        return np.where(t < 2.0, 1e308, -1e308)

    n = 40
    x, w = kelvor.rule(n, 0.0, 3.0)
    with mpmath.workdps(50):
        exact = float(mpmath.fsum(mpmath.mpf(float(wk)) * mpmath.mpf(float(fk)) for wk, fk in zip(w, f(x))))
    for chunk in (1, 3, 7, None):
        value = kelvor.integrate(f, 0.0, 3.0, n, chunk=chunk)
        assert math.isfinite(value) and abs(value - exact) <= 4 * EPS * 3e308, chunk
    assert kelvor.integrate(f, 0.0, 3.0, n, chunk=1) == exact  # each w·f rounded once, then summed exactly


@pytest.mark.parametrize(("n", "chunk"), [(10**12, 1000), (2**60 - 1, None)])
def test_a_huge_integral_starts_at_once_in_bounded_memory(n: int, chunk: int | None) -> None:
    # Slices are produced as they are used: f is called within moments, and the memory
    # held does not grow with the number of slices (10^9 here, or 2^40).
    script = textwrap.dedent(
        f"""
        import resource, numpy as np, kelvor
        calls = []
        class Enough(Exception):
            pass
        def f(x):
            calls.append(x.size)
            if len(calls) == 50:
                raise Enough
            return np.cos(x)
        base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        try:
            kelvor.integrate(f, 0.0, 1.0, {n}, chunk={chunk})
        except Enough:
            pass
        print(len(calls), (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) // 1024)
        """
    )
    completed = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    calls, growth_mib = map(int, completed.stdout.split())
    assert calls == 50 and growth_mib <= 100, completed.stdout


TINY = 5e-324
HUGE = 1.7976931348623157e308
SUMS = [
    [0.1, 0.2, 0.3],
    [1.0, 1e100, 1.0, -1e100],  # fsum's classic: 2.0
    [HUGE, HUGE, -HUGE, -HUGE, 1.0],  # past the largest double and back
    [HUGE, HUGE],  # beyond it: inf, as IEEE addition would give
    [-HUGE, -HUGE, 2.0**970],
    [TINY, TINY, 3 * TINY, -TINY],  # subnormals are exact multiples of 2**-1074
    [2.0**-1022, -TINY],
    [1.0, 2.0**-53],  # a tie: to even, 1.0
    [1.0, 2.0**-53, 2.0**-105],  # just above the tie
    [-0.0, -0.0],  # an exact zero is +0.0, as math.fsum gives it
    [1.0, -1.0],
]


@pytest.mark.parametrize("values", SUMS)
def test_slice_sums_are_added_exactly_and_rounded_once(values: list[float]) -> None:
    exact = sum(map(Fraction, values), Fraction(0))
    try:
        expected = float(exact)
    except OverflowError:
        expected = math.inf if exact > 0 else -math.inf
    total = kelvor._integrate.ExactSum()
    for value in values:
        total.add(value)
    assert total.value().hex() == expected.hex()


@pytest.mark.parametrize(
    ("values", "expected"),
    [
        ([1.0, math.inf], math.inf),
        ([-math.inf, HUGE, HUGE], -math.inf),
        ([math.inf, -math.inf], math.nan),
        ([math.nan, 1.0], math.nan),
    ],
)
def test_slice_sums_with_infinities_and_nan_give_the_ieee_value(values: list[float], expected: float) -> None:
    total = kelvor._integrate.ExactSum()
    for value in values:
        total.add(value)
    assert math.isnan(expected) == math.isnan(total.value()) and (
        math.isnan(expected) or total.value() == expected
    )


def test_a_slice_of_another_shape_is_refused_when_it_comes() -> None:
    with pytest.raises(ValueError, match=r"same shape for every slice.*\(2,\).*\(3,\)"):
        kelvor.integrate(
            lambda x: np.stack([x, x]) if x[0] < 0.5 else np.stack([x, x, x]), 0.0, 1.0, 4, chunk=2
        )
