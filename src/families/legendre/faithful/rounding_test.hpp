// The rounding test of the faithful evaluator: whether the stated error bound
// of a double-double value leaves any doubt about its nearest double.
//
// A value v = hi + lo (hi the nearest double to hi + lo, lo ≠ 0 or not) whose
// exact value x satisfies |x − v| ≤ e rounds to hi for certain when the end
// of [v − e, v + e] on lo's side rounds to hi: rounding is monotonic, so every
// point between hi and that end does too, and the other end stays within a
// quarter ulp of hi (e < ulp(hi)/4, the nearest a midpoint can be on that side,
// below a power of two; for the bounds of error_bound.hpp this holds from order
// 42 on). The end is formed as hi + (lo ± e): lo ± e costs at most
// 2^-53·(ulp(hi)/2 + e) < 2^-105·|hi| in its own rounding, which enlarging the
// bound by 1 % covers with room to spare (the bound is at least 2^-67 of the
// value, and the second phase's at least 2^-83). The sum with hi is then
// rounded as the final value would be, exponent boundaries and ties included.
// Six operations and a comparison per value; in a block of nodes one vector
// comparison covers every lane.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ROUNDING_TEST_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ROUNDING_TEST_HPP

#include <cmath>

#include "families/legendre/faithful/error_bound.hpp"
#include "numeric/double_double.hpp"

namespace kelvor::faithful_detail {
namespace {

// The same, slightly enlarged for the test's own roundings (ε' = 1.01·ε), per
// order: the test's error for a value v is rel·v + abs.
struct TestBounds {
    double rel;
    double angle_abs;
    double weight_rel;
};

KELVOR_FAITHFUL_INLINE TestBounds rounding_test_bounds(unsigned long n) noexcept {
    const double n_squared = static_cast<double>(n) * static_cast<double>(n);
    return {1.01 * kRelativeBound, 1.01 * kAngleBoundTimesNSquared / n_squared,
            1.01 * (kWeightRelativeBound + kWeightBoundTimesNSquared / n_squared)};
}

// Set (true, or all bits of a lane) where v, within rel·v.hi + abs of the
// exact value, may round otherwise than to v.hi; requires v.hi ≥ 0.
KELVOR_FAITHFUL_INLINE bool in_doubt(DD v, double rel, double abs) noexcept {
    const double e = std::copysign(v.hi * rel + abs, v.lo);
    return differs(v.hi + (v.lo + e), v.hi);
}
template <int W>
KELVOR_FAITHFUL_INLINE LaneMask<W> in_doubt(DDT<Lanes<W>> v, double rel, double abs) noexcept {
    const Lanes<W> e = with_sign_of(v.hi * rel + abs, v.lo);
    return differs(v.hi + (v.lo + e), v.hi);
}
// The same for a relative bound alone.
KELVOR_FAITHFUL_INLINE bool in_doubt(DD v, double rel) noexcept {
    return differs(v.hi + (v.lo + std::copysign(v.hi * rel, v.lo)), v.hi);
}
template <int W>
KELVOR_FAITHFUL_INLINE LaneMask<W> in_doubt(DDT<Lanes<W>> v, double rel) noexcept {
    return differs(v.hi + (v.lo + with_sign_of(v.hi * rel, v.lo)), v.hi);
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_ROUNDING_TEST_HPP
