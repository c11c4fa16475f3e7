"""
Spectral collocation at the Gauss–Lobatto points
================================================

Solve the boundary-value problem

    u″(x) = eˣ on [−1, 1],   u(−1) = u(1) = 0,

whose solution is u(x) = eˣ − x sinh 1 − cosh 1, by collocation at the
Gauss–Lobatto points: the unknowns are the values of u at the nodes, and the
derivative of the interpolating polynomial is a matrix built from the barycentric weights
that :func:`kelvor.barycentric_weights` gives. The error falls faster than any power of the
number of points, down to rounding.
"""

import matplotlib.pyplot as plt
import numpy as np

import kelvor


def differentiation_matrix(n: int) -> tuple[np.ndarray, np.ndarray]:
    """Nodes and the matrix D with (D @ u)[i] = p'(x[i]), p the polynomial through (x, u)."""
    x, _ = kelvor.lobatto(n)
    v = kelvor.barycentric_weights(n, kind="lobatto")
    difference = x[:, None] - x[None, :]
    np.fill_diagonal(difference, 1.0)
    d = (v[None, :] / v[:, None]) / difference
    np.fill_diagonal(d, 0.0)
    np.fill_diagonal(d, -d.sum(axis=1))  # the derivative of a constant is 0
    return x, d


def solve(n: int) -> tuple[np.ndarray, np.ndarray]:
    x, d = differentiation_matrix(n)
    second = d @ d
    inner = slice(1, n - 1)  # the end values are the boundary conditions, u = 0
    u = np.zeros(n)
    u[inner] = np.linalg.solve(second[inner, inner], np.exp(x[inner]))
    return x, u


def exact(x: np.ndarray) -> np.ndarray:
    return np.exp(x) - x * np.sinh(1.0) - np.cosh(1.0)


sizes = np.arange(4, 33, 2)
errors = [np.max(np.abs(u - exact(x))) for x, u in map(solve, sizes)]
for n, error in zip(sizes[::4], errors[::4]):
    print(f"{n:3d} points: max error {error:.2e}")

figure, (left, right) = plt.subplots(1, 2, figsize=(9, 3.5))
x, u = solve(10)
fine = np.linspace(-1, 1, 400)
left.plot(fine, exact(fine), color="0.6", label="exact")
left.plot(x, u, "o", label="collocation, 10 points")
left.set_xlabel("x")
left.legend()
right.semilogy(sizes, errors, "o-")
right.set_xlabel("Gauss–Lobatto points")
right.set_ylabel("max error")
right.grid(True, alpha=0.3)
figure.tight_layout()
