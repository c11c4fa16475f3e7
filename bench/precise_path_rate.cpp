// How often the faithful Gauss–Legendre evaluator takes its precise path: the
// nodes whose rounding test left a value in doubt, over every node of the
// orders given (whole rules), or over the first `count` nodes of one order
// (its lower half, in slices, on every thread), from the precise path's
// counters (families/legendre/faithful/precise.hpp).
//
//   cmake -S . -B build/bench -DKELVOR_BUILD_FAITHFUL_BENCH=ON
//   cmake --build build/bench --target kelvor_precise_path_rate -j 2
//   build/bench/kelvor_precise_path_rate orders 101 4096
//   build/bench/kelvor_precise_path_rate order 2000000001 1000000000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "families/legendre/faithful/precise.hpp"
#include "kelvor/faithful.hpp"

namespace {

using kelvor::faithful_detail::precise_stats;
using kelvor::faithful_detail::PreciseStats;

void report(const char* what, unsigned long long nodes, const PreciseStats& a,
            const PreciseStats& b, double seconds) {
    const unsigned long long runs = b.nodes - a.nodes;
    std::printf(
        "%s: %llu nodes, %llu in doubt (%.3g per node; %llu values decided, %llu "
        "undecided), %.1f s\n",
        what, nodes, runs, static_cast<double>(runs) / static_cast<double>(nodes),
        b.decided - a.decided, b.undecided - a.undecided, seconds);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "orders") == 0) {
        const unsigned long first = std::strtoul(argv[2], nullptr, 10);
        const unsigned long last = std::strtoul(argv[3], nullptr, 10);
        const PreciseStats a = precise_stats();
        const auto start = std::chrono::steady_clock::now();
        unsigned long long nodes = 0;
        std::vector<double> x(last), w(last);
        for (unsigned long n = first; n <= last; ++n) {
            kelvor::roots_legendre_faithful_slice(n, 0, n, x.data(), w.data());
            nodes += (n + 1) / 2;  // each node index once, for both mirror positions
        }
        report("orders", nodes, a, precise_stats(), seconds_since(start));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "order") == 0) {
        const unsigned long n = std::strtoul(argv[2], nullptr, 10);
        const unsigned long count = std::strtoul(argv[3], nullptr, 10);
        constexpr unsigned long kSlice = 1UL << 22;
        std::vector<double> x(kSlice), w(kSlice);
        const PreciseStats a = precise_stats();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned long begin = 0; begin < count && begin < n / 2; begin += kSlice) {
            const unsigned long stop = begin + kSlice < count ? begin + kSlice : count;
            kelvor::roots_legendre_faithful_slice(n, begin, stop, x.data(), w.data());
        }
        report("order", count, a, precise_stats(), seconds_since(start));
        return 0;
    }
    std::fprintf(stderr, "usage: %s orders FIRST LAST | order N COUNT\n", argv[0]);
    return 2;
}
