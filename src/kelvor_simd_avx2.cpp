// The whole-rule kernel in 4-lane AVX2 registers. Compiled with -mavx2 (see
// CMakeLists.txt) and called only where the CPU reports AVX2.
#include "series_kernel.hpp"

void kelvor::detail::series_pairs_avx2(const RuleTarget& t, const SeriesRun& run) noexcept {
    series_pairs<Avx2Lanes>(t, run);
}
