// The whole-rule kernel in 8-lane AVX-512 registers. Compiled with -mavx512f
// (see CMakeLists.txt) and called only where the CPU reports AVX-512F.
#include "families/legendre/series_kernel.hpp"

void kelvor::detail::series_pairs_avx512(const RuleTarget& t,
                                         const engine::IndexRun& run) noexcept {
    // Eight registers per block (64 indices): measured fastest among 1, 2, 4, 6, 8 and 12.
    series_pairs<simd::Lanes<64>>(t, run);
}
