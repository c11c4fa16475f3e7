// ln Γ(z) in double-double for a double-double z > 0 (z ≤ 2^20), for the
// weight functions' integrals μ_0 = Γ(α + 1).
//
// Stirling's series from z + m ≥ 40, m the least such shift:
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

#include "faithful/double_double.hpp"
#include "families/scaled.hpp"

namespace kelvor::scaled_detail {
namespace {

inline DD log_gamma(DD z) noexcept {
    // Γ(1) = Γ(2) = 1 exactly: the one-node rules of α = 0 and 1 have w = 1,
    // and ln w = 0 rather than a residue of the series.
    if (z.lo == 0.0 && (z.hi == 1.0 || z.hi == 2.0)) {
        return {0.0, 0.0};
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
}  // namespace kelvor::scaled_detail

#endif  // KELVOR_FAMILIES_LOG_GAMMA_HPP
