// The stated error bound of the faithful evaluator's double-double values,
// shared by its rounding test (rounding_test.hpp) and the test that checks it
// against exact values.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ERROR_BOUND_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ERROR_BOUND_HPP

namespace kelvor::faithful_detail {

// The stated bound on the error of θ, π − θ, x and w as the expansion forms
// them (expansion.hpp, "Error budget"), before the rounding: for θ, π − θ and
// x (all positive on the lower half)
//   |error| ≤ 2^-67·|value| + 2^-48/n²,
// and for w
//   |error| ≤ (2^-66 + 2^-46/n²)·w.
// The relative part is the double-double arithmetic and the sine/cosine; the
// part in 1/n² the O(v²) corrections (fitted polynomials and double roundings,
// an error of the angle that does not scale with it, so that it dominates the
// relative error of x next to x = 0, where x ≈ π·m/(2n)).
inline constexpr double kRelativeBound = 0x1p-67;
inline constexpr double kWeightRelativeBound = 0x1p-66;
inline constexpr double kAngleBoundTimesNSquared = 0x1p-48;
inline constexpr double kWeightBoundTimesNSquared = 0x1p-46;

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ERROR_BOUND_HPP
