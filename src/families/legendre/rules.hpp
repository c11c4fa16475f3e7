// The internal entry points of the Gauss–Legendre rules: the evaluator
// factories the driver (rule_engine.hpp) asks for each call, and slice
// functions over them that take the driver's options as an argument: the
// public functions call them with the defaults, the Python bindings with a
// poll, the tests with forced lane widths, cut-offs and chunk sizes. Internal,
// not installed.
#ifndef KELVOR_FAMILIES_LEGENDRE_RULES_HPP
#define KELVOR_FAMILIES_LEGENDRE_RULES_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::detail {

// The evaluators of the fast rule (tables up to order 100, the asymptotic
// formula in the options' lanes above) and of the faithful rule; the family
// has no parameters.
const engine::Evaluator& legendre_formula_evaluator(unsigned long n, engine::Parameters,
                                                    const engine::Options& options,
                                                    engine::EvaluatorSlot& slot) noexcept;
const engine::Evaluator& legendre_rounded_evaluator(unsigned long n, engine::Parameters,
                                                    const engine::Options& options,
                                                    engine::EvaluatorSlot& slot) noexcept;

// Positions [start, stop) of the fast rule of order n (roots_legendre_slice):
// tables up to order 100, the asymptotic formula above.
engine::Status roots_legendre_slice(unsigned long n, unsigned long start, unsigned long stop,
                                    double* x, double* w, const engine::Options& options) noexcept;

// Positions [start, stop) of the faithful rule (roots_legendre_faithful_slice).
engine::Status roots_legendre_faithful_slice(unsigned long n, unsigned long start,
                                             unsigned long stop, double* x, double* w,
                                             const engine::Options& options) noexcept;

// Positions [start, stop) of the Newton rule of order 1 ≤ n ≤ 2^31 − 1
// (roots_legendre_brute): the same bits as its whole rule.
engine::Status roots_legendre_brute_slice(unsigned long n, unsigned long start, unsigned long stop,
                                          double* x, double* w,
                                          const engine::Options& options) noexcept;

}  // namespace kelvor::detail

#endif  // KELVOR_FAMILIES_LEGENDRE_RULES_HPP
