"""kelvor: Gauss–Legendre quadrature rules, exactly and fast."""

from __future__ import annotations

from _kelvor import GLPair, QuadPair, roots_legendre, roots_legendre_brute

__all__ = ["GLPair", "QuadPair", "roots_legendre", "roots_legendre_brute"]
