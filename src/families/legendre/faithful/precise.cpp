// The precise path (precise.hpp): sign tests and the weight's a-posteriori
// bound on BigFloat arithmetic. One copy for every build of the kernel.
#include "families/legendre/faithful/precise.hpp"

#include <atomic>
#include <cmath>

#include "families/legendre/faithful/precise_asymptotic.hpp"
#include "numeric/big_legendre.hpp"

namespace kelvor::faithful_detail {
namespace {

std::atomic<unsigned long long> precise_nodes{0};
std::atomic<unsigned long long> precise_decided{0};
std::atomic<unsigned long long> precise_undecided{0};

// The sign of P_n(x), or 0 when the bound on the recurrence's error does not
// decide it: |p_n| ≥ 2^(exponent − 1) must exceed 128 n² u · n! < 2^(…).
template <int L>
int legendre_sign(unsigned long n, const BigFloat<L>& x) noexcept {
    const ScaledLegendre<L> r = scaled_legendre(n, x);
    if (r.p.sign == 0) return 0;
    return r.p.exponent - 1 > r.norm.exponent + log2_error_factor<L>(n) ? r.p.sign : 0;
}

// --- which side of a midpoint ---------------------------------------------------------

// +1 if the exact value lies above the midpoint m, −1 below, 0 undecided.
// Between x_k and x_{k−1} (x_0 = +∞) P_n(x) has the sign (−1)^(k−1): so
// P_n(cos θ) has it just below θ_k, and P_n(x) just above x_k.
int sign_below_zero(unsigned long k) noexcept { return k % 2 == 1 ? 1 : -1; }

template <int L>
int theta_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const int s = legendre_sign(n, cosine(midpoint_of<L>(a, b)));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? 1 : -1);
}

// π − θ against m: θ against π − m, where cos(π − m) = −cos m.
template <int L>
int theta_mirror_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const int s = legendre_sign(n, negated(cosine(midpoint_of<L>(a, b))));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? -1 : 1);
}

template <int L>
int x_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const int s = legendre_sign(n, midpoint_of<L>(a, b));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? -1 : 1);
}

// The weight w = g(x_k), g(x) = 2(1 − x²)/(n P_{n−1}(x))², with its relative
// error bound, from Newton's method in x started at x0 + x0_lo (within 2^-50
// of x_k; within 2^-66 when the double-double's low part is given, which saves
// a step).
// With h = x_k − x_i after the last step and δ that step, to first order
// w = g(x_i)(1 + ℓ·h), ℓ = (ln g)'(x_i) = −2x/(1 − x²) − 2P'_{n−1}/P_{n−1};
// near x_k |ℓ| and |P_n''/P_n'| stay below κ = 2(n + 2)/(1 − x²), and
// |(ln g)''| + ℓ² below κ² (the differential equation at the zero), so the
// remainder is below 4κ²h² and |h| ≤ |δ| + κδ² + the error of the step.
template <int L>
struct WeightBound {
    BigFloat<L> w;
    double relative_error;  // ≥ 1: not converged
};

template <int L>
WeightBound<L> weight_with_bound(unsigned long n, double x0, double x0_lo) noexcept {
    const double u = big_unit<L>();
    const double nd = static_cast<double>(n);
    const double recurrence_error = 128.0 * nd * nd * u;  // relative to n!, and to (n − 1)!
    const BigFloat<L> one = big_from_integer<L>(1);
    BigFloat<L> x = big_from_double<L>(x0) + big_from_double<L>(x0_lo);
    for (int step = 0; step < 8; ++step) {
        const ScaledLegendre<L> r = scaled_legendre(n, x);
        const BigFloat<L> one_minus_x2 = one - x * x;
        // P_n/P_n' = (1 − x²)·p_n / (n·(n·p_{n−1} − x·p_n)).
        const BigFloat<L> derivative = times(times(r.p_prev, n) - x * r.p, n);
        const BigFloat<L> inverse_derivative = reciprocal(derivative);
        const BigFloat<L> delta = one_minus_x2 * r.p * inverse_derivative;
        const double xd = to_double(x);
        const double s2 = to_double(one_minus_x2);
        const double kappa = 2.0 * (nd + 2.0) / s2;
        const double d = std::fabs(to_double(delta));
        // The step's own error: that of p_n, times (1 − x²)/|n(n p_{n−1} − x p_n)|.
        const double step_error =
            s2 * recurrence_error * std::fabs(to_double(r.norm * inverse_derivative)) * nd +
            8 * u * d;
        const double h = d + kappa * d * d + step_error;
        if (kappa * h < std::ldexp(1.0, -32 * L + 8)) {
            // g(x) = 2(1 − x²)·((n − 1)!/(n·p_{n−1}))², corrected by 1 + ℓ·δ.
            const BigFloat<L> ratio = r.norm_prev * reciprocal(times(r.p_prev, n));
            const BigFloat<L> g = scaled(one_minus_x2 * ratio * ratio, 1);
            const double quotient = to_double(r.p * reciprocal(r.p_prev)) / nd;  // P_n/P_{n−1}
            const double ell = -2.0 * xd / s2 - 2.0 * nd * (xd - quotient) / s2;
            const BigFloat<L> correction = one - big_from_double<L>(ell) * delta;  // h ≈ −δ
            const double prev_error = recurrence_error * nd * std::fabs(to_double(ratio));
            const double error = std::fabs(ell) * (kappa * d * d + step_error) +
                                 4.0 * kappa * kappa * h * h + 2.0 * prev_error + 8.0 * u / s2 +
                                 64.0 * u;
            return {g * correction, error};
        }
        x = x - delta;
    }
    return {BigFloat<L>{}, 1.0};
}

