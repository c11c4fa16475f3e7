// The whole-rule kernel in 4-lane AVX2 registers. Compiled with -mavx2 (see
// CMakeLists.txt) and called only where the CPU reports AVX2.
#include "families/legendre/series_kernel.hpp"

void kelvor::detail::series_pairs_avx2(const RuleTarget& t, const engine::IndexRun& run) noexcept {
    // Eight registers per block (32 indices): measured fastest among 1, 2, 4, 6, 8 and 12.
    series_pairs<simd::Lanes<32>>(t, run);
}
