// Internal interface between the whole-rule loop (kelvor.cpp) and the pair
// kernels built for several instruction sets (kelvor_simd_*.cpp), plus the
// hooks that let the tests drive every path. Not installed, not public.
#ifndef KELVOR_DISPATCH_HPP
#define KELVOR_DISPATCH_HPP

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

// Consecutive half-rule indices m ∈ [m_begin, m_end), all ≥ 22 (so both Bessel
// quantities come from their series), numbered from x = +1 like GLPair.
// Index m owns output position n − m (x = cos θ; stored when `right`) and,
// below the centre, position m − 1 (x = cos(π − θ); stored when `left`).
struct SeriesRun {
    unsigned long m_begin;
    unsigned long m_end;
    bool left;
    bool right;
};

using SeriesKernel = void (*)(const RuleTarget&, const SeriesRun&) noexcept;

// The same kernel instantiated for lanes of 1 (scalar), 2 (SSE2), 4 (AVX2) and
// 8 (AVX-512) doubles; the wider ones may run only where the CPU has them.
void series_pairs_scalar(const RuleTarget&, const SeriesRun&) noexcept;
void series_pairs_sse2(const RuleTarget&, const SeriesRun&) noexcept;
void series_pairs_avx2(const RuleTarget&, const SeriesRun&) noexcept;
void series_pairs_avx512(const RuleTarget&, const SeriesRun&) noexcept;

// Testing hooks (process-wide; not for concurrent use with rule generation).
//
// Run every later rule with lanes of `width` doubles (1, 2, 4 or 8), or with
// the CPU's best again for width 0. Returns false, changing nothing, for a
// width this CPU cannot run or that does not exist.
bool force_lane_width(int width) noexcept;
// The lane width that the next rule will use.
int active_lane_width() noexcept;
// Rules with fewer half-rule pairs than `pairs` (roots_legendre) or of lower
// order than `brute_order` (roots_legendre_brute) run on the calling thread
// alone; larger ones hand out `chunk` consecutive pairs at a time. 0 restores
// each measured default. Lets the tests split even small rules across threads.
void set_parallel_thresholds(unsigned long pairs, int brute_order, unsigned long chunk = 0) noexcept;

}  // namespace detail
}  // namespace kelvor

#endif  // KELVOR_DISPATCH_HPP
