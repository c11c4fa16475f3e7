// Sine and cosine of a double-double argument, |t| < 1 + 2^-9, from a table
// of sin and cos at the multiples of 1/256 (faithful/tables.inc).
#ifndef KELVOR_FAITHFUL_SINCOS_HPP
#define KELVOR_FAITHFUL_SINCOS_HPP

#include <cmath>

#include "faithful/double_double.hpp"
#include "faithful/tables.hpp"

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

struct SinCos {
    DD sin;
    DD cos;
};

constexpr int kSinCosStepsPerUnit = 256;

// The reduced argument: |t| = row/4 · 1/256 + r, and the sign of t.
struct Reduced {
    DD r;
    int row;      // index of the table point's sin hi, sin lo, cos hi, cos lo
    double sign;  // ±1
};

KELVOR_FAITHFUL_INLINE Reduced reduce(DD t) noexcept {
    // sin is odd and cos even: work with |t| (scaling by ±1 is exact, and
    // branch-free so that blocks of nodes vectorise).
    const double sign = std::copysign(1.0, t.hi);
    t = {t.hi * sign, t.lo * sign};
    // t.hi·256 is exact, and so is rounding it to an integer by adding and
    // subtracting 1.5·2^52 (where doubles are spaced by 1). Adding ½ and
    // truncating would not do: just below ½ the sum rounds up to 1, and then
    // t.hi − 1/256 is no longer exact.
    constexpr double kRoundingShift = 6755399441055744.0;  // 1.5·2^52
    const double nearest = (t.hi * kSinCosStepsPerUnit + kRoundingShift) - kRoundingShift;
    // t.hi − i/256 is exact (Sterbenz) and a multiple of ulp(t.hi), so it is
    // either 0 or at least as large as t.lo.
    const DD r = fast_two_sum(t.hi - nearest * (1.0 / kSinCosStepsPerUnit), t.lo);
    return {r, 4 * static_cast<int>(nearest), sign};
}

// The table rows of a block of reduced arguments, loaded in a pass of their
// own: sin and cos at each row's point, hi and lo, into four lane arrays.
template <int Block>
KELVOR_FAITHFUL_INLINE void load_sincos_rows(const int (&row)[Block], double (&s_hi)[Block],
                                             double (&s_lo)[Block], double (&c_hi)[Block],
                                             double (&c_lo)[Block]) noexcept {
    for (int l = 0; l < Block; ++l) {
        const double* entry = FaithfulSinCos + row[l];
        s_hi[l] = entry[0];
        s_lo[l] = entry[1];
        c_hi[l] = entry[2];
        c_lo[l] = entry[3];
    }
}

// sin t and cos t from the reduced argument and the table point's S = sin a, C = cos a.
KELVOR_FAITHFUL_INLINE SinCos sincos_reduced(const Reduced& red, DD S, DD C) noexcept {
    const DD r = red.r;
    const double r2 = r.hi * r.hi;
    // sin r − r and cos r − 1 to double accuracy; the second also takes the
    // first-order effect of r.lo.
    const double sin_tail =
        r.hi * r2 *
        (-0.16666666666666666 + r2 * (0.008333333333333333 + r2 * -0.0001984126984126984));
    const double cos_tail =
        r2 * (-0.5 + r2 * (0.041666666666666664 + r2 * -0.001388888888888889)) - r.hi * r.lo;
    const DD s = add(add(S, mul(C, r)), S.hi * cos_tail + C.hi * sin_tail);
    const DD c = add(add(C, neg(mul(S, r))), C.hi * cos_tail - S.hi * sin_tail);
    return {{s.hi * red.sign, s.lo * red.sign}, c};
}

KELVOR_FAITHFUL_INLINE SinCos sincos(DD t) noexcept {
    const Reduced red = reduce(t);
    const double* entry = FaithfulSinCos + red.row;
    return sincos_reduced(red, DD{entry[0], entry[1]}, DD{entry[2], entry[3]});
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAITHFUL_SINCOS_HPP
