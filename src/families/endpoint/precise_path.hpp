// The precise path of the Gauss–Lobatto and Gauss–Radau evaluator: it decides
// for certain how the values of a node round when the rounding test finds that
// the double-double's error bound (error_bound.hpp) leaves doubt.
//
// Interior node i (counted from θ = 0) of the n-point Lobatto rule is the zero
// of f = P_{N−1} − x·P_N with N = n − 1 (f = (1 − x²)P'_N/N); of the left Radau
// rule the zero of f = P_{N−1} + P_N with N = n. Up to order
// kEndpointRecurrenceMaxOrder both are evaluated at once by the Legendre
// recurrence in BigFloat arithmetic (numeric/big_legendre.hpp), O(N) per
// value, as below; above it by series whose cost does not grow with N
// (precise_series.cpp), at every order. A value stays undecided, keeping the
// double-double's rounding (within one ulp), only where the doubles are too
// coarse to tell its zero from the next (x next to ±1 beyond about order
// 7·10^7; θ, π − θ and w beyond about 2^50) or still undecided at 1024 bits.
//
// The recurrence's route. θ and x: which side of a midpoint the zero lies on
// is the sign of f there, oriented by the slope: df/dθ = (N + 1)·sin θ·P_N
// (Lobatto) and 2N·sin θ·P_N/(1 − x) (Radau, at the zero), so f and P_N share
// their sign just above the zero in θ, just below it in x (P_N keeps its sign
// between its own zeros, which interlace with f's). The weight,
// w = 2/(n(n − 1)P_N²) (Lobatto) or (1 − x)/(n²P_{N−1}²) (Radau), is
// evaluated after Newton's method in x, at a point whose distance from the
// zero is bounded by a sign change of f around it, with the logarithmic
// derivative of w bounding what that distance costs. Either test undecided at
// one precision is repeated at twice as many words (128, 256, 512, 1024 bits).
// Thread-safe, integer arithmetic only: the same bits everywhere.
#ifndef KELVOR_FAMILIES_ENDPOINT_PRECISE_PATH_HPP
#define KELVOR_FAMILIES_ENDPOINT_PRECISE_PATH_HPP

namespace kelvor::endpoint_detail {

// Orders up to this one decide their values in doubt by the recurrence, a
// pass over N steps per sign (θ, π − θ, x) or about five (w: Newton's method,
// the enclosing signs, the value); above, by the series (precise_series.cpp),
// whose cost does not grow with N. The cut-over is where the two cost the same
// (callgrind, a node with its four values in doubt: the recurrence about 5900·N
// instructions, the series 1.3 to 2.4 million, equal near N = 320;
// docs/method/accuracy.md, "Lobatto and Radau").
inline constexpr unsigned long kEndpointRecurrenceMaxOrder = 320;

// θ, π − θ, x = cos θ and w of an interior node of the Lobatto or left Radau
// rule, θ counted from x = +1.
struct NodeValues {
    double theta;
    double theta_mirror;
    double x;
    double weight;
};

// Which values of a node are in doubt (bit j for value j in the order of
// NodeValues), and on which side of the double the exact value may lie beyond
// a midpoint: +1 above, −1 below, 0 either (both midpoints are tested).
struct NodeDoubt {
    unsigned values = 0;
    int side[4] = {0, 0, 0, 0};
    double x_lo = 0.0;  // the low part of x's double-double: a closer start
};

// Totals since the library was loaded, over every thread: nodes that took the
// precise path, values it decided (changed or confirmed), and values in doubt
// it could not decide (zeros closer than the doubles' spacing, or still
// undecided at 1024 bits), which keep the double-double's rounding. Take a snapshot before
// and after a call and subtract.
struct PreciseStats {
    unsigned long long nodes;
    unsigned long long decided;
    unsigned long long undecided;
};
PreciseStats precise_stats() noexcept;

// Interior node i (1 ≤ i ≤ N − 1, from θ = 0) of the n-point Lobatto rule
// (lobatto) or left Radau rule, its values in doubt replaced by the correctly
// rounded doubles (`node` holds each within one ulp of the exact value).
NodeValues decide_node(bool lobatto, unsigned long n, unsigned long i, NodeValues node,
                       const NodeDoubt& doubt) noexcept;

// Which side of the midpoint between the adjacent doubles a < b value `value`
// (0 … 3 as in NodeValues) of interior node i of the rule lies on, by the
// series: +1 above, −1 below, 0 undecided (at 1024 bits, or where the
// doubles' spacing is too coarse to tell node i's zero from its neighbours').
// theta0 is θ_i within a few ulp (Newton's start for w). Thread-safe.
int series_value_side(bool lobatto, unsigned long n, unsigned long i, unsigned value, double theta0,
                      double a, double b) noexcept;

}  // namespace kelvor::endpoint_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_PRECISE_PATH_HPP
