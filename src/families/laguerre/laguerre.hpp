// Generalized Gauss–Laguerre nodes and weights, one node at a time, correctly
// rounded.
//
// The rule integrates against x^α e^{−x} on [0, ∞), α > −1 (Σw = Γ(α + 1)).
// Node k = 1 is the smallest. Each node comes with its weight w (the nearest
// double, subnormal or 0 when the exact weight is below half the smallest
// subnormal), ln w (always finite) and the scaled weight w·e^{x}, which stays
// representable for moderate α (it grows like x^α, and is +inf where it
// leaves the double range, as it does for large rules with α near 100).
//
// Orders 1 to kLaguerreMaxOrder and −1 < α ≤ kLaguerreMaxAlpha, evaluated in
// double-double from the monic three-term recurrence: O(n) per node. Orders
// above need the asymptotic expansions, which are not part of this evaluator.
#ifndef KELVOR_FAMILIES_LAGUERRE_LAGUERRE_HPP
#define KELVOR_FAMILIES_LAGUERRE_LAGUERRE_HPP

#include "numeric/gauss_node.hpp"

namespace kelvor::laguerre {

// Orders up to 2^16: beyond, the recurrence loses too many digits at the
// smallest nodes, where its two solutions grow alike (at n = 700001 and
// α = −0.9 the first weight came out 1377 ulps off, though reported in doubt);
// those orders need the expansions at the hard edge. A node costs about
// 0.18 µs per unit of n for α ≤ 10 (measured here: 1.7 ms per node at
// n = 10^4 and α = ½, 1.9 ms at α = 10, 11 ms at n = 2^16), and 2.6 ms at
// n = 10^4 for α = 100, whose starts need more bisection steps (laguerre.cpp).
constexpr unsigned long kLaguerreMaxOrder = 1UL << 16;
// Every weight is at most Σw = Γ(α + 1), a finite double up to α ≈ 170.6.
constexpr double kLaguerreMaxAlpha = 170.0;

// Node k (1 ≤ k ≤ n ≤ kLaguerreMaxOrder) of the n-point rule for x^α e^{−x}.
// Thread-safe, no allocation. Throws std::domain_error naming the value when
// n, k or α is out of range (α NaN included).
GaussNode laguerre_node(unsigned long n, unsigned long k, double alpha);

}  // namespace kelvor::laguerre

#endif  // KELVOR_FAMILIES_LAGUERRE_LAGUERRE_HPP
