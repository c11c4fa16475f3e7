// Integrates e^x over [0, 1] with the 8-point Gauss–Legendre rule and prints the
// rule of order 5; exits non-zero if the integral is off, so it doubles as a test.
#include <kelvor/kelvor.hpp>

#include <cmath>
#include <cstdio>

int main() {
    const auto [x, w] = kelvor::roots_legendre(8);
    double integral = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = 0.5 + 0.5 * x[i];  // [-1, 1] -> [0, 1]
        integral += 0.5 * w[i] * std::exp(t);
    }
    const double exact = std::exp(1.0) - 1.0;
    std::printf("integral of e^x over [0, 1] with 8 nodes: %.17g (exact %.17g)\n", integral, exact);

    kelvor::QuadPair p = kelvor::GLPair(5, 1);
    std::printf("node 1 of 5: theta = %.17g, x = %.17g, weight = %.17g\n", p.theta, p.x(),
                p.weight);
    return std::fabs(integral - exact) <= 1e-15 ? 0 : 1;
}
