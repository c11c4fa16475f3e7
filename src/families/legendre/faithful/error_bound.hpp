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

// The second phase of a value in doubt (expansion.hpp, second_phase): the same
// expansion with the accurate sine and cosine of sincos.hpp. Where it runs
// (second_phase_runs), before the rounding:
//   |error| ≤ 2^-83·|value| + 2^-48/n² for θ, π − θ and x,
//   |error| ≤ (2^-83 + 2^-55/h² + 2^-46/n²)·w,  h = k − ¼.
// The relative part: the double-double arithmetic (2^-99), the sine and
// cosine (2^-92) and the rounding of McMahon's double tail of μ (about
// 0.08·u³, u = 1/β: below 2^-61/h⁴ ≤ 2^-85 of θ from k = 64 on). The part in
// 1/h²: the weight's factors β/j = 1/(1 + g1) and J1² = (2/π²)(1 + g2)/h in
// double, g1 = μ/β ≈ 1/(8π²h²) and g2 below 2/h² of it, each within eight
// roundings of itself: below 2^-56.5/h². The parts in 1/n² are the first
// phase's (the O(v²) corrections, the same operations).
inline constexpr double kSecondPhaseRelativeBound = 0x1p-83;
inline constexpr double kSecondPhaseWeightBoundTimesHSquared = 0x1p-55;

// The second phase runs where it can tighten the bound: from the order where
// the first phase's 2^-46/n² falls below 2^-69 of w, and from the index where
// the weight's 2^-55/h² falls below 2^-67.
inline constexpr unsigned long kSecondPhaseMinOrder = 3000;
inline constexpr unsigned long kSecondPhaseMinIndex = 64;

constexpr bool second_phase_runs(unsigned long n, unsigned long k) noexcept {
    return n >= kSecondPhaseMinOrder && k >= kSecondPhaseMinIndex;
}

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ERROR_BOUND_HPP
