// Cost of the faithful whole rule against the fast whole rule, interleaved so
// that both see the same machine load: for each order and thread count, R
// rounds of (fast, faithful with the active kernel, faithful with Dekker's
// products), each into preallocated buffers; prints the medians and the median
// of the per-round ratios as a markdown table.
//
//   kelvor_faithful_bench [rounds=15] [orders=100000,1000000,10000000]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "families/legendre/faithful/detail.hpp"
#include "kelvor/faithful.hpp"
#include "kelvor/kelvor.hpp"
#include "simd/cpu.hpp"

namespace {

template <typename F>
double seconds(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<unsigned long> orders{100000UL, 1000000UL, 10000000UL};
    if (argc > 2) {
        orders.clear();
        std::stringstream list(argv[2]);
        for (std::string item; std::getline(list, item, ',');) orders.push_back(std::stoul(item));
    }
    namespace detail = kelvor::faithful_detail;
    std::printf("kernel: %s\n\n", !kelvor::simd::runs_fused_multiply_add() ? "dekker"
                                  : kelvor::simd::runs_avx512()            ? "avx512"
                                                                           : "fma");
    std::printf(
        "| order | threads | fast (ms) | faithful (ms) | ratio "
        "| faithful, Dekker products (ms) | ratio |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    const int max_threads = omp_get_max_threads();
    for (const unsigned long n : orders) {
        std::vector<double> x(n), w(n);
        for (int threads = 1; threads <= max_threads; threads *= 2) {
            omp_set_num_threads(threads);
            std::vector<double> fast, faithful, dekker, r_faithful, r_dekker;
            for (int r = 0; r < rounds; ++r) {
                double* xp = x.data();
                double* wp = w.data();
                const double tf = seconds([&] { kelvor::roots_legendre_slice(n, 0, n, xp, wp); });
                const double ta =
                    seconds([&] { kelvor::roots_legendre_faithful_slice(n, 0, n, xp, wp); });
                const double td = seconds([&] {
                    detail::dekker_kernel().rule_slice(n, 0, n, xp, wp, kelvor::engine::Options{});
                });
                fast.push_back(tf);
                faithful.push_back(ta);
                dekker.push_back(td);
                r_faithful.push_back(ta / tf);
                r_dekker.push_back(td / tf);
            }
            std::printf("| %lu | %d | %.2f | %.2f | %.2f | %.2f | %.2f |\n", n, threads,
                        1e3 * median(fast), 1e3 * median(faithful), median(r_faithful),
                        1e3 * median(dekker), median(r_dekker));
            std::fflush(stdout);
        }
    }
    omp_set_num_threads(max_threads);
    return 0;
}
