"""The Gauss–Jacobi part of the mpmath reference (tools/reference.py) against
what is known independently of it: the Legendre reference at (0, 0), the
Lobatto and Radau interiors at (1, 1) and (0, 1), the total mass μ₀, and the
Chebyshev closed forms; and its refusal of bad input."""

from __future__ import annotations

import mpmath
import pytest
import reference


@pytest.mark.parametrize("n", [1, 2, 5, 16, 41])
def test_legendre_parameters_give_the_legendre_reference(n: int) -> None:
    for k in range(1, (n + 1) // 2 + 1):
        theta, _, x, w = reference.rounded(n, k)
        assert reference.jacobi_rounded(n, k, 0.0, 0.0)[:3] == (theta, x, w)


@pytest.mark.parametrize("n", [3, 4, 9, 24])
def test_lobatto_and_radau_interiors_are_jacobi_zeros(n: int) -> None:
    for k in range(2, n):  # Lobatto's interior nodes: the zeros of P_{n−2}^(1,1)
        theta, x, _ = reference.endpoint_rounded("lobatto", n, k)
        assert reference.jacobi_rounded(n - 2, k - 1, 1.0, 1.0)[:2] == (theta, x)
    for k in range(1, n):  # the left Radau rule's free nodes: the zeros of P_{n−1}^(0,1)
        theta, x, _ = reference.endpoint_rounded("radau-left", n, k)
        assert reference.jacobi_rounded(n - 1, k, 0.0, 1.0)[:2] == (theta, x)


@pytest.mark.parametrize(
    ("alpha", "beta"), [(-0.9, -0.5), (0.5, 2.5), (20.0, -0.99), (1000.0, 500.0), (249.0, 169.0)]
)
@pytest.mark.parametrize("n", [1, 4, 13])
def test_weights_sum_to_the_total_mass(alpha: float, beta: float, n: int) -> None:
    nodes = reference.jacobi_rule(n, alpha, beta)
    with mpmath.workdps(60):
        total = mpmath.fsum(
            mpmath.exp(mpmath.mpf(log_w.numerator) / log_w.denominator) for *_, log_w in nodes
        )
        assert abs(mpmath.ln(total) - reference.jacobi_log_total(alpha, beta)) < mpmath.mpf(10) ** -45


@pytest.mark.parametrize("n", [1, 2, 7, 12])
def test_chebyshev_parameters_give_the_closed_forms(n: int) -> None:
    """First kind: x = cos((2k − 1)π/(2n)) and w = π/n (the other kinds are
    checked by tools/jacobi_sweep.py check-chebyshev)."""
    for k in range(1, n + 1):
        _, x, w, _ = reference.jacobi_rounded(n, k, -0.5, -0.5)
        with mpmath.workdps(60):
            exact_x = 0 if 2 * k == n + 1 else mpmath.cos((2 * k - 1) * mpmath.pi / (2 * n))
            assert (x, w) == (
                reference.nearest_double(mpmath.mpf(exact_x)),
                reference.nearest_double(mpmath.pi / n),
            )


@pytest.mark.parametrize(
    ("n", "k", "alpha", "beta"), [(0, 1, 0.0, 0.0), (3, 4, 0.0, 0.0), (3, 0, 0.0, 0.0), (3, 1, -1.0, 0.0)]
)
def test_bad_input_is_refused(n: int, k: int, alpha: float, beta: float) -> None:
    with pytest.raises(ValueError):
        reference.jacobi_node(n, k, alpha, beta)
