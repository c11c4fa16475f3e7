// Gauss–Hermite nodes and weights in double-double (see hermite.hpp).
//
// The method. The monic Hermite polynomials satisfy
//     p_{j+1}(x) = x p_j(x) − (j/2) p_{j−1}(x),   p_0 = 1,
// with p_n' = n p_{n−1}, and the weight of a zero x of p_n is
//     w = ‖p_{n−1}‖² / (p_{n−1}(x) p_n'(x)) = √π N_{n−1} / (n p_{n−1}(x)²),
//     N_{n−1} = Π_{i<n} (i/2) = (n−1)!/2^{n−1}.
// These grow far beyond the double range, so the recurrence carries a shared
// binary exponent and the weight is the pair (mantissa, exponent) until it is
// rounded: once for w (subnormals included), and through ln w in
// double-double for ln w and for w·e^{x²} = exp(ln w + x²).
//
// A node is found in three steps:
// 1. A start from the asymptotics of the Hermite functions: in the bulk the
//    phase ∫_0^x √(ν − t²) dt (ν = 2n + 1) of the WKB solution at the zero,
//    near the largest zeros the Airy approximation x ≈ √ν + a_m 2^{−1/3} ν^{−1/6}.
// 2. Newton's method in double until it settles, and a check that the zero is
//    node k: the sign changes of p_0(x), …, p_{n−1}(x) count the zeros of
//    p_{n−1} above x (a Sturm sequence), and exactly n − k of them lie above
//    zero k by interlacing. A wrong zero (never seen on the orders tested) is
//    replaced by bisection on the same count.
// 3. Two Newton steps with the recurrence in double-double. The first, from a
//    start within a few ulps, leaves an error of order (n ulp)² — far below
//    2^−100 relative — and the second removes what the first's evaluation
//    left; p_{n−1} at the final node comes from the last evaluation by one
//    Taylor term, n p_{n−2} times a step of order 2^−100 relative.
//
// Error bound (measured, not proven): the double-double recurrence rounds by a
// few units of 2^−104 per step, relative to the larger of its terms, and the
// recurrence is stable forward on the range of the nodes, so after n steps the
// node and the weight's mantissa are within kRelativeErrorPerStep·n of the exact
// values, and ln w and w·e^{x²} (whose exponent x² + ln w nearly cancels) within
// the same bound times (1 + x²). Checked against the mpmath reference on every
// node of the orders 1 to 300 and 1000: no value there is out of that bound.
// The rounding test uses it: a value whose interval of uncertainty contains a
// rounding boundary is reported in doubt.
#define KELVOR_FAITHFUL_FMA 0
#include "families/hermite/hermite.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "faithful/double_double.hpp"
#include "families/scaled.hpp"

