// Internals of the Gauss–Lobatto and Gauss–Radau rules shared by their
// translation units and tests: the rules, and the three builds of the
// double-double kernel (fused multiply–add in AVX-512 or AVX2 registers, and
// Dekker's splitting, chosen at run time like the faithful Gauss–Legendre
// kernel's).
#ifndef KELVOR_FAMILIES_ENDPOINT_DETAIL_HPP
#define KELVOR_FAMILIES_ENDPOINT_DETAIL_HPP

#include "engine/rule_engine.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "kelvor/faithful.hpp"

namespace kelvor::endpoint_detail {

enum class Rule { lobatto, radau_left, radau_right };

struct Kernel {
    // Node k of the rule of order n; requires 1 ≤ k ≤ n (and n ≥ 2 for Lobatto).
    FaithfulPair (*pair)(Rule rule, unsigned long n, unsigned long k) noexcept;
    // Positions [start, stop) of the ascending rule through the whole-rule driver;
    // requires n < 2^60, start ≤ stop ≤ n (and n ≥ 2 for Lobatto).
    engine::Status (*slice)(Rule rule, unsigned long n, unsigned long start, unsigned long stop,
                            double* x, double* w, const engine::Options& options) noexcept;
    // The evaluator of the rule of order n built in `slot`, for the driver;
    // requires n < 2^60 (and n ≥ 2 for Lobatto).
    const engine::Evaluator& (*evaluator)(Rule rule, unsigned long n,
                                          engine::EvaluatorSlot& slot) noexcept;
    // θ, π − θ, x and w of interior node k (counted from x = +1; for Lobatto
    // k ≤ (n + 1)/2) of the Lobatto or left Radau rule of an order above the
    // tabulated ones, as double-doubles before the rounding test and the
    // rounding: for the check of the error bound.
    void (*expansion_values)(Rule rule, unsigned long n, unsigned long k,
                             faithful_detail::DoubleDouble out[4]) noexcept;
    // The same from the second phase, with the accurate sine and cosine.
    void (*second_phase_values)(Rule rule, unsigned long n, unsigned long k,
                                faithful_detail::DoubleDouble out[4]) noexcept;
};

// Exact products by fused multiply–add: only where simd::runs_fused_multiply_add().
const Kernel& fma_kernel() noexcept;
#if defined(__x86_64__)
// The same in AVX-512 registers: only where simd::runs_avx512() too.
const Kernel& avx512_kernel() noexcept;
#endif
// Exact products by Dekker's splitting: any CPU.
const Kernel& dekker_kernel() noexcept;
// The fastest build this CPU runs: the same bits as the others.
const Kernel& active_kernel() noexcept;

}  // namespace kelvor::endpoint_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_DETAIL_HPP
