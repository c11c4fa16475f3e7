// The whole-rule kernel in 2-lane NEON registers, part of every aarch64 CPU.
#include "families/legendre/series_kernel.hpp"

void kelvor::detail::series_pairs_neon(const RuleTarget& t, const engine::IndexRun& run) noexcept {
    // Eight registers per block (16 indices), as the two-lane SSE2 build on x86-64.
    series_pairs<simd::Lanes<16>>(t, run);
}
