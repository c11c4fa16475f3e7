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
// Two methods, chosen per node:
// * from order 256 on, every node but the 39 nearest each edge: Newton's method
//   in double-double on the large-order expansion of the Hermite function's
//   phase (bulk.hpp, O(1) per node, orders up to kHermiteMaxOrder);
// * the other nodes: the monic three-term recurrence in double-double, O(n)
//   per node, orders up to kHermiteRecurrenceMaxOrder. The edge nodes of larger
//   orders need the Airy-type expansion, which is not part of this evaluator.
#ifndef KELVOR_FAMILIES_HERMITE_HERMITE_HPP
#define KELVOR_FAMILIES_HERMITE_HERMITE_HPP

#include "numeric/gauss_node.hpp"

namespace kelvor::hermite {

// The largest order whose every node this evaluator answers. A recurrence node
// costs about 0.045 µs per unit of n (measured here: 0.45 ms per node at
// n = 10^4, 2.9 ms at 2^16, the 39 largest zeros, on a loaded machine); an
// expansion node about 13 000–16 000 instructions at every order, some 3–5 µs
// (callgrind, and the median of three runs over 5000 random nodes each at
// n = 10^3 to 2^60). A whole rule of order n ≥ 256 thus costs about 78
// recurrence nodes and n − 78 expansion nodes: up to orders of about 10^6 the
// recurrence nodes are most of its time.
constexpr unsigned long kHermiteRecurrenceMaxOrder = 1UL << 20;

// The largest order answered at all: up to here the expansion serves the
// nodes kBulkFromEdge (40) and more from each edge. The nodes beyond 2^60
// would still be found, but the orders are bounded where ν = 2n + 1 and
// 4m − 1 stay exact integers below 2^64.
constexpr unsigned long kHermiteMaxOrder = 1UL << 60;

enum class HermiteWeight { physicists, probabilists };

// Node k (1 ≤ k ≤ n ≤ kHermiteMaxOrder) of the n-point rule. Thread-safe, no
// allocation. Throws std::domain_error naming n and k when they are out of
// range, and for the 39 nodes nearest each edge above kHermiteRecurrenceMaxOrder.
GaussNode hermite_node(unsigned long n, unsigned long k, HermiteWeight kind);

}  // namespace kelvor::hermite

#endif  // KELVOR_FAMILIES_HERMITE_HERMITE_HPP
