// Gauss–Hermite nodes and weights, one node at a time, correctly rounded.
//
// The physicists' rule integrates against e^{−x²} on the real line (Σw = √π),
// the probabilists' against e^{−x²/2} (nodes and weights scaled by √2, Σw =
// √(2π)). Node k = 1 is the smallest; the rule is symmetric, x_{n+1−k} = −x_k.
//
// Each node comes with its weight w (the nearest double, subnormal or 0 when
// the exact weight is below half the smallest subnormal), ln w (always finite)
// and the scaled weight w·e^{x²} (physicists') or w·e^{x²/2} (probabilists'),
// which stays near the spacing of the nodes at every order.
//
// Orders 1 to kHermiteMaxOrder, evaluated in double-double from the monic
// three-term recurrence: O(n) per node. Orders above need the asymptotic
// expansions, which are not part of this evaluator.
#ifndef KELVOR_FAMILIES_HERMITE_HERMITE_HPP
#define KELVOR_FAMILIES_HERMITE_HERMITE_HPP

#include "numeric/gauss_node.hpp"

namespace kelvor::hermite {

// The largest order this evaluator answers (beyond 10^6). A node costs about
// 0.15 µs per unit of n (measured here: 1.3 ms per node at n = 10^4, 8.5 ms at
// 2^16, the median of three runs on a loaded machine), so a whole rule of
// order n costs about 0.15 n² µs: 15 s at n = 10^4, on one core.
constexpr unsigned long kHermiteMaxOrder = 1UL << 20;

enum class HermiteWeight { physicists, probabilists };

// Node k (1 ≤ k ≤ n ≤ kHermiteMaxOrder) of the n-point rule. Thread-safe, no
// allocation. Throws std::domain_error naming n and k when they are out of range.
GaussNode hermite_node(unsigned long n, unsigned long k, HermiteWeight kind);

}  // namespace kelvor::hermite

#endif  // KELVOR_FAMILIES_HERMITE_HERMITE_HPP
