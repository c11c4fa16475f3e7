// Tabulated nodes above order 100 where the double-double expansion alone does
// not decide the rounding.
//
// The faithful evaluator sums the Bessel-zero expansion of the nodes in
// double-double. Its truncation falls like n^-6 and, next to x = 0, like n^-7/m
// with m = n + 1 − 2k: at order 101 it reaches 0.28 ulp in w and 0.034 ulp in θ,
// at order 301 about 3e-3 ulp in x for m = 1, and 4e-6 ulp at order 700. Those
// nodes (every node of the orders up to kRefinedAllNodesMaxOrder, and the nodes
// with m ≤ kRefinedMaxDistance of the orders up to kRefinedMaxOrder) are
// tabulated instead: θ, π − θ, x and w, each the nearest double to the exact
// value from mpmath (src/families/legendre/faithful/refined_tables.inc, written by
// tools/gen_tables.py, which reads the three limits below from this file).
// A lookup costs O(1), like the expansion it replaces.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_REFINED_NODES_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_REFINED_NODES_HPP

#include "families/legendre/faithful/detail.hpp"

namespace kelvor::faithful_detail {

inline constexpr unsigned long kRefinedAllNodesMaxOrder = 300;
inline constexpr unsigned long kRefinedMaxOrder = 700;
inline constexpr unsigned long kRefinedMaxDistance = 16;

// The first tabulated node k ≤ (n + 1)/2 of an order n > 100 (those after it
// are tabulated too), or a larger index when there is none.
inline unsigned long first_refined_node(unsigned long n) noexcept {
    if (n <= kRefinedAllNodesMaxOrder) return 1;
    if (n > kRefinedMaxOrder) return n;
    // m = n + 1 − 2k ≤ kRefinedMaxDistance
    return (n + 2 - kRefinedMaxDistance) / 2;
}

// Whether node k ≤ (n + 1)/2 of an order n > 100 is tabulated.
inline bool is_refined_node(unsigned long n, unsigned long k) noexcept {
    return k >= first_refined_node(n);
}

// The tabulated node; requires 100 < n, 1 ≤ k ≤ (n + 1)/2 and is_refined_node(n, k).
LowerNode refined_node(unsigned long n, unsigned long k) noexcept;

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_REFINED_NODES_HPP
