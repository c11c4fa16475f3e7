// Google Benchmark: GLPair per call on each of its paths, and the whole-rule
// loop against the sin+cos floor per node in preallocated buffers (no
// allocation), on the calling thread and on the default thread count.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "floor_kernel.hpp"
#include "kelvor/kelvor.hpp"

namespace {

// (n, k): a tabulated order, the asymptotic evaluator with tabulated Bessel
// values (k ≤ 20), and with both series (k ≥ 22), also for an upper-half node.
void BM_GLPair(benchmark::State& state) {
    const unsigned long n = static_cast<unsigned long>(state.range(0));
    const unsigned long k = static_cast<unsigned long>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(k);
        kelvor::QuadPair p = kelvor::GLPair(n, k);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_GLPair)
    ->Args({50, 7})
    ->Args({1000000, 10})
    ->Args({1000000, 12345})
    ->Args({1000000, 987655});

void BM_RuleSlice(benchmark::State& state) {
    const unsigned long n = static_cast<unsigned long>(state.range(0));
    omp_set_num_threads(static_cast<int>(state.range(1)));
    std::vector<double> x(n), w(n);
    for (auto _ : state) {
        kelvor::roots_legendre_slice(n, 0, n, x.data(), w.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(BM_RuleSlice)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state) {
    const unsigned long n = static_cast<unsigned long>(state.range(0));
    omp_set_num_threads(static_cast<int>(state.range(1)));
    std::vector<double> x(n), w(n);
    for (auto _ : state) {
        kelvor_bench::floor_kernel(n, x.data(), w.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(BM_Floor)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
