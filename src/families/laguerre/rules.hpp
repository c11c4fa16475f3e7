// Generalized Gauss–Laguerre rules for the registry and the whole-rule driver:
// the evaluator factory and the pair function of the rule for x^α e^{−x} on
// [0, ∞), from laguerre_node. Internal, not installed.
#ifndef KELVOR_FAMILIES_LAGUERRE_RULES_HPP
#define KELVOR_FAMILIES_LAGUERRE_RULES_HPP

#include "engine/rule_engine.hpp"
#include "kelvor/faithful.hpp"
#include "numeric/gauss_node.hpp"

namespace kelvor::laguerre {

// The largest order answered for any α of the family's range: the recurrence,
// O(n) per node, keeps its accuracy up to this order.
unsigned long laguerre_largest_order(engine::Parameters) noexcept;

// Node m (1 ≤ m ≤ n ≤ laguerre_largest_order, counted from the largest x) of
// the rule with parameter α (−1 < α ≤ 170). Quiet NaNs (in_doubt false)
// outside that range.
GaussNode laguerre_node_from_top(unsigned long n, unsigned long m, double alpha) noexcept;

// (θ, x, w) of node k counted from the largest x, α the first parameter. θ has
// no meaning on the half-line: it is a quiet NaN. NaNs outside the range.
FaithfulPair laguerre_pair(unsigned long n, unsigned long k,
                           engine::Parameters parameters) noexcept;

// The whole-rule evaluator (every node computed: the rule has no symmetry),
// storing the weight form the options ask for (plain, ln w or w·e^{x}).
const engine::Evaluator& laguerre_evaluator(unsigned long n, engine::Parameters parameters,
                                            const engine::Options& options,
                                            engine::EvaluatorSlot& slot) noexcept;

// Nodes, since the library was loaded, over every thread, whose rounding the
// evaluator's error bound left in doubt: within one ulp, not certified nearest.
unsigned long long laguerre_in_doubt() noexcept;

}  // namespace kelvor::laguerre

#endif  // KELVOR_FAMILIES_LAGUERRE_RULES_HPP
