// One node of a Gauss rule from the monic three-term recurrence of its
// orthogonal polynomials, in double-double: O(n) per node.
//
//     p_{j+1}(x) = (x − b_j) p_j(x) − c_j p_{j−1}(x),   p_0 = 1,  c_j > 0,
//
// with the family supplying b_j and c_j (in double and exactly in
// double-double), p_n' from p_n and p_{n−1} (in double), D(x) with
// p_n'(x) = D(x) p_{n−1}(x) at the zeros of p_n, the
// slope of p_{n−1} from p_{n−1} and p_{n−2}, a bracket of the zeros and a start
// for Newton. The weight of a zero x is
//     w = h_{n−1} / (p_{n−1}(x) p_n'(x)) = μ_0 c_1 ⋯ c_{n−1} / (D(x) p_{n−1}(x)²),
// μ_0 the integral of the weight function. The values grow far beyond the
// double range, so the recurrence carries a shared binary exponent and the
// weight stays a (mantissa, exponent) pair until it is rounded.
//
// A node is found in three steps:
// 1. Newton's method in double from the family's start, kept inside a bracket
//    of node k: the sign changes of p_0(x), …, p_n(x) count the zeros of p_n
//    above x (a Sturm sequence), so every evaluation tells on which side of
//    zero k its point lies, and a step that would leave the bracket is replaced
//    by bisection.
// 2. Newton steps with the recurrence in double-double until a step is below
//    2^−80 of x (usually two: the start is within 2^−40 relative and each
//    step roughly squares the error; more where the double recurrence lost
//    its digits). A node whose steps do not settle is reported in doubt.
// 3. A last Newton correction without a new evaluation, and p_{n−1} moved to
//    the corrected node by one Taylor term.
//
// Error bound (measured, not proven): the double-double recurrence rounds by a
// few units of 2^−104 per step, relative to the larger of its terms, and the
// recurrence is stable forward on the range of the nodes, so after n steps the
// node and the weight's mantissa are within kRelativeErrorPerStep·n of the exact
// values. The families' tests check this against the mpmath reference on every
// node on file; the rounding test uses it.
//
// Include after defining KELVOR_FAITHFUL_FMA. Internal linkage.
#ifndef KELVOR_FAMILIES_RECURRENCE_RULE_HPP
#define KELVOR_FAMILIES_RECURRENCE_RULE_HPP

#include <cmath>

#include "numeric/double_double.hpp"
#include "numeric/gauss_node.hpp"
#include "numeric/scaled.hpp"

