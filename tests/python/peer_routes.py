"""Which functions of SciPy's and NumPy's own test modules are routed to kelvor's drop-ins:
for each installed test module (its path below site-packages), the (module, attribute,
kelvor function) triples that tests/python/test_peer_suites.py patches before the module
runs. Patching the defining module (``scipy.special._orthogonal``) too routes the calls
that SciPy's own polynomial constructors make."""

from __future__ import annotations

_SCIPY_ORTHOGONAL = [
    "roots_jacobi",
    "roots_sh_jacobi",
    "roots_gegenbauer",
    "roots_chebyt",
    "roots_chebyu",
    "roots_chebyc",
    "roots_chebys",
    "roots_sh_chebyt",
    "roots_sh_chebyu",
    "roots_sh_legendre",
    "roots_legendre",
    "roots_hermite",
    "roots_hermitenorm",
    "roots_laguerre",
    "roots_genlaguerre",
]

ROUTES: dict[str, list[tuple[str, str, str]]] = {
    "scipy/special/tests/test_orthogonal.py": [
        (module, name, name)
        for name in _SCIPY_ORTHOGONAL
        for module in ("scipy.special", "scipy.special._orthogonal")
    ],
    "numpy/polynomial/tests/test_chebyshev.py": [
        ("numpy.polynomial.chebyshev", "chebgauss", "chebgauss"),
    ],
    "numpy/polynomial/tests/test_hermite.py": [("numpy.polynomial.hermite", "hermgauss", "hermgauss")],
    "numpy/polynomial/tests/test_hermite_e.py": [("numpy.polynomial.hermite_e", "hermegauss", "hermegauss")],
    "numpy/polynomial/tests/test_laguerre.py": [("numpy.polynomial.laguerre", "laggauss", "laggauss")],
}
