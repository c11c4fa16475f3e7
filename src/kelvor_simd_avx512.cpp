// The whole-rule kernel in 8-lane AVX-512 registers. Compiled with -mavx512f
// (see CMakeLists.txt) and called only where the CPU reports AVX-512F.
#include "series_kernel.hpp"

void kelvor::detail::series_pairs_avx512(const RuleTarget& t, const SeriesRun& run) noexcept {
    series_pairs<Avx512Lanes>(t, run);
}
