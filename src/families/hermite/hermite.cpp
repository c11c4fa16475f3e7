// Gauss–Hermite nodes and weights in double-double (see hermite.hpp).
//
// The monic Hermite polynomials satisfy p_{j+1} = x p_j − (j/2) p_{j−1}, with
// p_n' = n p_{n−1}, μ_0 = √π; the node and its weight come from the recurrence
// (numeric/recurrence_rule.hpp, which states the method and its error bound),
// on the node's mirror image x ≥ 0. ln w and w·e^{x²} = exp(ln w + x²) follow in
// double-double from the weight's (mantissa, exponent) pair (numeric/scaled.hpp):
// ln w + x² nearly cancels, so its error is the bound times 1 + x².
//
// The start for Newton comes from the asymptotics of the Hermite functions:
// for the six largest zeros the Airy approximation x ≈ √ν + a_m 2^{−1/3} ν^{−1/6}
// (ν = 2n + 1); from order 256 the others from the bulk's expansion solved in
// double (bulk.hpp); below, the phase ∫_0^x √(ν − t²) dt of the WKB solution.
#define KELVOR_FAITHFUL_FMA 0
#include "families/hermite/hermite.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "families/hermite/bulk.hpp"
#include "numeric/airy_zero.hpp"
#include "numeric/double_double.hpp"
#include "numeric/recurrence_rule.hpp"
#include "numeric/scaled.hpp"

