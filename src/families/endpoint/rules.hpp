// The internal entry points of the Gauss–Lobatto and Gauss–Radau rules, slice
// functions of the driver (rule_engine.hpp) that take its options as an
// argument, as families/legendre/rules.hpp describes them. Internal, not
// installed.
#ifndef KELVOR_FAMILIES_ENDPOINT_RULES_HPP
#define KELVOR_FAMILIES_ENDPOINT_RULES_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::detail {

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
