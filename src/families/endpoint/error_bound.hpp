// The stated error bound of the Lobatto and Radau evaluator's double-double
// values (evaluator.hpp, "Error budget"), shared by its rounding test and the
// test that checks it against exact values.
#ifndef KELVOR_FAMILIES_ENDPOINT_ERROR_BOUND_HPP
#define KELVOR_FAMILIES_ENDPOINT_ERROR_BOUND_HPP

namespace kelvor::endpoint_detail {

// For θ, π − θ and x of a node of order n above the tabulated ones, before
// the rounding,
//   |error| ≤ 2^-67·|value| + 2^-48/n²,
// and for w
//   |error| ≤ (2^-65 + 2^-46/n²)·w.
inline constexpr double kRelativeBound = 0x1p-67;
inline constexpr double kWeightRelativeBound = 0x1p-65;
inline constexpr double kAngleBoundTimesNSquared = 0x1p-48;
inline constexpr double kWeightBoundTimesNSquared = 0x1p-46;

}  // namespace kelvor::endpoint_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_ERROR_BOUND_HPP