namespace kelvor::hermite {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::mul;
using faithful_detail::recip;
using scaled_detail::exp_scaled;
using scaled_detail::in_doubt;
using scaled_detail::kLn2;
using scaled_detail::kSqrt2;
using scaled_detail::kSqrtPi;
using scaled_detail::log_scaled;
using scaled_detail::normalized;
using scaled_detail::round_scaled;
using scaled_detail::scale;
using scaled_detail::Scaled;
using scaled_detail::scaled_in_doubt;

// Relative error of the double-double recurrence per step (see the notes above),
// with a factor 2^8 of margin over the 4·2^−104 of the arithmetic.
constexpr double kRelativeErrorPerStep = 0x1p-94;

// The recurrence rescales its values by 2^−kRescaleBits once they pass
// 2^kRescaleBits: each step grows them by at most a factor |x| + n/2 < 2^17,
// so they stay far from overflow, and their low parts far from underflow.
constexpr int kRescaleBits = 512;
const double kRescaleLimit = std::ldexp(1.0, kRescaleBits);
const double kRescaleFactor = std::ldexp(1.0, -kRescaleBits);

// --- the recurrence in double: starts and the zero's index --------------------------

struct DoubleValues {
    double p;               // p_n(x) · 2^−exponent
    double q;               // p_{n−1}(x) · 2^−exponent
    long exponent;          // the shared scale
    unsigned long changes;  // sign changes of p_0(x), …, p_{n−1}(x)
    bool last_negative;     // sign of the last nonzero value among p_0 … p_{n−1}
};

DoubleValues recurrence_double(unsigned long n, double x) noexcept {
    double prev = 0.0, cur = 1.0;
    long exponent = 0;
    unsigned long changes = 0;
    bool negative = false;
    for (unsigned long j = 0; j < n; ++j) {
        const double next = x * cur - (0.5 * static_cast<double>(j)) * prev;
        prev = cur;
        cur = next;
        if (j + 1 < n && cur != 0.0) {
            const bool now_negative = cur < 0.0;
            changes += now_negative != negative;
            negative = now_negative;
        }
        if (std::fabs(cur) > kRescaleLimit) {
            cur *= kRescaleFactor;
            prev *= kRescaleFactor;
            exponent += kRescaleBits;
        }
    }
    return {cur, prev, exponent, changes, negative};
}

// The number of zeros of p_n above x: the sign changes of p_0(x), …, p_n(x).
unsigned long zeros_above(unsigned long n, double x) noexcept {
    const DoubleValues v = recurrence_double(n, x);
    return v.changes + (v.p != 0.0 && (v.p < 0.0) != v.last_negative);
}

// Zero m (m = 1 the largest) of the Airy function, from its asymptotic series
// in T = 3π(4m − 1)/8: a_m = −T^{2/3} (1 + 5/48 T^−2 − 5/36 T^−4), within 1e−4.
double airy_zero(unsigned long m) noexcept {
    const double t = 3.0 * M_PI * (4.0 * static_cast<double>(m) - 1.0) / 8.0;
    const double t2 = 1.0 / (t * t);
    return -std::cbrt(t * t) * (1.0 + t2 * (5.0 / 48.0 - t2 * (5.0 / 36.0)));
}

// A start for positive zero i (i = 1 the smallest positive one) of p_n.
double start_node(unsigned long n, unsigned long i) noexcept {
    const double nu = 2.0 * static_cast<double>(n) + 1.0;
    const unsigned long positive = n / 2;
    const unsigned long from_top = positive - i + 1;
    if (n > 8 && from_top <= 6) {
        return std::sqrt(nu) + airy_zero(from_top) * std::cbrt(0.5) / std::pow(nu, 1.0 / 6.0);
    }
    // WKB: with x = √ν sin φ the phase is (ν/2)(φ + sin φ cos φ), and the
    // positive zeros of an even (odd) order sit where it is (i − ½)π (iπ).
    const double target =
        (2.0 * static_cast<double>(i) - 1.0 + static_cast<double>(n % 2)) * M_PI_2;
    double phi = std::fmin(2.0 * target / nu, 1.5);
    for (int step = 0; step < 60; ++step) {
        const double c = std::cos(phi);
        const double change = (0.5 * nu * (phi + std::sin(phi) * c) - target) / (nu * c * c);
        phi = std::fmin(phi - change, 0.5 * (phi + M_PI_2));  // stay left of the turning point
        if (std::fabs(change) < 1e-15) {
            break;
        }
    }
    return std::sqrt(nu) * std::sin(phi);
}

// Newton in double from `x`; the result is close to a zero of p_n (which one
// is checked by the caller).
double newton_double(unsigned long n, double x) noexcept {
    for (int step = 0; step < 40; ++step) {
        const DoubleValues v = recurrence_double(n, x);
        const double change = v.p / (static_cast<double>(n) * v.q);
        x -= change;
        if (!(std::fabs(change) > 0x1p-52 * std::fabs(x))) {
            break;
        }
    }
    return x;
}

// Zero k (from the left) by bisection on the count of zeros above, then Newton.
double bisect_node(unsigned long n, unsigned long k) noexcept {
    double low = -std::sqrt(2.0 * static_cast<double>(n) + 1.0) - 1.0;
    double high = -low;
    for (int step = 0; step < 200 && high - low > 0x1p-50 * std::fmax(std::fabs(low), 1e-300);
         ++step) {
        const double middle = 0.5 * (low + high);
        (zeros_above(n, middle) >= n - k + 1 ? low : high) = middle;
    }
    return newton_double(n, 0.5 * (low + high));
}

// --- the recurrence in double-double ----------------------------------------------------

struct DoubleDoubleValues {
    DD p;  // p_n(x) · 2^−exponent
    DD q;  // p_{n−1}(x) · 2^−exponent
    DD r;  // p_{n−2}(x) · 2^−exponent
    long exponent;
};

DoubleDoubleValues recurrence_dd(unsigned long n, DD x) noexcept {
    DD before{0.0, 0.0}, prev{0.0, 0.0}, cur{1.0, 0.0};
    long exponent = 0;
    for (unsigned long j = 0; j < n; ++j) {
        // p_{j+1} = x p_j − (j/2) p_{j−1}; j/2 is exact.
        const DD next = add(mul(x, cur), mul(prev, -0.5 * static_cast<double>(j)));
        before = prev;
        prev = cur;
        cur = next;
        if (std::fabs(cur.hi) > kRescaleLimit) {
            cur = scale(cur, kRescaleFactor);
            prev = scale(prev, kRescaleFactor);
            before = scale(before, kRescaleFactor);
            exponent += kRescaleBits;
        }
    }
    return {cur, prev, before, exponent};
}

// N_{n−1} = Π_{i<n} (i/2), scaled.
Scaled norm_product(unsigned long n) noexcept {
    DD product{1.0, 0.0};
    long exponent = 0;
    for (unsigned long i = 1; i < n; ++i) {
        product = mul(product, 0.5 * static_cast<double>(i));
        if (product.hi > kRescaleLimit) {
            product = scale(product, kRescaleFactor);
            exponent += kRescaleBits;
        }
    }
    return {product, exponent};
}

// --- one node ----------------------------------------------------------------------------

// Positive zero i ≥ 1 of p_n (i = 1 the smallest) to double accuracy, checked to be that zero.
double positive_zero_double(unsigned long n, unsigned long i) noexcept {
    const unsigned long k = (n + 1) / 2 + i;  // its index from the left
    double x = newton_double(n, start_node(n, i));
    if (!(x > 0.0) || recurrence_double(n, x).changes != n - k) {
        x = bisect_node(n, k);
    }
    return x;
}

struct NodeDD {
    DD x;
    Scaled weight;  // w = m·2^exponent
};

// The double-double node and weight from a double start near the zero (x = 0
// for the centre of an odd order is exact: p_n is odd there).
NodeDD refine(unsigned long n, double start) noexcept {
    const double order = static_cast<double>(n);
    DD x{start, 0.0};
    DoubleDoubleValues v = recurrence_dd(n, x);
    if (start != 0.0) {
        for (int step = 0; step < 2; ++step) {
            const DD change = mul(v.p, recip(mul(v.q, order)));
            x = add(x, DD{-change.hi, -change.lo});
            v = recurrence_dd(n, x);
        }
        // p_{n−1} at the zero, one Taylor term from x: p_{n−1}' = (n − 1) p_{n−2}.
        const DD change = mul(v.p, recip(mul(v.q, order)));
        x = add(x, DD{-change.hi, -change.lo});
        v.q = add(v.q, mul(mul(v.r, order - 1.0), DD{-change.hi, -change.lo}));
    }
    // w = √π N_{n−1} / (n p_{n−1}²)
    // (both brought into [1, 2) first: p_{n−1}² alone could overflow).
    const Scaled norm = normalized(norm_product(n));
    const Scaled q = normalized({v.q, v.exponent});
    const DD q2n = mul(mul(q.m, q.m), order);
    const DD mantissa = mul(mul(kSqrtPi, norm.m), recip(q2n));
    return {x, normalized({mantissa, norm.exponent - 2 * q.exponent})};
}

double round_dd(DD v) noexcept { return v.hi + v.lo; }

}  // namespace

