// The Gauss–Jacobi family and its members with names of their own
// (Gegenbauer, Chebyshev of four kinds) as the registry sees them: evaluator
// factories and pair functions, each taking the row's parameters, and the
// largest order for given parameters.
//
// Every member goes through one choice of evaluator by (α, β), so that a rule
// asked for under any of its names has the same bits:
//   (0, 0): the Gauss–Legendre rule (O(1) per node, every order);
//   (±½, ±½): the Chebyshev rule of that kind (closed forms, every order);
//   anything else: Newton's method on the recurrence (general.hpp), O(n) per
//   node, orders up to kGeneralMaxOrder.
// Every evaluator stores w, or ln w when the options ask for WeightForm::log
// (within one ulp, finite where w is 0 or inf in double): the general
// evaluator's own, or on the first two routes the logarithm of the rounded w
// (rules.cpp says why that is within one ulp).
// Internal, not installed.
#ifndef KELVOR_FAMILIES_JACOBI_RULES_HPP
#define KELVOR_FAMILIES_JACOBI_RULES_HPP

#include "engine/rule_engine.hpp"
#include "kelvor/faithful.hpp"

namespace kelvor::jacobi {

// The largest order served for (α, β): unlimited (the largest unsigned long)
// where a closed form or the Legendre rule serves them, kGeneralMaxOrder
// otherwise. Parameters as the row's: (α, β) for "jacobi", λ for "gegenbauer".
unsigned long jacobi_largest_order(engine::Parameters parameters) noexcept;
unsigned long gegenbauer_largest_order(engine::Parameters parameters) noexcept;

// The evaluators of the rows "jacobi" (α, β), "gegenbauer" (λ: α = β = λ − ½)
// and "chebyshev-t" … "chebyshev-w" (no parameters). Requires the parameters
// in their ranges and n within the largest order.
const engine::Evaluator& jacobi_evaluator(unsigned long n, engine::Parameters parameters,
                                          const engine::Options& options,
                                          engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& gegenbauer_evaluator(unsigned long n, engine::Parameters parameters,
                                              const engine::Options& options,
                                              engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& chebyshev_t_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& chebyshev_u_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& chebyshev_v_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& chebyshev_w_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept;

// Node k (1 ≤ k ≤ n, from x = +1) of the same rules: (θ, x, w); quiet NaNs
// outside the orders and indices served.
FaithfulPair jacobi_pair(unsigned long n, unsigned long k, engine::Parameters parameters) noexcept;
FaithfulPair gegenbauer_pair(unsigned long n, unsigned long k,
                             engine::Parameters parameters) noexcept;
FaithfulPair chebyshev_t_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept;
FaithfulPair chebyshev_u_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept;
FaithfulPair chebyshev_v_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept;
FaithfulPair chebyshev_w_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept;

}  // namespace kelvor::jacobi

#endif  // KELVOR_FAMILIES_JACOBI_RULES_HPP
