// The internal entry points of every rule family, each a slice function of
// the driver (rule_engine.hpp) that takes its options as an argument: the
// public functions call them with the defaults, the Python bindings with a
// poll, the tests with forced lane widths, cut-offs and chunk sizes.
// Internal, not installed.
#ifndef KELVOR_FAMILIES_RULES_HPP
#define KELVOR_FAMILIES_RULES_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::detail {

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

#endif  // KELVOR_FAMILIES_RULES_HPP
