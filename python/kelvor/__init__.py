"""kelvor: Gauss–Legendre quadrature rules, exactly and fast.

``rule(n, a, b)`` gives the n-point rule on any finite interval, ``integrate(f, a, b, n)``
applies it (in bounded memory for any n), ``pair(n, k)`` gives one node and
``barycentric_weights(n)`` interpolates at the nodes. ``lobatto(n, a, b)`` and
``radau(n, a, b, fixed="left")`` give the Gauss–Lobatto and Gauss–Radau rules, which
include the ends of the interval; ``kind="lobatto"``, ``"radau-left"`` or
``"radau-right"`` selects them in ``rule``, ``pair``, ``integrate``,
``barycentric_weights`` and ``kelvor.dask``. Each gives the correctly rounded rule
unless called with ``faithful=False``, which selects the formula path (the bits of
``_kelvor``; Gauss–Legendre only). ``roots_legendre(n, mu=False)`` and ``leggauss(deg)`` take the calls
of ``scipy.special.roots_legendre`` and ``numpy.polynomial.legendre.leggauss`` and give
the correctly rounded rule; ``roots_legendre_brute`` is the Newton rule of ``_kelvor``
with clear messages. ``QuadPair`` and ``GLPair`` are the exact low-level interface of
the extension module ``_kelvor`` (``import _kelvor``, also ``kelvor._kelvor``),
re-exported unchanged.
"""

from __future__ import annotations

import _kelvor as _kelvor
from _kelvor import GLPair, QuadPair
from kelvor._dropins import (
    chebgauss,
    hermegauss,
    hermgauss,
    laggauss,
    leggauss,
    roots_chebyc,
    roots_chebys,
    roots_chebyt,
    roots_chebyu,
    roots_gegenbauer,
    roots_genlaguerre,
    roots_hermite,
    roots_hermitenorm,
    roots_jacobi,
    roots_laguerre,
    roots_legendre,
    roots_sh_chebyt,
    roots_sh_chebyu,
    roots_sh_jacobi,
    roots_sh_legendre,
)
from kelvor._integrate import LostWeightsWarning, integrate
from kelvor._rules import (
    Node,
    barycentric_weights,
    lobatto,
    pair,
    radau,
    roots_legendre_brute,
    rule,
)

__all__ = [
    "GLPair",
    "LostWeightsWarning",
    "Node",
    "QuadPair",
    "barycentric_weights",
    "chebgauss",
    "hermegauss",
    "hermgauss",
    "integrate",
    "laggauss",
    "leggauss",
    "lobatto",
    "pair",
    "radau",
    "roots_chebyc",
    "roots_chebys",
    "roots_chebyt",
    "roots_chebyu",
    "roots_gegenbauer",
    "roots_genlaguerre",
    "roots_hermite",
    "roots_hermitenorm",
    "roots_jacobi",
    "roots_laguerre",
    "roots_legendre",
    "roots_legendre_brute",
    "roots_sh_chebyt",
    "roots_sh_chebyu",
    "roots_sh_jacobi",
    "roots_sh_legendre",
    "rule",
]