template <int L>
int weight_side(unsigned long n, double x0, double x0_lo, double a, double b) noexcept {
    const WeightBound<L> wb = weight_with_bound<L>(n, x0, x0_lo);
    if (!(wb.relative_error < 0x1p-60)) return 0;
    const double distance = to_double(wb.w - midpoint_of<L>(a, b));
    const double radius = wb.relative_error * to_double(wb.w) * (1.0 + 1e-10);
    if (distance > radius) return 1;
    if (distance < -radius) return -1;
    return 0;
}

// Which side of the midpoint between a and b the exact value lies on, at one
// precision.
struct ValueSide {
    unsigned long n;
    unsigned long k;
    unsigned value;
    double x0;
    double x0_lo;
    double a;
    double b;

    template <int L>
    int at() const noexcept {
        switch (value) {
            case kThetaValue: return theta_side<L>(n, k, a, b);
            case kThetaMirrorValue: return theta_mirror_side<L>(n, k, a, b);
            case kXValue: return x_side<L>(n, k, a, b);
            default: return weight_side<L>(n, x0, x0_lo, a, b);
        }
    }
};

// The same at growing precision; 0 if still undecided at 1024 bits. Above
// kPreciseMaxOrder by the series of precise_asymptotic.hpp, from θ0.
int value_side(unsigned long n, unsigned long k, unsigned value, double x0, double x0_lo,
               double theta0, double a, double b) noexcept {
    if (n > kPreciseMaxOrder) return asymptotic_value_side(n, k, value, theta0, a, b);
    const ValueSide side{n, k, value, x0, x0_lo, a, b};
    int s = side.at<2>();
    if (s == 0) s = side.at<4>();
    if (s == 0) s = side.at<8>();
    if (s == 0) s = side.at<16>();
    return s;
}

// The correctly rounded double for a value within one ulp of `rounded`,
// testing the midpoints on `side` (±1, or 0 for both); false if undecided.
bool decide_value(unsigned long n, unsigned long k, unsigned value, double x0, double x0_lo,
                  double theta0, int side, double& rounded) noexcept {
    const double c = rounded;
    if (side >= 0) {
        const double up = std::nextafter(c, INFINITY);
        const int s = value_side(n, k, value, x0, x0_lo, theta0, c, up);
        if (s == 0) return false;
        if (s > 0) {
            rounded = up;
            return true;
        }
    }
    if (side <= 0) {
        const double down = std::nextafter(c, -INFINITY);
        const int s = value_side(n, k, value, x0, x0_lo, theta0, down, c);
        if (s == 0) return false;
        if (s < 0) rounded = down;
    }
    return true;
}

}  // namespace

PreciseStats precise_stats() noexcept {
    return {precise_nodes.load(std::memory_order_relaxed),
            precise_decided.load(std::memory_order_relaxed),
            precise_undecided.load(std::memory_order_relaxed)};
}

LowerNode decide_lower_node(unsigned long n, unsigned long k, LowerNode node,
                            const Doubt& doubt) noexcept {
    precise_nodes.fetch_add(1, std::memory_order_relaxed);
    double* values[4] = {&node.theta, &node.theta_mirror, &node.x, &node.weight};
    const double x0 = node.x;
    const double theta0 = node.theta;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned value = 1U << i;
        if (!(doubt.values & value)) continue;
        const bool centre = n % 2 == 1 && k == n / 2 + 1;  // θ = π/2, x = 0: exact
        double decided = *values[i];
        if (centre && value != kWeightValue) {
            precise_decided.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (decide_value(n, k, value, x0, doubt.x_lo, theta0, doubt.side[i], decided)) {
            *values[i] = decided;
            precise_decided.fetch_add(1, std::memory_order_relaxed);
        } else {
            precise_undecided.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return node;
}

}  // namespace kelvor::faithful_detail
