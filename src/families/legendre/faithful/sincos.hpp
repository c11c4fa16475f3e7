// Sine and cosine of a double-double argument, |t| < 1 + 2^-9, from a table
// of sin and cos at the multiples of 1/256 (faithful/tables.inc).
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_SINCOS_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_SINCOS_HPP

#include <cmath>

#include "families/legendre/faithful/tables.hpp"
#include "numeric/double_double.hpp"

namespace kelvor::faithful_detail {
namespace {

// π and π/2 in double-double, from the generated table.
constexpr DD kPiDD{FaithfulPi[0], FaithfulPi[1]};
constexpr DD kHalfPiDD{FaithfulPi[0] * 0.5, FaithfulPi[1] * 0.5};  // exact halving

// --- sine and cosine in double-double --------------------------------------------
//
// For |t| < 1 + 2^-9: t = a + r with a = i/256 the nearest table point and
// |r| ≤ 2^-9; then
//   sin t = S + C·r + [S·(cos r − 1) + C·(sin r − r)],
//   cos t = C − S·r + [C·(cos r − 1) − S·(sin r − r)],
// with S, C the double-double sine and cosine of a from the table. The
// brackets are below 2^-18 of the result, so their double roundings and the
// truncated polynomials cost under 2^-70 of it; the rest is double-double.
// Relative error of either result: below 2^-68 (measured against a
// quad-precision reference over the whole range in the tests).

template <typename T>
struct SinCosT {
    DDT<T> sin;
    DDT<T> cos;
};
using SinCos = SinCosT<double>;

constexpr int kSinCosStepsPerUnit = 256;

// The reduced argument: |t| = point/256 + r, and the sign of t.
template <typename T>
struct ReducedT {
    DDT<T> r;
    T point;  // the table point's index i, an integer
    T sign;   // ±1
};
using Reduced = ReducedT<double>;

template <typename T>
KELVOR_FAITHFUL_INLINE ReducedT<T> reduce(DDT<T> t) noexcept {
    // sin is odd and cos even: work with |t| (scaling by ±1 is exact, and
    // branch-free so that blocks of nodes vectorise).
    const T sign = unit_with_sign_of(t.hi);
    t = {t.hi * sign, t.lo * sign};
    // t.hi·256 is exact, and so is rounding it to an integer by adding and
    // subtracting 1.5·2^52 (where doubles are spaced by 1). Adding ½ and
    // truncating would not do: just below ½ the sum rounds up to 1, and then
    // t.hi − 1/256 is no longer exact.
    constexpr double kRoundingShift = 6755399441055744.0;  // 1.5·2^52
    const T nearest = (t.hi * kSinCosStepsPerUnit + kRoundingShift) - kRoundingShift;
    // t.hi − i/256 is exact (Sterbenz) and a multiple of ulp(t.hi), so it is
    // either 0 or at least as large as t.lo.
    const DDT<T> r = fast_two_sum(t.hi - nearest * (1.0 / kSinCosStepsPerUnit), t.lo);
    return {r, nearest, sign};
}

// The table's sine and cosine at point i/256 (row 4i: sin hi, sin lo, cos hi,
// cos lo), for one point and for the lanes of a block.
KELVOR_FAITHFUL_INLINE SinCos table_sincos(double point) noexcept {
    const double* entry = FaithfulSinCos + 4 * static_cast<int>(point);
    return {{entry[0], entry[1]}, {entry[2], entry[3]}};
}

template <int W>
KELVOR_FAITHFUL_INLINE SinCosT<Lanes<W>> table_sincos(Lanes<W> point) noexcept {
    return {{gather(FaithfulSinCos, point, 0), gather(FaithfulSinCos, point, 1)},
            {gather(FaithfulSinCos, point, 2), gather(FaithfulSinCos, point, 3)}};
}

// sin t and cos t from the reduced argument and the table point's S = sin a, C = cos a.
template <typename T>
KELVOR_FAITHFUL_INLINE SinCosT<T> sincos_reduced(const ReducedT<T>& red,
                                                 const SinCosT<T>& at_point) noexcept {
    const DDT<T> S = at_point.sin, C = at_point.cos;
    const DDT<T> r = red.r;
    const T r2 = r.hi * r.hi;
    // sin r − r and cos r − 1 to double accuracy; the second also takes the
    // first-order effect of r.lo.
    const T sin_tail =
        r.hi * r2 *
        (-0.16666666666666666 + r2 * (0.008333333333333333 + r2 * -0.0001984126984126984));
    const T cos_tail =
        r2 * (-0.5 + r2 * (0.041666666666666664 + r2 * -0.001388888888888889)) - r.hi * r.lo;
    // Each sum is led by its larger term: |C·r| ≤ |r| ≤ 2^-9 < sin(1/256) ≤ S
    // unless S = 0 (the point 0), |S·r| ≤ 2^-9 < cos(1 + 2^-9) ≤ C, and the
    // brackets are smaller still.
    const DDT<T> s = add_dominant(add_dominant(S, mul(C, r)), S.hi * cos_tail + C.hi * sin_tail);
    const DDT<T> c =
        add_dominant(add_dominant(C, neg(mul(S, r))), C.hi * cos_tail - S.hi * sin_tail);
    return {{s.hi * red.sign, s.lo * red.sign}, c};
}

template <typename T>
KELVOR_FAITHFUL_INLINE SinCosT<T> sincos(DDT<T> t) noexcept {
    const ReducedT<T> red = reduce(t);
    return sincos_reduced(red, table_sincos(red.point));
}

// --- the same to 2^-92, for the second phase of a value in doubt --------------------
//
// The brackets above are formed in double, which costs up to 2^-70 of the
// result. Here sin r and cos r − 1 are double-doubles: with r2 = r² and
// r4 = r2² (double-doubles) and q = r2.hi,
//   cos r − 1 = −r2/2 + r4/24 + r4.hi·q·(−1/720 + q/40320),
//   sin r     = r − r·r2/6 + r·q²·(1/120 − q/5040 + q²/362880),
// the first two terms of each exact or double-double products, the rest in
// double: those stay below 2^-42 of the result (|r| ≤ 2^-9), and the terms
// dropped below 2^-108, so their four roundings cost under 2^-93; then
//   sin t = S + (S·(cos r − 1) + C·sin r),  cos t = C + (C·(cos r − 1) − S·sin r),
// each a double-double product and sum. The bracket's two terms cannot cancel:
// |C·sin r| ≥ 0.54·|r|(1 − 2^-18) exceeds |S·(cos r − 1)| ≤ r²/2, and
// |S·sin r| ≥ sin(1/256)·|r|·(1 − 2^-18) exceeds |C·(cos r − 1)| ≤ r²/2 ≤ 2^-10·|r|
// unless S = 0, where the bracket is C·(cos r − 1) alone. About ten double-double
// operations of 2^-104 each besides: relative error below 2^-92 (measured against a
// quad-precision reference over the whole range in the tests).
constexpr DD kSixthDD{0.16666666666666666, 9.25185853854297e-18};            // 1/6
constexpr DD kTwentyFourthDD{0.041666666666666664, 2.3129646346357427e-18};  // 1/24

KELVOR_FAITHFUL_INLINE SinCos sincos_accurate(DD t) noexcept {
    const Reduced red = reduce(t);
    const SinCos at_point = table_sincos(red.point);
    const DD S = at_point.sin, C = at_point.cos;
    const DD r = red.r;
    const DD r2 = mul(r, r);
    const double q = r2.hi;
    const DD r4 = mul(r2, r2);
    const DD cos_minus_one =
        add_dominant(DD{-0.5 * r2.hi, -0.5 * r2.lo},
                     add_dominant(mul(r4, kTwentyFourthDD),
                                  r4.hi * q * (-0.001388888888888889 + q * 2.48015873015873e-05)));
    const DD sin_r = add_dominant(
        r, add_dominant(neg(mul(mul(r, r2), kSixthDD)),
                        r.hi * q * q *
                            (0.008333333333333333 +
                             q * (-0.0001984126984126984 + q * 2.7557319223985893e-06))));
    const DD s = add_dominant(S, add(mul(S, cos_minus_one), mul(C, sin_r)));
    const DD c = add_dominant(C, add(mul(C, cos_minus_one), neg(mul(S, sin_r))));
    return {{s.hi * red.sign, s.lo * red.sign}, c};
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_SINCOS_HPP
