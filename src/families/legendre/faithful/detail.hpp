// Internals of the faithful evaluator shared by its translation units and its
// tests: the three builds of the double-double kernel (fused multiply–add in
// AVX-512 or AVX2 registers, and Dekker's splitting for CPUs without it) and the
// run-time choice among them.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_DETAIL_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_DETAIL_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::faithful_detail {

// Node k ≤ (n + 1)/2 of an order above 100, each value rounded once from its
// double-double: θ, π − θ (the angle of the mirror node), x = cos θ and w.
struct LowerNode {
    double theta;
    double theta_mirror;
    double x;
    double weight;
};

// A double-double argument or result: hi + lo, |lo| ≤ ulp(hi)/2.
struct DoubleDouble {
    double hi;
    double lo;
};

struct Kernel {
    // Requires 100 < n and 1 ≤ k ≤ (n + 1)/2.
    LowerNode (*lower_node)(unsigned long n, unsigned long k) noexcept;
    // Positions [start, stop) of the ascending rule, through the whole-rule
    // driver; requires 100 < n < 2^60, start ≤ stop ≤ n.
    engine::Status (*rule_slice)(unsigned long n, unsigned long start, unsigned long stop,
                                 double* x, double* w, const engine::Options& options) noexcept;
    // The evaluator of order n (100 < n < 2^60) built in `slot`, for the driver.
    const engine::Evaluator& (*evaluator)(unsigned long n, engine::EvaluatorSlot& slot) noexcept;
    // sin t and cos t for |t| < 1 + 2^-9.
    void (*sincos)(DoubleDouble t, DoubleDouble* sin_t, DoubleDouble* cos_t) noexcept;
    // θ, π − θ, x and w of node k of the expansion as double-doubles, before
    // the rounding test and the rounding (for the check of the error bound);
    // requires 100 < n, 1 ≤ k ≤ (n + 1)/2, k not the centre of an odd order.
    void (*expansion_values)(unsigned long n, unsigned long k, DoubleDouble out[4]) noexcept;
    // The same from the second phase, with the accurate sine and cosine below.
    void (*second_phase_values)(unsigned long n, unsigned long k, DoubleDouble out[4]) noexcept;
    // sin t and cos t for |t| < 1 + 2^-9, the second phase's.
    void (*sincos_accurate)(DoubleDouble t, DoubleDouble* sin_t, DoubleDouble* cos_t) noexcept;
};

// Builds of one kernel, with the same bits. Exact products by fused
// multiply–add, in AVX2 registers on x86-64 or NEON registers on aarch64: only
// for CPUs where simd::runs_fused_multiply_add().
const Kernel& fma_kernel() noexcept;
#if defined(__x86_64__)
// The same in AVX-512 registers: only where simd::runs_avx512() too.
const Kernel& avx512_kernel() noexcept;
#endif
// Exact products by Dekker's splitting: any CPU.
const Kernel& dekker_kernel() noexcept;
// The fastest build this CPU runs.
const Kernel& active_kernel() noexcept;

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_DETAIL_HPP
