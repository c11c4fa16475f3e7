"""
Expectations under a distribution
=================================

An expectation is an integral against a density: E[g(X)] = ∫ g(x) p(x) dx.
With a Gauss–Legendre rule on the support (or on an interval that holds all but a
negligible part of the mass), it is one weighted sum. Here two cases with known answers:

* X ~ Beta(2, 5) on [0, 1]: E[X³] = (2·3·4)/(7·8·9);
* X ~ N(0, 1): E[cos X] = e^(−1/2), integrated over [−12, 12], outside of which the
  density is below 10⁻³¹.
"""

import math

import matplotlib.pyplot as plt
import numpy as np

import kelvor


def beta_density(x: np.ndarray) -> np.ndarray:
    return 30.0 * x * (1.0 - x) ** 4  # Beta(2, 5): 1/B(2, 5) = 30


def normal_density(x: np.ndarray) -> np.ndarray:
    return np.exp(-0.5 * x * x) / math.sqrt(2.0 * math.pi)


cases = {
    "Beta(2, 5): E[X³]": (lambda x: x**3 * beta_density(x), 0.0, 1.0, 24 / 504),
    "N(0, 1): E[cos X]": (lambda x: np.cos(x) * normal_density(x), -12.0, 12.0, math.exp(-0.5)),
}
orders = np.arange(2, 61)
figure, axis = plt.subplots(figsize=(7, 3.8))
for label, (integrand, a, b, value) in cases.items():
    errors = [abs(kelvor.integrate(integrand, a, b, int(n)) - value) / value for n in orders]
    axis.semilogy(orders, np.maximum(errors, 1e-17), "o-", ms=3, label=label)
    print(f"{label}: {kelvor.integrate(integrand, a, b, 60)!r}, exact {value!r}")
axis.set_xlabel("nodes n")
axis.set_ylabel("relative error")
axis.grid(True, alpha=0.3)
axis.legend()
figure.tight_layout()