HermiteNode hermite_node(unsigned long n, unsigned long k, HermiteWeight kind) {
    if (n < 1 || n > kHermiteMaxOrder || k < 1 || k > n) {
        throw std::domain_error(
            "hermite_node: need 1 <= k <= n <= " + std::to_string(kHermiteMaxOrder) +
            ", got n = " + std::to_string(n) + ", k = " + std::to_string(k));
    }
    // Work on the mirror image x ≥ 0 of the lower nodes.
    const bool negative = 2 * k < n + 1;
    const unsigned long upper = negative ? n + 1 - k : k;
    const bool centre = 2 * upper == n + 1;
    const double start = centre ? 0.0 : positive_zero_double(n, upper - (n + 1) / 2);
    NodeDD node = refine(n, start);

    DD log_w = log_scaled(node.weight);
    DD exponent = add(log_w, mul(node.x, node.x));  // ln(w e^{x²})
    Scaled scaled_w = exp_scaled(exponent);
    if (kind == HermiteWeight::probabilists) {
        // x√2, w√2, ln w + ½ ln 2, and w√2·e^{(x√2)²/2} = √2·w e^{x²}.
        node.x = mul(node.x, kSqrt2);
        node.weight = normalized({mul(node.weight.m, kSqrt2), node.weight.exponent});
        log_w = add(log_w, scale(kLn2, 0.5));
        scaled_w = normalized({mul(scaled_w.m, kSqrt2), scaled_w.exponent});
    }

    const double order = static_cast<double>(n);
    const double rel = kRelativeErrorPerStep * order;
    const double x_hi = std::fabs(node.x.hi);
    const double growth = 1.0 + x_hi * x_hi;  // ln w and w e^{x²} carry an error of x² times rel
    const bool doubt = in_doubt(node.x, rel * x_hi) || scaled_in_doubt(node.weight, rel);

    HermiteNode out{};
    out.x = negative ? -round_dd(node.x) : round_dd(node.x);
    out.weight = round_scaled(node.weight);
    out.log_weight = round_dd(log_w);
    out.scaled_weight = round_scaled(scaled_w);
    out.in_doubt = doubt || in_doubt(log_w, rel * growth * std::fmax(std::fabs(log_w.hi), 1.0)) ||
                   scaled_in_doubt(scaled_w, rel * growth);
    return out;
}

}  // namespace kelvor::hermite
