// The whole-rule kernel in 2-lane SSE2 registers, part of every x86-64.
#include "series_kernel.hpp"

void kelvor::detail::series_pairs_sse2(const RuleTarget& t, const SeriesRun& run) noexcept {
    series_pairs<Sse2Lanes>(t, run);
}
