// The precise path of the Lobatto and Radau rules (precise_path.hpp): sign tests of
// f and an enclosure of the weight on BigFloat arithmetic. One copy for every
// build of the kernel.
#include "families/endpoint/precise_path.hpp"

#include <atomic>
#include <cmath>

#include "numeric/big_legendre.hpp"

namespace kelvor::endpoint_detail {
namespace {

using faithful_detail::BigFloat;

std::atomic<unsigned long long> precise_nodes{0};
std::atomic<unsigned long long> precise_decided{0};
std::atomic<unsigned long long> precise_undecided{0};

// N!·f(x) and the recurrence's values at x, for the rule's N.
template <int L>
struct ScaledF {
    BigFloat<L> f;
    faithful_detail::ScaledLegendre<L> r;
};

// N!·f = N·(N − 1)!·P_{N−1} − x·N!·P_N (Lobatto) or + N!·P_N (Radau). With the
// recurrence's errors (big_legendre.hpp: 128 N² u·N! for N!·P_N, and for
// N·(N − 1)!·P_{N−1}) and the two operations', below 512 N² u·N!: the factor's
// log2 is log2_error_factor + 2.
template <int L>
ScaledF<L> scaled_f(bool lobatto, unsigned long big_n, const BigFloat<L>& x) noexcept {
    ScaledF<L> s{{}, faithful_detail::scaled_legendre(big_n, x)};
    const BigFloat<L> prev = times(s.r.p_prev, big_n);
    s.f = lobatto ? prev - x * s.r.p : prev + s.r.p;
    return s;
}

// The sign of v, or 0 where |v| ≥ 2^(exponent − 1) does not exceed the bound
// 2^log2_factor·norm on its error.
template <int L>
int decided_sign(const BigFloat<L>& v, const BigFloat<L>& norm, long log2_factor) noexcept {
    if (v.sign == 0) return 0;
    return v.exponent - 1 > norm.exponent + log2_factor ? v.sign : 0;
}

// +1 where the zero lies above x in θ (below it in x), −1 where below, 0 undecided:
// f has the sign of P_N just above the zero in θ.
template <int L>
int zero_side_in_theta(bool lobatto, unsigned long big_n, const BigFloat<L>& x) noexcept {
    const ScaledF<L> s = scaled_f(lobatto, big_n, x);
    const long factor = faithful_detail::log2_error_factor<L>(big_n);
    const int sf = decided_sign(s.f, s.r.norm, factor + 2);
    const int sp = decided_sign(s.r.p, s.r.norm, factor);
    if (sf == 0 || sp == 0) return 0;
    return sf == sp ? -1 : 1;
}

// Which side of the midpoint between a and b the exact θ, π − θ or x lies on.
template <int L>
int theta_side(bool lobatto, unsigned long big_n, double a, double b) noexcept {
    // θ above the midpoint m ⇔ the zero lies above m in θ
    const BigFloat<L> x = faithful_detail::cosine(faithful_detail::midpoint_of<L>(a, b));
    return zero_side_in_theta(lobatto, big_n, x);
}

template <int L>
int theta_mirror_side(bool lobatto, unsigned long big_n, double a, double b) noexcept {
    // π − θ against m is θ against π − m, where cos(π − m) = −cos m.
    const BigFloat<L> x = negated(faithful_detail::cosine(faithful_detail::midpoint_of<L>(a, b)));
    return -zero_side_in_theta(lobatto, big_n, x);
}

template <int L>
int x_side(bool lobatto, unsigned long big_n, double a, double b) noexcept {
    // x above the midpoint ⇔ the zero lies below it in θ
    return -zero_side_in_theta(lobatto, big_n, faithful_detail::midpoint_of<L>(a, b));
}

// The weight at a point x within r = 2^log2_radius of the zero (certified by
// the sign change of f over [x − r/2, x + r/2]), with its relative error: the
// recurrence's at x, the operations', and what the distance to the zero costs
// through (ln w)' (below; |P'| ≤ N²/2, |P''| ≤ N⁴/8 and |P| at least half its
// value at x, Lobatto P = P_N, Radau P = P_{N−1}).
// Newton's method in x starts from x0 + x0_lo (within 2^-66 of the zero).
// r is the smallest radius at which the signs of f at x ± r are decided with
// room to spare, 2^8 times f's error bound (512 N² u·N!) over its slope, so
// that the weight's share of the error, r·|(ln w)'|, is as small as the
// precision allows.
template <int L>
int weight_side(bool lobatto, unsigned long n, double x0, double x0_lo, double a,
                double b) noexcept {
    const unsigned long big_n = lobatto ? n - 1 : n;
    const long factor = faithful_detail::log2_error_factor<L>(big_n);
    const BigFloat<L> one = faithful_detail::big_from_integer<L>(1);
    BigFloat<L> x =
        faithful_detail::big_from_double<L>(x0) + faithful_detail::big_from_double<L>(x0_lo);
    bool converged = false;
    long log2_radius = 0;
    for (int step = 0; step < 8 && !converged; ++step) {
        const ScaledF<L> s = scaled_f(lobatto, big_n, x);
        // N!·df/dx: −(N + 1)·N!·P_N, or N·(N·(N − 1)!·P_{N−1} − N!·P_N)/(1 − x)
        const BigFloat<L> slope =
            lobatto ? negated(times(s.r.p, big_n + 1))
                    : times(times(s.r.p_prev, big_n) - s.r.p, big_n) * reciprocal(one - x);
        if (slope.sign == 0) return 0;
        const BigFloat<L> delta = s.f * reciprocal(slope);
        x = x - delta;
        log2_radius = s.r.norm.exponent + factor + 2 + 8 - (slope.exponent - 1);
        converged = delta.sign == 0 || delta.exponent < log2_radius - 8;
    }
    if (!converged) return 0;
    // The signs at x ± r/2; the error below takes the distance as r, with room.
    const BigFloat<L> radius = faithful_detail::scaled(one, log2_radius - 2);
    const ScaledF<L> below = scaled_f(lobatto, big_n, x - radius);
    const ScaledF<L> above = scaled_f(lobatto, big_n, x + radius);
    const int s_below = decided_sign(below.f, below.r.norm, factor + 2);
    const int s_above = decided_sign(above.f, above.r.norm, factor + 2);
    if (s_below == 0 || s_above != -s_below) return 0;

    const ScaledF<L> at = scaled_f(lobatto, big_n, x);
    const double u = faithful_detail::big_unit<L>();
    const double nd = static_cast<double>(big_n);
    const double r = std::ldexp(1.0, static_cast<int>(log2_radius));
    const BigFloat<L>& p = lobatto ? at.r.p : at.r.p_prev;
    const BigFloat<L>& norm = lobatto ? at.r.norm : at.r.norm_prev;
    if (p.sign == 0) return 0;
    const double p_value = std::fabs(to_double(p * reciprocal(norm)));           // |P| at x
    const double p_error = std::ldexp(1.0, static_cast<int>(factor)) / p_value;  // relative
    const double one_minus_x = to_double(one - x);
    if (!(p_error < 0.25) || !(nd * nd * r < p_value / 4)) return 0;
    const BigFloat<L> ratio = norm * reciprocal(p);  // 1/P
    BigFloat<L> w;
    double error = 2.2 * p_error + 64.0 * u;
    if (lobatto) {
        w = divided(faithful_detail::scaled(ratio * ratio, 1), n * (n - 1));
        // (ln w)' = −2P_N'/P_N with P_N' = N·f/(1 − x²), and |f| ≤ (N + 1)·2r
        // between x and the zero (|f'| = (N + 1)|P_N| ≤ N + 1): second order in r.
        const double s2 = to_double(one - x * x);
        error += 1.01 * r * (16.0 * nd * (nd + 1.0) * r / (s2 * p_value));
    } else {
        w = divided((one - x) * ratio * ratio, n * n);
        // (ln w)' = ℓ = −1/(1 − x) − 2P'_{N−1}/P_{N−1}, P'_{N−1} = N(x·P_{N−1} − P_N)/(1 − x²),
        // at x, and |ℓ'| ≤ 4/(1 − x)² + 4N⁴/P_{N−1}² between x and the zero.
        const double q = to_double(at.r.p * reciprocal(at.r.norm));             // P_N
        const double pq = to_double(at.r.p_prev * reciprocal(at.r.norm_prev));  // P_{N−1}
        const double xd = to_double(x);
        const double ell =
            -1.0 / one_minus_x - 2.0 * nd * (xd * pq - q) / (to_double(one - x * x) * pq);
        const double curvature =
            4.0 / (one_minus_x * one_minus_x) + 4.0 * nd * nd * nd * nd / (p_value * p_value);
        error += 1.01 * (std::fabs(ell) * r + curvature * r * r) + 4.0 * u / one_minus_x;
    }
    if (!(error < 0x1p-60)) return 0;
    const double distance = to_double(w - faithful_detail::midpoint_of<L>(a, b));
    const double bound = error * to_double(w) * (1.0 + 1e-10);
    if (distance > bound) return 1;
    if (distance < -bound) return -1;
    return 0;
}

struct ValueSide {
    bool lobatto;
    unsigned long n;
    unsigned long i;
    unsigned value;  // 0 … 3: θ, π − θ, x, w
    double theta0;
    double x0;
    double x0_lo;
    double a;
    double b;

