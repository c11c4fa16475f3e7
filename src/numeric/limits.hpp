// Limits, constants and predicates that every part of the core shares: the
// largest tabulated order and rule, the doubles of π, and the test for the
// half of a rule that is evaluated directly. Internal, not installed.
#ifndef KELVOR_NUMERIC_LIMITS_HPP
#define KELVOR_NUMERIC_LIMITS_HPP

namespace kelvor {

// Orders up to this one are answered from generated tables.
inline constexpr unsigned long kMaxTabulatedOrder = 100;
// The largest number of doubles a std::vector may hold on a 64-bit platform,
// 2^60 − 1: the longest rule or slice.
inline constexpr unsigned long kMaxRuleLength = 1152921504606846975UL;

// Orders below this have every node index, and sums and differences of two,
// exact in one double: the evaluators' blocks of consecutive indices form them
// in double arithmetic.
inline constexpr unsigned long kMaxExactIndexOrder = 1UL << 52;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
// cos(kHalfPi), correctly rounded: the centre node of an odd tabulated rule.
inline constexpr double kCosHalfPi = 6.123233995736766e-17;

// True for the half of the rule with θ ≤ π/2 (k ≤ (n + 1)/2, counted from
// x = +1), decided as k − 1 ≤ n − k so that no index near 2^64 can wrap
// around. Requires 1 ≤ k ≤ n.
constexpr bool in_lower_half(unsigned long n, unsigned long k) noexcept { return k - 1 <= n - k; }

// An order or index as the formulas use it: the nearest double of the
// unsigned value (exact below 2^53).
constexpr double nearest_double(unsigned long m) noexcept { return static_cast<double>(m); }

}  // namespace kelvor

#endif  // KELVOR_NUMERIC_LIMITS_HPP
