"""The bound the precise path's large-order series rest on, against mpmath.

Above order 4096 the precise path (src/families/legendre/faithful/precise_asymptotic.cpp) stops
Stieltjes' expansion of P_n(cos φ) at M terms and bounds the rest by twice the
first omitted term with its cosine replaced by 1. The bound is checked here
against P_n from mpmath at 300 bits, at angles from next to the end (where the
series is only asymptotic) to the middle, for orders just above 4096 and far
above; the largest ratio found is about 1.0.
"""

from __future__ import annotations

import pytest

mpmath = pytest.importorskip("mpmath")


def stieltjes_remainder_ratio(n: int, angle: float, terms: int) -> float:
    """|P_n(cos φ) − partial sum| over the first omitted term (cosine → 1)."""
    mp = mpmath.mp
    mp.prec = 300
    phi = mpmath.mpf(angle)
    half = mpmath.mpf(1) / 2
    two_sin = 2 * mpmath.sin(phi)
    scale = 2 / mpmath.sqrt(mpmath.pi) * mpmath.gamma(n + 1) / mpmath.gamma(n + 1 + half)
    total = mpmath.mpf(0)
    coefficient = mpmath.mpf(1)
    for m in range(terms):
        argument = (n + m + half) * phi - (m + half) * mpmath.pi / 2
        total += coefficient * mpmath.cos(argument) / two_sin ** (m + half)
        coefficient *= (m + half) ** 2 / ((m + 1) * (n + m + 1 + half))
    remainder = mpmath.legenp(n, 0, mpmath.cos(phi)) / scale - total
    return float(abs(remainder) / (coefficient / two_sin ** (terms + half)))


@pytest.mark.parametrize("n", [4097, 65_537, 10**9 + 7])
@pytest.mark.parametrize("angle_times_n", [30.0, 300.0, 3000.0])
def test_stieltjes_remainder_below_twice_the_first_omitted_term(n: int, angle_times_n: float) -> None:
    angle = min(angle_times_n / n, 1.5)
    for terms in (1, 2, 3, 5, 8, 13):
        assert stieltjes_remainder_ratio(n, angle, terms) < 2.0, (n, angle, terms)