namespace kelvor::numeric {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::mul;
using faithful_detail::neg;
using faithful_detail::recip;
using numeric::in_doubt;
using numeric::nearest;
using numeric::normalized;
using numeric::round_scaled;
using numeric::scale;
using numeric::Scaled;
using numeric::scaled_in_doubt;

// Relative error of the double-double recurrence per step (see the notes above),
// with a factor 2^8 of margin over the 4·2^−104 of the arithmetic.
constexpr double kRelativeErrorPerStep = 0x1p-94;

// The recurrence rescales its values by 2^−kRescaleBits once they pass
// 2^kRescaleBits: each step grows them by at most a factor |x − b_j| + c_j,
// far below 2^100 for the orders served, so they stay far from overflow,
// and their low parts far from underflow.
constexpr int kRescaleBits = 512;
constexpr double kRescaleLimit = 0x1p512;
constexpr double kRescaleFactor = 0x1p-512;

// --- the recurrence in double: Newton's start and the zero's index ---------------------

struct DoubleValues {
    double p;               // p_n(x) · 2^−exponent
    double q;               // p_{n−1}(x) · 2^−exponent
    long exponent;          // the shared scale
    unsigned long changes;  // sign changes of p_0(x), …, p_{n−1}(x)
    bool last_negative;     // sign of the last nonzero value among p_0 … p_{n−1}
};

template <typename Family>
DoubleValues recurrence_double(const Family& family, double x) noexcept {
    const unsigned long n = family.n;
    double prev = 0.0, cur = 1.0;
    long exponent = 0;
    unsigned long changes = 0;
    bool negative = false;
    for (unsigned long j = 0; j < n; ++j) {
        const double next = (x - family.b(j)) * cur - family.c(j) * prev;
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
inline unsigned long zeros_above(const DoubleValues& v) noexcept {
    return v.changes + (v.p != 0.0 && (v.p < 0.0) != v.last_negative);
}

// Steps below 2^−40 of x count as settled: the evaluation's own rounding
// noise can keep them above 2^−52 for ever, and the double-double steps square
// the 2^−40 (twice) anyway.
constexpr double kSettled = 0x1p-40;

// Zero k (from the left) to double accuracy from a start near it: Newton's
// method kept inside a bracket of the zero that every evaluation narrows (its
// Sturm count says on which side of zero k the iterate lies), with a bisection
// step wherever Newton would leave the bracket. Starts a third of the zeros'
// spacing away can send plain Newton to a neighbour near the edges of a rule.
template <typename Family>
double zero_double(const Family& family, unsigned long k, double start) noexcept {
    const unsigned long n = family.n;
    double low = family.lowest(), high = family.highest();
    double x = start > low && start < high ? start : 0.5 * (low + high);
    for (int step = 0; step < 400; ++step) {
        const DoubleValues v = recurrence_double(family, x);
        (zeros_above(v) >= n - k + 1 ? low : high) = x;
        const double newton = x - v.p / family.slope(x, v.p, v.q);
        // A settled step is taken even onto the bracket's end, where x itself
        // may lie (a step below half an ulp leaves x unchanged), once the zero
        // is known to be zero k: near zero j, p_{n−1} has n − j zeros above x
        // by interlacing, and no zero close enough to blur its sign. A start
        // in a neighbour's basin settles there, and bisection moves on.
        const bool settled = std::fabs(newton - x) <= kSettled * std::fabs(x);
        if (settled && v.changes == n - k) {
            return newton;
        }
        x = !settled && newton > low && newton < high ? newton : 0.5 * (low + high);
        if (high - low <= kSettled * std::fabs(x)) {
            break;
        }
    }
    return x;
}

// --- the recurrence in double-double ----------------------------------------------------

struct DoubleDoubleValues {
    DD p;  // p_n(x) · 2^−exponent
    DD q;  // p_{n−1}(x) · 2^−exponent
    DD r;  // p_{n−2}(x) · 2^−exponent
    long exponent;
};

template <typename Family>
DoubleDoubleValues recurrence_dd(const Family& family, DD x) noexcept {
    DD before{0.0, 0.0}, prev{0.0, 0.0}, cur{1.0, 0.0};
    long exponent = 0;
    for (unsigned long j = 0; j < family.n; ++j) {
        const DD next = add(mul(family.shifted(x, j), cur), neg(mul(prev, family.c_dd(j))));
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

// c_1 ⋯ c_{n−1}, scaled.
template <typename Family>
Scaled norm_product(const Family& family) noexcept {
    DD product{1.0, 0.0};
    long exponent = 0;
    for (unsigned long j = 1; j < family.n; ++j) {
        product = mul(product, family.c_dd(j));
        if (product.hi > kRescaleLimit) {
            product = scale(product, kRescaleFactor);
            exponent += kRescaleBits;
        }
    }
    return {product, exponent};
}

struct NodeDD {
    DD x;
    Scaled weight;   // w = m·2^exponent, m.hi in [1, 2)
    bool converged;  // false: the steps did not settle, and the bound is not assured
};

// Double-double Newton steps until the step is below kConverged of x; that
// step is the last, applied without another evaluation: the error it leaves
// is of the order of its square times n. The start may be far worse than a
// few ulps: the double recurrence loses most of its digits near 0 at large
// orders (Laguerre's smallest nodes, where its two solutions grow alike), so
// the steps are counted, not fixed.
constexpr double kConverged = 0x1p-80;
constexpr int kMaxRefinements = 12;

// The double-double node and weight from a double start near the zero; a
// start of exactly 0 is taken to be the zero (the centre of a symmetric rule).
// mu0 is μ_0, normalized.
template <typename Family>
NodeDD refine(const Family& family, double start, Scaled mu0) noexcept {
    DD x{start, 0.0};
    DoubleDoubleValues v = recurrence_dd(family, x);
    bool converged = start == 0.0;
    if (start != 0.0) {
        for (int step = 0; step < kMaxRefinements; ++step) {
            const DD change = mul(v.p, recip(mul(v.q, family.derivative_factor(x))));
            // A step this small is the last: it is applied below without
            // evaluating the recurrence again (an O(n) pass saved).
            if (std::fabs(change.hi) <= kConverged * std::fabs(x.hi)) {
                converged = true;
                break;
            }
            x = add(x, neg(change));
            v = recurrence_dd(family, x);
        }
        const DD change = mul(v.p, recip(mul(v.q, family.derivative_factor(x))));
        x = add(x, neg(change));
        v.q = add(v.q, neg(mul(family.previous_slope(x, v.q, v.r), change)));
    }
    // w = μ_0 c_1 ⋯ c_{n−1} / (D(x) p_{n−1}²), p_{n−1} normalized first: its
    // square alone could overflow.
    const Scaled norm = normalized(norm_product(family));
    const Scaled q = normalized({v.q, v.exponent});
    const DD denominator = mul(mul(q.m, q.m), family.derivative_factor(x));
    const DD mantissa = mul(mul(mu0.m, norm.m), recip(denominator));
    return {x, normalized({mantissa, mu0.exponent + norm.exponent - 2 * q.exponent}), converged};
}

// The nearest doubles of a node's x, w, ln w and scaled weight, and the
// rounding test on each: x and w within `rel` relative, ln w and the scaled
// weight (from exp(ln w + x²) or exp(ln w + x), whose exponent nearly cancels)
// within rel·growth, growth = 1 + x² or 1 + x.
inline GaussNode round_node(const NodeDD& node, DD log_w, Scaled scaled_w, double rel,
                            double growth) noexcept {
    const DD x = node.x;
    const Scaled weight = node.weight;
    GaussNode out{};
    out.x = nearest(x);
    out.weight = round_scaled(weight);
    out.log_weight = nearest(log_w);
    out.scaled_weight = round_scaled(scaled_w);
    const double log_bound = rel * growth * std::fmax(std::fabs(log_w.hi), 1.0);
    out.in_doubt = !node.converged || in_doubt(x, rel * std::fabs(x.hi)) ||
                   scaled_in_doubt(weight, rel) || in_doubt(log_w, log_bound) ||
                   scaled_in_doubt(scaled_w, rel * growth);
    return out;
}

}  // namespace
}  // namespace kelvor::numeric

#endif  // KELVOR_FAMILIES_RECURRENCE_RULE_HPP
