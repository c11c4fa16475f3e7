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

// The second phase of a value in doubt (evaluator.hpp, endpoint_second_phase):
// the same expansion with the accurate sine and cosine (sincos.hpp,
// sincos_accurate). Where it runs (second_phase_runs), for family index i
// (counted from the family's own end), before the rounding:
//   |error| ≤ (2^-83 + 2^-56/i²)·|value| + 2^-48/n² for θ, π − θ and x,
//   |error| ≤ (2^-83 + 2^-55/i² + 2^-46/n²)·w.
// The relative part: the double-double arithmetic (2^-99) and the sine and
// cosine (2^-92). The part in 1/i² (h = i + a/2 − ¼ ≥ i − ¼, u = 1/β = 1/(πh)):
// from the short series on, μ = c₁u + … is carried in double, u = 1/β.hi and
// c₁u each rounded, within 3·2^-53 of μ, |c₁| ≤ 3/8: below 2^-56.1/h² of j,
// which θ and x inherit near the end (near the middle the same error of μ is
// absolute in γ, below 2^-54/n², within the part in 1/n²); the weight besides
// the factor's correction series·u² in double (up to 2.6e-4 at i = 21), within
// a few roundings of itself, below 2^-56.5/h². The parts in 1/n² are the
// first phase's (the shift and the weight's polynomials in ε, the same
// operations).
inline constexpr double kSecondPhaseRelativeBound = 0x1p-83;
inline constexpr double kSecondPhaseBoundTimesISquared = 0x1p-56;
inline constexpr double kSecondPhaseWeightBoundTimesISquared = 0x1p-55;

// The second phase runs where it tightens the bound: from the order where the
// first phase's 2^-46/n² falls below 2^-69 of w, and from the index where the
// parts in 1/i² fall below 2^-69.
inline constexpr unsigned long kSecondPhaseMinOrder = 3000;
inline constexpr unsigned long kSecondPhaseMinIndex = 128;

constexpr bool second_phase_runs(unsigned long n, unsigned long i) noexcept {
    return n >= kSecondPhaseMinOrder && i >= kSecondPhaseMinIndex;
}

// The second phase's relative bound of θ, π − θ and x at index i (its
// absolute part is the first phase's), and of w at order n and index i.
constexpr double second_phase_relative_bound(unsigned long i) noexcept {
    const double ii = static_cast<double>(i);
    return kSecondPhaseRelativeBound + kSecondPhaseBoundTimesISquared / (ii * ii);
}
constexpr double second_phase_weight_bound(unsigned long n, unsigned long i) noexcept {
    const double ii = static_cast<double>(i), nn = static_cast<double>(n);
    return kSecondPhaseRelativeBound + kSecondPhaseWeightBoundTimesISquared / (ii * ii) +
           kWeightBoundTimesNSquared / (nn * nn);
}

}  // namespace kelvor::endpoint_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_ERROR_BOUND_HPP
