// The whole-rule kernel in 2-lane SSE2 registers, part of every x86-64.
#include "families/legendre/series_kernel.hpp"

void kelvor::detail::series_pairs_sse2(const RuleTarget& t, const engine::IndexRun& run) noexcept {
    // Eight registers per block (16 indices): measured fastest among 1, 2, 4, 6, 8 and 12.
    series_pairs<simd::Lanes<16>>(t, run);
}
