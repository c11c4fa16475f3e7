// The whole-rule kernel for half-rule indices ≥ 22, over a lane type D
// (`double` or simd/lanes.hpp's Lanes<W>): each block of consecutive indices goes through the
// formula of pair_formula.hpp in D's lanes, with libm's scalar `sin` and `cos` called lane by lane
// in between. Every lane performs the operations of GLPairS for its index in the same order, so
// every stored bit equals the single-pair evaluation. Each pair is evaluated once and stored in
// both of its output slots (the two mirrored nodes share the weight and differ in the cosine).
#ifndef KELVOR_FAMILIES_LEGENDRE_SERIES_KERNEL_HPP
#define KELVOR_FAMILIES_LEGENDRE_SERIES_KERNEL_HPP

#include <math.h>

#include "families/legendre/dispatch.hpp"
#include "families/legendre/pair_formula.hpp"
#include "simd/lanes.hpp"

namespace kelvor {
namespace {

// Flattened: every helper of the formula is inlined into the loop, so wide lane
// values stay in registers instead of passing through memory between calls.
template <typename D>
[[gnu::flatten]] inline void series_pairs(const detail::RuleTarget& t,
                                          const engine::IndexRun& run) noexcept {
    constexpr int W = simd::kWidth<D>;
    const OrderScale o{t.v, t.v2, t.two_v};
    // Staging between the lanes and the scalar libm calls.
    alignas(64) double index_of[W];
    alignas(64) double alpha_of[W];
    alignas(64) double sine_of[W];
    alignas(64) double theta_of[W];
    alignas(64) double mirror_of[W];
    alignas(64) double weight_of[W];
    for (unsigned long m0 = run.m_begin; m0 < run.m_end; m0 += W) {
        const unsigned long remaining = run.m_end - m0;
        const int count =
            remaining < static_cast<unsigned long>(W) ? static_cast<int>(remaining) : W;
        // The index as GLPairS converts it (nearest double of the unsigned value).
        for (int i = 0; i < W; ++i) index_of[i] = nearest_double(m0 + i);
        const D h = simd::load<D>(index_of) - D(0.25);
        const BesselAtZero<D> b = bessel_series(h);
        const D alpha = bessel_argument(o, b.j);
        simd::store(alpha, alpha_of);
        for (int i = 0; i < count; ++i) sine_of[i] = sin(alpha_of[i]);
        // Lanes past the end of the run are computed but never stored.
        for (int i = count; i < W; ++i) sine_of[i] = 1.0;
        const AngleWeight<D> aw = pair_from_sine(o, b, alpha, simd::load<D>(sine_of));
        simd::store(aw.theta, theta_of);
        simd::store(D(kPi) - aw.theta, mirror_of);  // π − θ: one subtraction
        simd::store(aw.weight, weight_of);
        if (run.right) {
            double* x = t.x + (t.n - m0 - t.start);
            double* w = t.w + (t.n - m0 - t.start);
            for (int i = 0; i < count; ++i) {
                x[-i] = cos(theta_of[i]);
                w[-i] = weight_of[i];
            }
        }
        if (run.left) {
            double* x = t.x + (m0 - 1 - t.start);
            double* w = t.w + (m0 - 1 - t.start);
            for (int i = 0; i < count; ++i) {
                x[i] = cos(mirror_of[i]);
                w[i] = weight_of[i];
            }
        }
    }
}

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_FAMILIES_LEGENDRE_SERIES_KERNEL_HPP