namespace kelvor::hermite {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::mul;
using faithful_detail::neg;
using numeric::exp_scaled;
using numeric::in_doubt;
using numeric::kLn2;
using numeric::kRelativeErrorPerStep;
using numeric::kSqrt2;
using numeric::kSqrtPi;
using numeric::log_scaled;
using numeric::nearest;
using numeric::NodeDD;
using numeric::normalized;
using numeric::refine;
using numeric::round_node;
using numeric::round_scaled;
using numeric::scale;
using numeric::Scaled;
using numeric::scaled_in_doubt;
using numeric::zero_double;

// p_{j+1} = x p_j − (j/2) p_{j−1}: b_j = 0, c_j = j/2 (exact).
struct HermiteFamily {
    unsigned long n;
    double b(unsigned long) const noexcept { return 0.0; }
    double c(unsigned long j) const noexcept { return 0.5 * static_cast<double>(j); }
    DD shifted(DD x, unsigned long) const noexcept { return x; }
    DD c_dd(unsigned long j) const noexcept { return {c(j), 0.0}; }
    double slope(double, double, double q) const noexcept { return static_cast<double>(n) * q; }
    DD derivative_factor(DD) const noexcept { return {static_cast<double>(n), 0.0}; }
    // p_{n−1}' = (n − 1) p_{n−2}
    DD previous_slope(DD, DD, DD r) const noexcept { return mul(r, static_cast<double>(n) - 1.0); }
    double highest() const noexcept { return std::sqrt(2.0 * static_cast<double>(n) + 1.0) + 1.0; }
    double lowest() const noexcept { return -highest(); }
};

// From this order on, the zeros kBulkFromEdge and more from the edges come from
// the expansion (O(1) each) rather than the recurrence (O(n)).
constexpr unsigned long kBulkFromOrder = 256;

// The largest zeros whose start is the Airy approximation.
constexpr unsigned long kAiryStartUpTo = 6;

// c_1 ⋯ c_{n−1} of the weights, an O(n) product that is the same for every node
// of one order: kept per thread for the last order asked. The recurrence's
// refinement finds this overload by argument-dependent lookup, ahead of its
// generic template; the value is that template's, bit for bit.
Scaled norm_product(const HermiteFamily& family) noexcept {
    thread_local unsigned long cached_order = 0;
    thread_local Scaled cached{{0.0, 0.0}, 0};
    if (cached_order != family.n) {
        cached = numeric::norm_product(family);
        cached_order = family.n;
    }
    return cached;
}

// A start for positive zero i (i = 1 the smallest positive one) of p_n.
double start_node(unsigned long n, unsigned long i) noexcept {
    const double nu = 2.0 * static_cast<double>(n) + 1.0;
    const unsigned long positive = n / 2;
    const unsigned long from_top = positive - i + 1;
    if (n > 8 && from_top <= kAiryStartUpTo) {
        return std::sqrt(nu) + airy_zero(from_top) * std::cbrt(0.5) / std::pow(nu, 1.0 / 6.0);
    }
    if (n >= kBulkFromOrder) {
        // The expansion in double: far closer than the phase's leading term, so
        // that each recurrence Newton step saved is O(n) saved.
        return bulk_start_x(n, from_top);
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

// Below e^−800 a weight rounds to 0 beyond doubt (half the smallest subnormal
// is e^−745.13).
constexpr double kLogWeightNeverRepresented = -800.0;

// x, w, ln w and w e^{x²} of a node from the expansion, with the rounding test:
// x and w e^{x²} within kBulkRelativeError relative; ln w = ln(w e^{x²}) − x²
// within that times 2 + 2x² absolutely, and w = e^{ln w} within as much relative.
GaussNode round_bulk(const BulkNode& node, HermiteWeight kind) noexcept {
    DD x = node.x;
    Scaled scaled_w = normalized({node.scaled, 0});
    DD log_w = add(log_scaled(scaled_w), neg(mul(x, x)));
    const double log_bound = kBulkRelativeError * (2.0 + 2.0 * x.hi * x.hi);
    if (kind == HermiteWeight::probabilists) {
        x = mul(x, kSqrt2);
        log_w = add(log_w, scale(kLn2, 0.5));
        scaled_w = normalized({mul(scaled_w.m, kSqrt2), scaled_w.exponent});
    }
    GaussNode out{};
    out.x = nearest(x);
    out.log_weight = nearest(log_w);
    out.scaled_weight = round_scaled(scaled_w);
    bool doubt = !node.settled || in_doubt(x, kBulkRelativeError * x.hi) ||
                 in_doubt(log_w, log_bound) || scaled_in_doubt(scaled_w, kBulkRelativeError);
    if (log_w.hi < kLogWeightNeverRepresented) {
        out.weight = 0.0;
    } else {
        const Scaled w = exp_scaled(log_w);
        out.weight = round_scaled(w);
        doubt = doubt || scaled_in_doubt(w, log_bound + 0x1p-94);
    }
    out.in_doubt = doubt;
    return out;
}

}  // namespace

GaussNode hermite_node(unsigned long n, unsigned long k, HermiteWeight kind) {
    if (n < 1 || n > kHermiteMaxOrder || k < 1 || k > n) {
        throw std::domain_error(
            "hermite_node: need 1 <= k <= n <= " + std::to_string(kHermiteMaxOrder) +
            ", got n = " + std::to_string(n) + ", k = " + std::to_string(k));
    }
    // Work on the mirror image x ≥ 0 of the lower nodes.
    const bool negative = 2 * k < n + 1;
    const unsigned long upper = negative ? n + 1 - k : k;
    const bool centre = 2 * upper == n + 1;
    const unsigned long from_edge = n + 1 - upper;  // 1 for the largest node
    if (n >= kBulkFromOrder && from_edge >= kBulkFromEdge && !centre) {
        GaussNode out = round_bulk(bulk_node(n, from_edge), kind);
        if (negative) {
            out.x = -out.x;
        }
        return out;
    }
    if (n > kHermiteRecurrenceMaxOrder) {
        throw std::domain_error(
            "hermite_node: the nodes within " + std::to_string(kBulkFromEdge - 1) +
            " of the edges are answered up to order " + std::to_string(kHermiteRecurrenceMaxOrder) +
            ", got n = " + std::to_string(n) + ", k = " + std::to_string(k));
    }
    const HermiteFamily family{n};
    const double start =
        centre ? 0.0 : zero_double(family, upper, start_node(n, upper - (n + 1) / 2));
    NodeDD node = refine(family, start, Scaled{kSqrtPi, 0});

    DD log_w = log_scaled(node.weight);
    Scaled scaled_w = exp_scaled(add(log_w, mul(node.x, node.x)));  // w e^{x²}
    if (kind == HermiteWeight::probabilists) {
        // x√2, w√2, ln w + ½ ln 2, and w√2·e^{(x√2)²/2} = √2·w e^{x²}.
        node.x = mul(node.x, kSqrt2);
        node.weight = normalized({mul(node.weight.m, kSqrt2), node.weight.exponent});
        log_w = add(log_w, scale(kLn2, 0.5));
        scaled_w = normalized({mul(scaled_w.m, kSqrt2), scaled_w.exponent});
    }
    const double rel = kRelativeErrorPerStep * static_cast<double>(n);
    GaussNode out = round_node(node, log_w, scaled_w, rel, 1.0 + node.x.hi * node.x.hi);
    if (negative) {
        out.x = -out.x;
    }
    return out;
}

}  // namespace kelvor::hermite