    template <int L>
    int at() const noexcept {
        const unsigned long big_n = lobatto ? n - 1 : n;
        switch (value) {
            case 0: return theta_side<L>(lobatto, big_n, a, b);
            case 1: return theta_mirror_side<L>(lobatto, big_n, a, b);
            case 2: return x_side<L>(lobatto, big_n, a, b);
            default: return weight_side<L>(lobatto, n, x0, x0_lo, a, b);
        }
    }

    // At growing precision; 0 if still undecided at 1024 bits.
    int decide() const noexcept {
        if (n > kEndpointRecurrenceMaxOrder) {
            return series_value_side(lobatto, n, i, value, theta0, a, b);
        }
        int s = at<2>();
        if (s == 0) s = at<4>();
        if (s == 0) s = at<8>();
        if (s == 0) s = at<16>();
        return s;
    }
};

// The correctly rounded double for a value within one ulp of `rounded`,
// testing the midpoints on `side` (±1, or 0 for both); false if undecided.
bool decide_value(ValueSide side, int towards, double& rounded) noexcept {
    const double c = rounded;
    if (towards >= 0) {
        side.a = c;
        side.b = std::nextafter(c, INFINITY);
        const int s = side.decide();
        if (s == 0) return false;
        if (s > 0) {
            rounded = side.b;
            return true;
        }
    }
    if (towards <= 0) {
        side.a = std::nextafter(c, -INFINITY);
        side.b = c;
        const int s = side.decide();
        if (s == 0) return false;
        if (s < 0) rounded = side.a;
    }
    return true;
}

}  // namespace

PreciseStats precise_stats() noexcept {
    return {precise_nodes.load(std::memory_order_relaxed),
            precise_decided.load(std::memory_order_relaxed),
            precise_undecided.load(std::memory_order_relaxed)};
}

NodeValues decide_node(bool lobatto, unsigned long n, unsigned long i, NodeValues node,
                       const NodeDoubt& doubt) noexcept {
    precise_nodes.fetch_add(1, std::memory_order_relaxed);
    double* values[4] = {&node.theta, &node.theta_mirror, &node.x, &node.weight};
    const bool centre = lobatto && 2 * i == n - 1;  // θ = π/2, x = 0: exact
    const double theta0 = node.theta;               // before θ and x themselves may be decided
    const double x0 = node.x;
    for (unsigned v = 0; v < 4; ++v) {
        if (!(doubt.values & (1U << v))) continue;
        if (centre && v != 3) {
            precise_decided.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        double decided = *values[v];
        const ValueSide side{lobatto, n, i, v, theta0, x0, doubt.x_lo, 0.0, 0.0};
        if (decide_value(side, doubt.side[v], decided)) {
            *values[v] = decided;
            precise_decided.fetch_add(1, std::memory_order_relaxed);
        } else {
            precise_undecided.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return node;
}

}  // namespace kelvor::endpoint_detail
