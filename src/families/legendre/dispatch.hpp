// Internal interface between the fast formula's evaluator (legendre.cpp) and
// its block kernels built for several instruction sets (simd_*.cpp). Not
// installed, not public.
#ifndef KELVOR_FAMILIES_LEGENDRE_DISPATCH_HPP
#define KELVOR_FAMILIES_LEGENDRE_DISPATCH_HPP

#include "engine/rule_engine.hpp"

namespace kelvor {
namespace detail {

// Where the pairs of a rule go: output position p (0-based, ascending x) is
// element p − start of x and of w. v, v2 and two_v are the order's 1/(N + ½),
// v·v and v + v.
struct RuleTarget {
    unsigned long n;
    unsigned long start;
    double* x;
    double* w;
    double v;
    double v2;
    double two_v;
};

// A kernel takes runs of indices m ≥ 22 only (both Bessel quantities from
// their series); see engine::IndexRun for the positions each index owns.
using SeriesKernel = void (*)(const RuleTarget&, const engine::IndexRun&) noexcept;

// The same kernel instantiated for lanes of 1 (scalar) and, on x86-64, 2 (SSE2),
// 4 (AVX2) and 8 (AVX-512) doubles, the wider ones run only where the CPU has
// them; on aarch64, 2 (NEON). Each build exists only on its architecture.
void series_pairs_scalar(const RuleTarget&, const engine::IndexRun&) noexcept;
#if defined(__x86_64__)
void series_pairs_sse2(const RuleTarget&, const engine::IndexRun&) noexcept;
void series_pairs_avx2(const RuleTarget&, const engine::IndexRun&) noexcept;
void series_pairs_avx512(const RuleTarget&, const engine::IndexRun&) noexcept;
#elif defined(__aarch64__)
void series_pairs_neon(const RuleTarget&, const engine::IndexRun&) noexcept;
#endif

}  // namespace detail
}  // namespace kelvor

#endif  // KELVOR_FAMILIES_LEGENDRE_DISPATCH_HPP
