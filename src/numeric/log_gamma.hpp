// ln Γ(z) in double-double for a double-double z > 0 (z ≤ 2^20), for the
// weight functions' integrals μ_0 = Γ(α + 1).
//
// Within 2^−10 of 1 and 2 the Taylor series at 1; elsewhere Stirling's series
// from z + m ≥ 40, m the least such shift:
//     ln Γ(w) = (w − ½) ln w − w + ½ ln 2π + Σ_{k=1}^{12} B_2k / (2k (2k − 1) w^{2k−1}),
//     ln Γ(z) = ln Γ(z + m) − ln (z (z + 1) ⋯ (z + m − 1)).
// The first omitted term is below 2^−120 (constants.inc); the rest is
// double-double arithmetic on values of a few hundred at most for z ≤ 1000,
// so the absolute error is a few units of 2^−96.
//
// Include after defining KELVOR_FAITHFUL_FMA. Internal linkage.
#ifndef KELVOR_FAMILIES_LOG_GAMMA_HPP
#define KELVOR_FAMILIES_LOG_GAMMA_HPP

#include <cmath>

#include "numeric/double_double.hpp"
#include "numeric/scaled.hpp"

namespace kelvor::numeric {
namespace {

// ln Γ(1 + ε) for |ε| ≤ 2^−10 by its Taylor series (constants.inc), with
// the relative accuracy of double-double: ln Γ vanishes at 1 and 2, where
// Stirling's series would leave only an absolute accuracy.
inline DD log_gamma_near_one(DD e) noexcept {
    DD sum{0.0, 0.0};
    for (int k = 10; k >= 0; --k) {
        sum = add(mul(sum, e), kLogGammaTaylor[k]);
    }
    return mul(sum, e);
}

inline DD log_gamma(DD z) noexcept {
    constexpr double kNear = 0x1p-10;
    const DD from_one =
        add(DD{z.hi - 1.0, 0.0}, z.lo);  // z.hi − 1 and z.hi − 2 are exact near 1 and 2
    if (std::fabs(from_one.hi) <= kNear) {
        return log_gamma_near_one(from_one);
    }
    const DD from_two = add(DD{z.hi - 2.0, 0.0}, z.lo);
    if (std::fabs(from_two.hi) <= kNear) {
        // ln Γ(2 + ε) = ln Γ(1 + ε) + ln(1 + ε)
        return add(log_gamma_near_one(from_two), log_scaled({from_one, 0}));
    }
    constexpr double kStirlingFrom = 40.0;
    DD product{1.0, 0.0};
    long exponent = 0;
    DD w = z;
    while (w.hi < kStirlingFrom) {
        product = mul(product, w);
        const Scaled n = normalized({product, exponent});
        product = n.m;
        exponent = n.exponent;
        w = add(w, 1.0);
    }
    const DD inverse = recip(w);
    const DD inverse2 = mul(inverse, inverse);
    DD series{0.0, 0.0};
    for (int k = 11; k >= 0; --k) {
        series = add(mul(series, inverse2), kStirling[k]);
    }
    const DD log_w = log_scaled({w, 0});
    DD result = mul(add(w, -0.5), log_w);
    result = add(result, faithful_detail::neg(w));
    result = add(result, kHalfLog2Pi);
    result = add(result, mul(series, inverse));
    return add(result, faithful_detail::neg(log_scaled({product, exponent})));
}

}  // namespace
}  // namespace kelvor::numeric

#endif  // KELVOR_FAMILIES_LOG_GAMMA_HPP
