"""Which of SciPy's and NumPy's own test modules run against kelvor, and what they reach: for
each installed test file (relative to site-packages), the (module, attribute, kelvor name)
triples that tests/python/test_peer_suites.py replaces by kelvor's drop-ins while the file runs."""

from __future__ import annotations

ROUTES: dict[str, list[tuple[str, str, str]]] = {
    "scipy/special/tests/test_orthogonal.py": [
        ("scipy.special", "roots_hermite", "roots_hermite"),
        ("scipy.special", "roots_hermitenorm", "roots_hermitenorm"),
        ("scipy.special", "roots_laguerre", "roots_laguerre"),
        ("scipy.special", "roots_genlaguerre", "roots_genlaguerre"),
    ],
    "numpy/polynomial/tests/test_hermite.py": [("numpy.polynomial.hermite", "hermgauss", "hermgauss")],
    "numpy/polynomial/tests/test_hermite_e.py": [("numpy.polynomial.hermite_e", "hermegauss", "hermegauss")],
    "numpy/polynomial/tests/test_laguerre.py": [("numpy.polynomial.laguerre", "laggauss", "laggauss")],
}
