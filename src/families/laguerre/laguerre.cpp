// Generalized Gauss–Laguerre nodes and weights in double-double (see laguerre.hpp).
//
// The monic Laguerre polynomials satisfy
//     p_{j+1} = (x − 2j − 1 − α) p_j − j (j + α) p_{j−1},
// with x p_n' = n p_n + n (n + α) p_{n−1} and μ_0 = Γ(α + 1) (log_gamma.hpp);
// the coefficients are formed exactly in double-double from the double α. The
// node and its weight come from the recurrence (numeric/recurrence_rule.hpp,
// which states the method and its error bound); ln w and w·e^{x} follow in
// double-double from the weight's (mantissa, exponent) pair.
//
// The start for Newton (ν = 4n + 2α + 2): the WKB phase of the Laguerre
// function x^{(α+1)/2} e^{−x/2} p_n(x), whose equation is
// u'' + (ν/(4x) − ¼ + (1 − α²)/(4x²)) u = 0, without the last term and with
// Bessel's phase at 0; near the largest zeros x ≈ ν + 2^{2/3} a_m ν^{1/3}, a_m
// the Airy zeros. Newton's method is kept inside a bracket of the zero
// (recurrence_rule.hpp), so a start in a neighbour's basin costs bisection
// steps, not a wrong node: measured, 3 to 4 evaluations in double per node at
// n = 1000 for α ≤ 10, and 12 for α = 100, whose small zeros the dropped term
// moves most.
#define KELVOR_FAITHFUL_FMA 0
#include "families/laguerre/laguerre.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "numeric/airy_zero.hpp"
#include "numeric/double_double.hpp"
#include "numeric/log_gamma.hpp"
#include "numeric/recurrence_rule.hpp"
#include "numeric/scaled.hpp"

namespace kelvor::laguerre {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::mul;
using faithful_detail::neg;
using faithful_detail::recip;
using faithful_detail::two_prod;
using faithful_detail::two_sum;
using numeric::exp_scaled;
using numeric::kRelativeErrorPerStep;
using numeric::log_gamma;
using numeric::log_scaled;
using numeric::NodeDD;
using numeric::refine;
using numeric::round_node;
using numeric::zero_double;

struct LaguerreFamily {
    unsigned long n;
    double alpha;
    double b(unsigned long j) const noexcept { return 2.0 * static_cast<double>(j) + 1.0 + alpha; }
    double c(unsigned long j) const noexcept {
        const double jd = static_cast<double>(j);
        return jd * (jd + alpha);
    }
    // x − (2j + 1 + α), the sum formed exactly.
    DD shifted(DD x, unsigned long j) const noexcept {
        return add(x, neg(two_sum(2.0 * static_cast<double>(j) + 1.0, alpha)));
    }
    // j² + jα exactly (j² is exact below 2^26).
    DD c_dd(unsigned long j) const noexcept {
        const double jd = static_cast<double>(j);
        return add(two_prod(jd, alpha), jd * jd);
    }
    // p_n' = (n p_n + n (n + α) p_{n−1}) / x, and n (n + α) p_{n−1} / x at the zeros.
    double slope(double x, double p, double q) const noexcept {
        return (static_cast<double>(n) * p + c(n) * q) / x;
    }
    DD derivative_factor(DD x) const noexcept { return mul(c_dd(n), recip(x)); }
    // x p_{n−1}' = (n − 1) p_{n−1} + (n − 1)(n − 1 + α) p_{n−2}
    DD previous_slope(DD x, DD q, DD r) const noexcept {
        const double m = static_cast<double>(n) - 1.0;
        return mul(add(mul(q, m), mul(r, c_dd(n - 1))), recip(x));
    }
    double lowest() const noexcept { return 0.0; }
    // Every zero lies below ν = 4n + 2α + 2.
    double highest() const noexcept { return 4.0 * static_cast<double>(n) + 2.0 * alpha + 2.0; }
};

double start_node(const LaguerreFamily& family, unsigned long k) noexcept {
    const double nu = family.highest();
    const unsigned long from_top = family.n - k + 1;
    if (family.n > 8 && from_top <= 6) {
        return nu + std::cbrt(4.0) * airy_zero(from_top) * std::cbrt(nu);
    }
    // With x = ν sin²ψ the phase of the Laguerre function x^{(α+1)/2} e^{−x/2} p_n(x)
    // is (ν/2)(ψ + sin ψ cos ψ), and its zeros sit where it is (k + α/2 − ¼)π
    // (Bessel's phase near 0).
    const double target = (static_cast<double>(k) + 0.5 * family.alpha - 0.25) * M_PI;
    double psi = std::fmin(std::sqrt(target / nu), 1.5);
    for (int step = 0; step < 60; ++step) {
        const double c = std::cos(psi);
        const double change = (0.5 * nu * (psi + std::sin(psi) * c) - target) / (nu * c * c);
        psi = std::fmin(std::fmax(psi - change, 0.5 * psi), 0.5 * (psi + M_PI_2));
        if (std::fabs(change) < 1e-15) {
            break;
        }
    }
    const double s = std::sin(psi);
    return nu * s * s;
}

}  // namespace

GaussNode laguerre_node(unsigned long n, unsigned long k, double alpha) {
    if (n < 1 || n > kLaguerreMaxOrder || k < 1 || k > n) {
        throw std::domain_error(
            "laguerre_node: need 1 <= k <= n <= " + std::to_string(kLaguerreMaxOrder) +
            ", got n = " + std::to_string(n) + ", k = " + std::to_string(k));
    }
    if (!(alpha > -1.0 && alpha <= kLaguerreMaxAlpha)) {
        throw std::domain_error(
            "laguerre_node: need -1 < alpha <= " + std::to_string(kLaguerreMaxAlpha) +
            ", got alpha = " + std::to_string(alpha));
    }
    const LaguerreFamily family{n, alpha};
    const double start = zero_double(family, k, start_node(family, k));
    const DD log_mu0 = log_gamma(two_sum(alpha, 1.0));
    const NodeDD node = refine(family, start, exp_scaled(log_mu0));
    // The one-node rule's weight is μ_0 itself: its logarithm is taken from
    // ln Γ directly, which keeps its relative accuracy where Γ(α + 1) is
    // within the double-double noise of 1 (α near 0 or 1).
    const DD log_w = n == 1 ? log_mu0 : log_scaled(node.weight);
    const auto scaled_w = exp_scaled(add(log_w, node.x));  // w e^{x}
    // Γ(α + 1) adds its own few units of 2^−96 (log_gamma.hpp) to the bound.
    const double rel = kRelativeErrorPerStep * static_cast<double>(n) + 0x1p-92;
    return round_node(node, log_w, scaled_w, rel, 1.0 + node.x.hi);
}

}  // namespace kelvor::laguerre
