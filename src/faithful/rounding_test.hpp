// The rounding test of the faithful evaluator: whether the stated error bound
// of a double-double value leaves any doubt about its nearest double.
//
// A value v = hi + lo (hi the nearest double to hi + lo) whose exact value x
// satisfies |x − v| ≤ ε·|x| rounds to hi for certain when both ends of
// [v − e, v + e], e = ε'·|hi| ≥ ε·|x|, round to hi: rounding is monotonic, so
// every point between does too. The ends are formed as hi + (lo ± e): lo ± e
// costs at most 2^-53·(ulp(hi)/2 + e) < 2^-105·|hi| in its own rounding, which
// the factor ε' = 1.01·ε covers with room to spare for ε ≥ 2^-90. The sum with
// hi is then rounded as the final value would be, exponent boundaries (where
// the midpoint below hi is a quarter ulp away) and ties included.
// Five operations and two comparisons per value; in a block of nodes one
// vector comparison covers every lane.
#ifndef KELVOR_FAITHFUL_ROUNDING_TEST_HPP
#define KELVOR_FAITHFUL_ROUNDING_TEST_HPP

#include "faithful/double_double.hpp"
#include "faithful/refined_nodes.hpp"

namespace kelvor::faithful_detail {
namespace {

// The stated bound ε on the relative error of θ, π − θ, x and w as the
// expansion forms them (expansion.hpp, "Error budget"), before the rounding:
// the orders up to kRefinedMaxOrder, where it runs only for the nodes with
// m = n + 1 − 2k > kRefinedMaxDistance, and the orders above.
constexpr double kErrorBoundUpTo700 = 0x1p-64;
constexpr double kErrorBoundAbove700 = 0x1p-67;

// ε' of the test, for an order n > kRefinedAllNodesMaxOrder.
KELVOR_FAITHFUL_INLINE double rounding_test_bound(unsigned long n) noexcept {
    return 1.01 * (n > kRefinedMaxOrder ? kErrorBoundAbove700 : kErrorBoundUpTo700);
}

// Set (true, or all bits of a lane) where v may round otherwise than to v.hi.
KELVOR_FAITHFUL_INLINE bool in_doubt(DD v, double bound) noexcept {
    const double e = v.hi * bound;
    return differs(v.hi + (v.lo + e), v.hi) || differs(v.hi + (v.lo - e), v.hi);
}
template <int W>
KELVOR_FAITHFUL_INLINE LaneMask<W> in_doubt(DDT<Lanes<W>> v, double bound) noexcept {
    const Lanes<W> e = v.hi * bound;
    return differs(v.hi + (v.lo + e), v.hi) | differs(v.hi + (v.lo - e), v.hi);
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAITHFUL_ROUNDING_TEST_HPP
