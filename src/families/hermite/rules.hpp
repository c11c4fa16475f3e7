// Gauss–Hermite rules for the registry and the whole-rule driver: the
// evaluator factories and the pair functions of the physicists' (e^{−x²}) and
// probabilists' (e^{−x²/2}) rules, from hermite_node. Internal, not installed.
#ifndef KELVOR_FAMILIES_HERMITE_RULES_HPP
#define KELVOR_FAMILIES_HERMITE_RULES_HPP

#include "engine/rule_engine.hpp"
#include "kelvor/faithful.hpp"
#include "numeric/gauss_node.hpp"

namespace kelvor::hermite {

// The largest order whose every node is answered: the 39 nodes nearest each
// edge come from the recurrence, O(n) each, up to this order.
unsigned long hermite_largest_order(engine::Parameters) noexcept;

// Node m (1 ≤ m ≤ n ≤ hermite_largest_order, counted from the largest x) of
// the physicists' or probabilists' rule; the parameter is ignored. Quiet NaNs
// (in_doubt false) outside that range.
GaussNode hermite_physicists_node(unsigned long n, unsigned long m, double) noexcept;
GaussNode hermite_probabilists_node(unsigned long n, unsigned long m, double) noexcept;

// (θ, x, w) of node k counted from the largest x. θ has no meaning on the
// real line: it is a quiet NaN. NaNs outside the range, as above.
FaithfulPair hermite_physicists_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept;
FaithfulPair hermite_probabilists_pair(unsigned long n, unsigned long k,
                                       engine::Parameters) noexcept;

// The whole-rule evaluators (mirrored: each node is computed once for ±x),
// storing the weight form the options ask for (plain, ln w or w·e^{x²},
// w·e^{x²/2}).
const engine::Evaluator& hermite_physicists_evaluator(unsigned long n, engine::Parameters,
                                                      const engine::Options& options,
                                                      engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& hermite_probabilists_evaluator(unsigned long n, engine::Parameters,
                                                        const engine::Options& options,
                                                        engine::EvaluatorSlot& slot) noexcept;

// Nodes, since the library was loaded, over every thread and both rules, whose
// rounding the evaluator's error bound left in doubt: they are within one ulp
// but not certified nearest (there is no precise path for them yet).
unsigned long long hermite_in_doubt() noexcept;

}  // namespace kelvor::hermite

#endif  // KELVOR_FAMILIES_HERMITE_RULES_HPP
