// The precise path of the faithful Gauss–Legendre evaluator: it decides for
// certain how the values of a node round when the rounding test
// (rounding_test.hpp) finds that the double-double's error bound leaves doubt.
//
// It works on P_n itself, not on the expansion: the three-term recurrence in
// BigFloat arithmetic (big_float.hpp, integers only, the same bits everywhere)
// with a bound on its error, so O(n) per value; hence only for the orders up
// to kPreciseMaxOrder. Above, the same decisions are made from series whose
// cost does not grow with n (precise_asymptotic.hpp).
//
// θ and x are zeros: which side of a midpoint m the exact value lies on is the
// sign of P_n at m (at cos m for θ), decided once |P_n| exceeds the bound on
// its error. The weight w = 2(1 − x²)/(n P_{n−1}(x))² is evaluated after
// Newton's method in x has converged, with an a-posteriori bound, and
// compared with the midpoint. Either test undecided at one precision is
// repeated at twice as many words (128, 256, 512, 1024 bits).
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_PRECISE_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_PRECISE_HPP

#include "families/legendre/faithful/detail.hpp"

namespace kelvor::faithful_detail {

// A step of the recurrence costs about 375 instructions at 128 bits, and a
// value one pass (θ, x) or two (w): at this order a value in doubt costs about
// 1.5 million instructions, and with about 4e-4 nodes in doubt per node, whole
// rules near this order take about 4.6 times the instructions they take
// without the precise path. Above it the series of precise_asymptotic.hpp
// decide (measured about 2.5 times faster at orders 3000 … 4096, slower below
// 1000).
inline constexpr unsigned long kPreciseMaxOrder = 4096;

// The values of a lower node, as bits of a mask.
enum NodeValue : unsigned {
    kThetaValue = 1,
    kThetaMirrorValue = 2,
    kXValue = 4,
    kWeightValue = 8,
    kAllValues = 15,
};

// Which values of a node are in doubt, and on which side of the double each
// rounded to the exact value may lie beyond a midpoint: +1 above, −1 below,
// 0 either (then both midpoints are tested). Indexed θ, π − θ, x, w.
struct Doubt {
    unsigned values = 0;
    int side[4] = {0, 0, 0, 0};
    double x_lo = 0.0;  // the low part of x's double-double, if known: a closer start
};

// Totals since the library was loaded, over every thread: nodes that took the
// precise path, values it decided (changed or confirmed), and values in doubt
// it could not decide at 1024 bits, which keep the double-double's rounding. Take a snapshot before
// and after a call and subtract.
struct PreciseStats {
    unsigned long long nodes;
    unsigned long long decided;
    unsigned long long undecided;
};
PreciseStats precise_stats() noexcept;

// Node k ≤ (n + 1)/2 of an order 100 < n, its values in doubt replaced by the
// correctly rounded doubles (node holds each value within one ulp of the exact
// one). Thread-safe; O(n) per value in doubt.
LowerNode decide_lower_node(unsigned long n, unsigned long k, LowerNode node,
                            const Doubt& doubt) noexcept;

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_PRECISE_HPP
