"""kelvor: Gauss–Legendre quadrature rules, exactly and fast.

``rule(n, a, b)`` gives the n-point rule on any finite interval, ``integrate(f, a, b, n)``
applies it (in bounded memory for any n), ``pair(n, k)`` gives one node and
``barycentric_weights(n)`` interpolates at the nodes. ``QuadPair``, ``GLPair``,
``roots_legendre`` and ``roots_legendre_brute`` are the exact low-level interface of
the extension module ``_kelvor``, re-exported unchanged.
"""

from __future__ import annotations

from _kelvor import GLPair, QuadPair, roots_legendre, roots_legendre_brute

from kelvor._integrate import integrate
from kelvor._rules import Node, barycentric_weights, pair, rule

__all__ = [
    "GLPair",
    "Node",
    "QuadPair",
    "barycentric_weights",
    "integrate",
    "pair",
    "roots_legendre",
    "roots_legendre_brute",
    "rule",
]
