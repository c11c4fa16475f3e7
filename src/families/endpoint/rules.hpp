// The internal entry points of the Gauss–Lobatto and Gauss–Radau rules: their
// evaluator factories and slice functions, as families/legendre/rules.hpp
// describes them. Internal, not installed.
#ifndef KELVOR_FAMILIES_ENDPOINT_RULES_HPP
#define KELVOR_FAMILIES_ENDPOINT_RULES_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::detail {

// The evaluators of the Gauss–Lobatto rule (order 1, which has no such rule:
// quiet NaNs) and of the Gauss–Radau rules with the fixed node at x = −1 or
// x = +1; none of them has parameters.
const engine::Evaluator& lobatto_evaluator(unsigned long n, engine::Parameters,
                                           const engine::Options&,
                                           engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& radau_left_evaluator(unsigned long n, engine::Parameters,
                                              const engine::Options&,
                                              engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& radau_right_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options&,
                                               engine::EvaluatorSlot& slot) noexcept;

// Positions [start, stop) of the Gauss–Lobatto rule and of the Gauss–Radau rules
// with the fixed node at x = −1 (left) or x = +1 (right), as kelvor/endpoint.hpp
// describes them (roots_lobatto_slice, roots_radau_slice).
engine::Status roots_lobatto_slice(unsigned long n, unsigned long start, unsigned long stop,
                                   double* x, double* w, const engine::Options& options) noexcept;
engine::Status roots_radau_left_slice(unsigned long n, unsigned long start, unsigned long stop,
                                      double* x, double* w,
                                      const engine::Options& options) noexcept;
engine::Status roots_radau_right_slice(unsigned long n, unsigned long start, unsigned long stop,
                                       double* x, double* w,
                                       const engine::Options& options) noexcept;

}  // namespace kelvor::detail

#endif  // KELVOR_FAMILIES_ENDPOINT_RULES_HPP
