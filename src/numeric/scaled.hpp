// Double-doubles with a separate binary exponent, for values far outside the
// double range (the weights of large Gauss–Hermite and Gauss–Laguerre rules):
// normalization, rounding once to the nearest double through the subnormal
// range, the rounding test, and ln and exp in double-double.
//
// Include after defining KELVOR_FAITHFUL_FMA (see numeric/double_double.hpp).
// Internal linkage: each translation unit has its own copy.
#ifndef KELVOR_FAMILIES_SCALED_HPP
#define KELVOR_FAMILIES_SCALED_HPP

#include <cmath>

#include "numeric/double_double.hpp"

namespace kelvor::numeric {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::div;
using faithful_detail::fast_two_sum;
using faithful_detail::mul;
using faithful_detail::recip;

#include "numeric/constants.inc"

// A double-double scaled by a power of two: value = m · 2^exponent.
struct Scaled {
    DD m;
    long exponent;
};

inline DD scale(DD a, double factor) noexcept { return {a.hi * factor, a.lo * factor}; }

// m·2^e with m.hi in [1, 2).
inline Scaled normalized(Scaled v) noexcept {
    int shift = 0;
    std::frexp(v.m.hi, &shift);  // v.m.hi = f·2^shift, f in [½, 1)
    const double factor = std::ldexp(1.0, 1 - shift);
    return {scale(v.m, factor), v.exponent + shift - 1};
}

// --- rounding ---------------------------------------------------------------------------

// The double nearest to m·2^exponent (m.hi in [1, 2), positive, hi + lo a
// normalized double-double), ties to even, through the subnormal range: 0 only
// below half the smallest subnormal, infinity beyond the largest double.
inline double round_scaled(Scaled v) noexcept {
    if (v.exponent > 1023) {
        return HUGE_VAL;
    }
    if (v.exponent >= -1022) {
        return std::ldexp(v.m.hi, static_cast<int>(v.exponent));  // exact: hi is m's nearest double
    }
    const long shift = v.exponent + 1074;  // the value in units of 2^−1074 is m·2^shift
    if (shift < -1) {
        return 0.0;  // below 2^−1075·(2·2^−1) ... m·2^shift < ½ unit
    }
    const double f = std::ldexp(1.0, static_cast<int>(shift));
    const DD units{v.m.hi * f, v.m.lo * f};  // exact: shift ≥ −1 keeps lo normal
    double nearest = std::nearbyint(units.hi);
    const double offset = units.hi - nearest;  // exact, |offset| ≤ ½
    // hi alone is a tie only when lo decides; otherwise |offset| < ½ − ulp/2
    // and lo (below half an ulp of hi) cannot move the value across a midpoint.
    if (offset == 0.5 && units.lo > 0.0) {
        nearest += 1.0;
    } else if (offset == -0.5 && units.lo < 0.0) {
        nearest -= 1.0;
    }
    return std::ldexp(nearest, -1074);
}

// The double nearest to a normalized double-double: its high part.
inline double nearest(DD v) noexcept { return v.hi + v.lo; }

// Whether m(1 ± rel) round to different doubles at this exponent.
inline bool scaled_in_doubt(Scaled v, double rel) noexcept {
    const double e = v.m.hi * rel;
    const Scaled below{fast_two_sum(v.m.hi, v.m.lo - e), v.exponent};
    const Scaled above{fast_two_sum(v.m.hi, v.m.lo + e), v.exponent};
    return round_scaled(normalized(below)) != round_scaled(normalized(above));
}

// The same for a double-double in the normal range (or zero) and an absolute bound.
inline bool in_doubt(DD v, double bound) noexcept {
    return v.hi + (v.lo - bound) != v.hi + (v.lo + bound);
}

// --- logarithm and exponential in double-double --------------------------------------

// ln(m·2^e): m brought into [0.75, 1.5) and ln m = 2 atanh s, s = (m − 1)/(m + 1),
// |s| < 0.2, summed to s^47 (the next term is below 2^−106 of the sum).
inline DD log_scaled(Scaled v) noexcept {
    Scaled n = normalized(v);
    if (n.m.hi >= 1.5) {
        n = {scale(n.m, 0.5), n.exponent + 1};
    }
    const DD numerator = add(DD{n.m.hi - 1.0, 0.0}, n.m.lo);  // m.hi − 1 is exact (Sterbenz)
    const DD s = mul(numerator, recip(add(n.m, 1.0)));
    const DD s2 = mul(s, s);
    DD sum{0.0, 0.0};
    for (int i = 23; i >= 0; --i) {
        sum = add(mul(sum, s2), div(DD{1.0, 0.0}, 2.0 * i + 1.0));
    }
    const DD log_m = mul(mul(sum, s), 2.0);
    return add(log_m, mul(kLn2, static_cast<double>(n.exponent)));
}

// e^t = m·2^e for a double-double t (|t| < 2^20): t = k ln 2 + r, |r| ≤ ½ ln 2;
// e^r = (e^{r/256})^256 with the Taylor series of e^{r/256} to its 10th power
// (remainder below 2^−120), squared eight times (relative error doubling each
// time, to about 2^−97).
inline Scaled exp_scaled(DD t) noexcept {
    const double k = std::nearbyint(t.hi / kLn2.hi);
    const DD r = add(t, mul(kLn2, -k));
    const DD small = scale(r, 1.0 / 256.0);
    DD sum{1.0, 0.0};
    for (int i = 10; i >= 1; --i) {
        sum = add(mul(div(sum, static_cast<double>(i)), small), 1.0);
    }
    for (int i = 0; i < 8; ++i) {
        sum = mul(sum, sum);
    }
    return normalized({sum, static_cast<long>(k)});
}

}  // namespace
}  // namespace kelvor::numeric

#endif  // KELVOR_FAMILIES_SCALED_HPP
