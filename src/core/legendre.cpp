// Gauss–Legendre nodes and weights: table lookup (n ≤ 100), asymptotic
// evaluation (n > 100), the parallel whole-rule generator and the Newton
// reference solver.
//
// Every floating-point step below is one IEEE double operation, rounded to
// nearest, in the order written: results are reproducible bit for bit only
// when the build keeps -ffp-contract=off and never enables -ffast-math.
#include "kelvor/kelvor.hpp"

#include <omp.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/dispatch.hpp"
#include "core/rule_storage.hpp"
#include "core/pair_formula.hpp"
#include "core/series_kernel.hpp"

namespace kelvor {
namespace {

// Angles and weights of the nodes with x > 0 for the orders 2 … 100, the
// values P_n(0) / P_n'(0) (`Cl`), and the first zeros of J0 with J1² there.
#include "core/tables.inc"

constexpr double kHalfPi = 1.5707963267948966;
// cos(kHalfPi), correctly rounded: the centre node of an odd tabulated rule.
constexpr double kCosHalfPi = 6.123233995736766e-17;

constexpr unsigned long kMaxTabulatedOrder = 100;
constexpr unsigned long kMaxRuleLength = 1152921504606846975UL;  // 2^60 - 1

// The middle weight of an odd order ≤ 100: 2 / P_n'(0)², the square rounded first.
inline double middle_weight(unsigned long n) noexcept {
    const double c = Cl[n];
    return 2.0 / (c * c);
}

// Table entry of node k (1 ≤ k ≤ ⌊n/2⌋, counted from x = +1) of the order n ≤ 100.
// Entry 0 of every table is the node nearest π/2, entry L − 1 the one nearest 0.
inline QuadPair tabulated_lower(unsigned long n, unsigned long k) noexcept {
    const unsigned long L = n / 2;
    const double* theta = (n % 2 == 0) ? EvenThetaZeros[L - 1] : OddThetaZeros[L - 1];
    const double* weight = (n % 2 == 0) ? EvenWeights[L - 1] : OddWeights[L - 1];
    return QuadPair(theta[L - k], weight[L - k]);
}

// Node k (1 ≤ k ≤ (n + 1)/2, counted from x = +1) of the n-point rule, n > 100,
// from the Bessel-zero asymptotics with v = 1/(n + ½) (pair_formula.hpp):
//   θ = α + v²(α²/sin α)A1 + v⁴(α⁴/sin³α)A2 + v⁶(α⁶/sin⁵α)A3,   α = v·j_{0,k},
//   w = 2v²(sin α/α)/J1(j_{0,k})² / (1 + qW1 + q²W2 + q³W3),   q = (vα/sin α)².
// About 2 ulp in θ and 3 ulp in w from the exact values (at worst 2.7 and 5.5 ulp
// measured, bench/accuracy.md). The index is carried as
// a 64-bit integer, so indices above 2^31 − 1 (orders ≥ 2^32 − 1) are served by
// the same formula. j_{0,k} and J1(j_{0,k})² come from tables for k ≤ 20, and
// J1² also for k = 21.
inline QuadPair pair_at(const OrderScale& o, unsigned long k) noexcept {
    BesselAtZero<double> b;
    if (k <= 20) {
        b = BesselAtZero<double>{JZ[k - 1], J1[k - 1]};
    } else {
        const double h = static_cast<double>(k) - 0.25;
        b = (k == 21) ? BesselAtZero<double>{bessel_zero_series(kPi * h), J1[20]} : bessel_series(h);
    }
    const double alpha = bessel_argument(o, b.j);
    const AngleWeight<double> aw = pair_from_sine(o, b, alpha, std::sin(alpha));
    return QuadPair(aw.theta, aw.weight);
}

QuadPair GLPairS(unsigned long n, unsigned long k) noexcept { return pair_at(order_scale(n), k); }

// True for the half of the rule with θ ≤ π/2 (k ≤ (n + 1)/2), decided as
// k − 1 ≤ n − k so that no index near 2^64 can wrap around. Requires 1 ≤ k ≤ n.
inline bool in_lower_half(unsigned long n, unsigned long k) noexcept {
    return k - 1 <= n - k;
}

// The angle and weight of node k (1 ≤ k ≤ n, counted from x = +1), with the
// upper half formed as the reflection π − θ of its mirror node. The centre of
// an odd table rule is flagged because its x is the stored constant cos(π/2).
struct HalfRulePair {
    QuadPair pair;
    bool exact_centre;  // the centre of an odd order ≤ 100: θ = π/2 exactly
};

inline HalfRulePair pair_of(unsigned long n, unsigned long k) noexcept {
    if (n > kMaxTabulatedOrder) {
        if (in_lower_half(n, k)) return {GLPairS(n, k), false};
        const QuadPair mirror = GLPairS(n, n - k + 1);
        return {QuadPair(kPi - mirror.theta, mirror.weight), false};
    }
    const unsigned long L = n / 2;
    if (n % 2 == 1 && k == L + 1) return {QuadPair(kHalfPi, middle_weight(n)), true};
    if (k <= L) return {tabulated_lower(n, k), false};
    const QuadPair mirror = tabulated_lower(n, n - k + 1);
    return {QuadPair(kPi - mirror.theta, mirror.weight), false};
}

// GNU OpenMP's thread pool does not survive fork(): in a child of a process
// that has run a parallel region, the next region waits forever for workers
// that were not copied. Python's multiprocessing forks by default on Linux, so
// a forked child runs every loop on its calling thread instead; the results do
// not depend on the number of threads, so its bits are the same.
std::atomic<bool> forked_child{false};
const bool fork_handler_registered =
    pthread_atfork(nullptr, nullptr, [] { forked_child.store(true, std::memory_order_relaxed); }) == 0;

inline bool may_run_in_parallel() noexcept {
    return !forked_child.load(std::memory_order_relaxed);
}

// ---- The whole rule above order 100 -------------------------------------------------
//
// Each half-rule index m = 1 … ⌈n/2⌉ is evaluated once and stored in both of
// its output slots: position n − m gets cos θ, and position m − 1 (only for
// m ≤ ⌊n/2⌋, the centre of an odd order has no mirror) gets cos(π − θ); both
// get the weight. Those are exactly the values that the per-position mapping
// (pair_of) would compute twice, so the output is unchanged bit for bit. Work is
// split between the threads by half-rule index, in chunks, so each chunk writes
// one stretch at the left end and its mirror stretch at the right end. Which
// thread computes a pair never changes its bits.

constexpr unsigned long kFirstSeriesIndex = 22;  // both Bessel quantities from series

// Below these sizes the rule runs on the calling thread. Measured here (2
// cores): with the worker threads still spinning from a previous region, two
// threads win from a few hundred nodes on; but once they have gone to sleep
// (any pause between calls) and the machine is busy, waking one costs 2–8 ms
// whatever the size of the rule. The thresholds put that risk only on rules
// whose serial work is itself about 0.5 ms or more: 32768 pairs (orders from
// 65536) and Newton rules of order 256 and up.
constexpr unsigned long kDefaultParallelPairs = 32768;
constexpr int kDefaultParallelBruteOrder = 256;
std::atomic<unsigned long> parallel_pairs{kDefaultParallelPairs};
std::atomic<int> parallel_brute_order{kDefaultParallelBruteOrder};
// Pairs handed out at a time: at most 2048 (about 40 µs of work), and for
// smaller rules about a sixteenth of the rule, so two threads still share it
// evenly; always a multiple of every kernel's block of 64 indices.
constexpr unsigned long kMaxPairsPerChunk = 2048;
constexpr unsigned long kMinPairsPerChunk = 64;
std::atomic<unsigned long> forced_pairs_per_chunk{0};

unsigned long chunk_for(unsigned long pairs) noexcept {
    const unsigned long forced = forced_pairs_per_chunk.load(std::memory_order_relaxed);
    if (forced != 0) return forced;
    const unsigned long sixteenth = pairs / 16 / kMinPairsPerChunk * kMinPairsPerChunk;
    return std::clamp(sixteenth, kMinPairsPerChunk, kMaxPairsPerChunk);
}

std::atomic<int> forced_lane_width{0};

bool cpu_runs(int width) noexcept {
    __builtin_cpu_init();
    switch (width) {
        case 1:
        case 2: return true;  // SSE2 is part of x86-64
        case 4: return __builtin_cpu_supports("avx2");
        case 8: return __builtin_cpu_supports("avx512f");
        default: return false;
    }
}

int best_lane_width() noexcept {
    static const int best = cpu_runs(8) ? 8 : cpu_runs(4) ? 4 : 2;
    return best;
}

detail::SeriesKernel kernel_for(int width) noexcept {
    switch (width) {
        case 8: return detail::series_pairs_avx512;
        case 4: return detail::series_pairs_avx2;
        case 2: return detail::series_pairs_sse2;
        default: return detail::series_pairs_scalar;
    }
}

// Indices below 22 read the tables, one pair at a time.
void leading_pairs(const detail::RuleTarget& t, const detail::SeriesRun& run) noexcept {
    const OrderScale o{t.v, t.v2, t.two_v};
    for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
        const QuadPair q = pair_at(o, m);
        if (run.right) {
            const unsigned long p = t.n - m - t.start;
            t.x[p] = std::cos(q.theta);
            t.w[p] = q.weight;
        }
        if (run.left) {
            const unsigned long p = m - 1 - t.start;
            t.x[p] = std::cos(kPi - q.theta);
            t.w[p] = q.weight;
        }
    }
}

void run_pairs(const detail::RuleTarget& t, const detail::SeriesRun& run,
               detail::SeriesKernel kernel) noexcept {
    const unsigned long split = std::clamp(kFirstSeriesIndex, run.m_begin, run.m_end);
    if (run.m_begin < split) leading_pairs(t, {run.m_begin, split, run.left, run.right});
    if (split < run.m_end) kernel(t, {split, run.m_end, run.left, run.right});
}

// The half-rule indices that positions [start, stop) need, as at most three
// runs of consecutive indices, each with the sides it stores.
struct RulePlan {
    detail::SeriesRun runs[3];
    int count;
    unsigned long pairs;  // indices in all runs
};

RulePlan plan_slice(unsigned long n, unsigned long start, unsigned long stop) noexcept {
    const unsigned long half = n / 2;  // positions [0, half) lie left of the centre
    // Left positions p ∈ [start, min(stop, half)) belong to m = p + 1,
    // right positions p ∈ [max(start, half), stop) to m = n − p.
    const unsigned long left_stop = std::min(stop, half);
    const unsigned long right_start = std::max(start, half);
    const unsigned long la = start + 1, lb = start < left_stop ? left_stop + 1 : la;
    const unsigned long ra = n - stop + 1, rb = right_start < stop ? n - right_start + 1 : ra;
    unsigned long cut[4] = {la, lb, ra, rb};
    std::sort(cut, cut + 4);
    RulePlan plan{};
    for (int i = 0; i < 3; ++i) {
        const unsigned long a = cut[i], b = cut[i + 1];
        if (a == b) continue;
        const bool left = la <= a && b <= lb;
        const bool right = ra <= a && b <= rb;
        if (!left && !right) continue;
        plan.runs[plan.count++] = detail::SeriesRun{a, b, left, right};
        plan.pairs += b - a;
    }
    return plan;
}

void series_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                  double* w) noexcept {
    const RulePlan plan = plan_slice(n, start, stop);
    const OrderScale o = order_scale(n);
    const detail::RuleTarget target{n, start, x, w, o.v, o.v2, o.two_v};
    const int forced = forced_lane_width.load(std::memory_order_relaxed);
    const detail::SeriesKernel kernel = kernel_for(forced != 0 ? forced : best_lane_width());
    // Pairs [begin, end) of the concatenated runs.
    const auto evaluate = [&](unsigned long begin, unsigned long end) noexcept {
        unsigned long offset = 0;  // pairs in the runs before run i
        for (int i = 0; i < plan.count; ++i) {
            const detail::SeriesRun& run = plan.runs[i];
            const unsigned long length = run.m_end - run.m_begin;
            const unsigned long lo = std::max(begin, offset), hi = std::min(end, offset + length);
            if (lo < hi) {
                run_pairs(target, {run.m_begin + (lo - offset), run.m_begin + (hi - offset), run.left,
                                   run.right},
                          kernel);
            }
            offset += length;
        }
    };
    // Small rules never enter the OpenMP runtime (even a region that runs on
    // one thread costs a few hundred nanoseconds).
    if (!may_run_in_parallel() || plan.pairs < parallel_pairs.load(std::memory_order_relaxed)) {
        evaluate(0, plan.pairs);
        return;
    }
    // Chunks of consecutive pairs are handed out on demand: a thread that the
    // operating system preempts delays the rule by one chunk, not by its share.
    const unsigned long chunk = chunk_for(plan.pairs);
    const unsigned long chunks = (plan.pairs + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1)
    for (unsigned long c = 0; c < chunks; ++c) evaluate(c * chunk, std::min(plan.pairs, (c + 1) * chunk));
}

// Fresh memory can cost a rule more than computing it: every 4 KiB page
// faults and is cleared by the kernel (here, in a virtual machine, at about
// 2 GB/s), and then the vector's zero-fill writes it once more. Whether a
// rule's vectors are fresh depends on the C library's allocator: above 32 MiB
// always, below that whenever the heap was trimmed after the previous rule.
// Rules of at least kLargeRule nodes (those that use threads anyway) therefore
// ask for transparent huge pages (one fault per 2 MiB) and map each vector's
// pages in one go; pages already mapped are passed over. Advice only: where the
// kernel ignores it, nothing changes.
constexpr unsigned long kLargeRule = 2 * kDefaultParallelPairs;

void map_pages(double* v, unsigned long n) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096, kHugePage = 2UL << 20;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(v), e = b + n * sizeof(double);
    const std::uintptr_t hb = (b + kHugePage - 1) & ~(kHugePage - 1), he = e & ~(kHugePage - 1);
    if (hb < he) madvise(reinterpret_cast<void*>(hb), he - hb, MADV_HUGEPAGE);
    const std::uintptr_t pb = (b + kPage - 1) & ~(kPage - 1), pe = e & ~(kPage - 1);
    if (pb < pe) madvise(reinterpret_cast<void*>(pb), pe - pb, MADV_POPULATE_WRITE);
#else
    (void)v;
    (void)n;
#endif
}

// Gives a vector reserved for n elements its n zeros: value-initialised, all
// bits zero, through memset (faster than a fill loop). Allocates nothing.
void zero_fill(std::vector<double>& v, unsigned long n) noexcept {
    if (n >= kLargeRule) map_pages(v.data(), n);
    v.resize(n);
}


}  // namespace

void detail::series_pairs_scalar(const RuleTarget& t, const SeriesRun& run) noexcept {
    series_pairs<ScalarLanes>(t, run);
}

bool detail::force_lane_width(int width) noexcept {
    if (width != 0 && !cpu_runs(width)) return false;
    forced_lane_width.store(width, std::memory_order_relaxed);
    return true;
}

int detail::active_lane_width() noexcept {
    const int forced = forced_lane_width.load(std::memory_order_relaxed);
    return forced != 0 ? forced : best_lane_width();
}

void detail::set_parallel_thresholds(unsigned long pairs, int brute_order, unsigned long chunk) noexcept {
    parallel_pairs.store(pairs != 0 ? pairs : kDefaultParallelPairs, std::memory_order_relaxed);
    forced_pairs_per_chunk.store(chunk, std::memory_order_relaxed);
    parallel_brute_order.store(brute_order != 0 ? brute_order : kDefaultParallelBruteOrder,
                               std::memory_order_relaxed);
}

QuadPair GLPair(unsigned long n, unsigned long k) noexcept {
    if (n == 0 || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return QuadPair(nan, nan);
    }
    return pair_of(n, k).pair;
}

void roots_legendre_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                          double* w) noexcept {
    if (start >= stop) return;
    if (n > kMaxTabulatedOrder) {
        series_slice(n, start, stop, x, w);
        return;
    }
    // At most 100 table reads and cosines: never worth a thread.
    // Output position k (1-based) holds node n + 1 − k of GLPair's numbering.
    for (unsigned long k = start + 1; k < stop + 1; ++k) {
        const HalfRulePair hp = pair_of(n, n + 1 - k);
        x[k - 1 - start] = hp.exact_centre ? kCosHalfPi : std::cos(hp.pair.theta);
        w[k - 1 - start] = hp.pair.weight;
    }
}

std::pair<std::vector<double>, std::vector<double>> detail::zeroed_rule(unsigned long n) {
    if (n > kMaxRuleLength) throw std::length_error("cannot create std::vector larger than max_size()");
    std::vector<double> nodes;
    std::vector<double> weights;
    nodes.reserve(n);
    weights.reserve(n);
    // Large rules map and zero-fill their two vectors side by side, one per
    // thread, instead of both on the calling thread: the same zeros, in half
    // the time. Nothing is allocated from here on.
    if (n >= kLargeRule && may_run_in_parallel()) {
        std::vector<double>* const vectors[2] = {&nodes, &weights};
#pragma omp parallel for schedule(static, 1)
        for (int i = 0; i < 2; ++i) zero_fill(*vectors[i], n);
    } else {
        zero_fill(nodes, n);
        zero_fill(weights, n);
    }
    return {std::move(nodes), std::move(weights)};
}

std::pair<std::vector<double>, std::vector<double>> roots_legendre(unsigned long n) {
    auto rule = detail::zeroed_rule(n);
    roots_legendre_slice(n, 0, n, rule.first.data(), rule.second.data());
    return rule;
}

void roots_legendre_brute(int n, double* nodes, double* weights) noexcept {
    // (n + 1)/2 without forming n + 1, which overflows for n = 2^31 − 1.
    const int half = (n <= 0) ? 0 : n / 2 + n % 2;
    const double d = 0.5 + static_cast<double>(n);
    const double nd = static_cast<double>(n);

    // Index i: the node counted from x = +1 and its mirror image.
    const auto solve = [&](int i) noexcept {
        double x = std::cos(((static_cast<double>(i) + 0.75) * kPi) / d);
        double u;
        double dp;
        for (;;) {
            double a = 0.0;  // P_{j-2}
            double b = 1.0;  // P_{j-1}
            for (long long jj = 1; jj <= n; ++jj) {
                const double j = static_cast<double>(jj);
                const double c = ((((j + j) - 1.0) * x) * b - (j - 1.0) * a) / j;
                a = b;
                b = c;
            }
            dp = ((x * b - a) * nd) / (x * x - 1.0);
            u = x - b / dp;
            // Stops on a small step, and also when the step is NaN.
            if (!(std::fabs(u - x) > 1e-15)) break;
            x = u;
        }
        // dp is the derivative at the previous iterate, not at u.
        const double wt = 2.0 / (((1.0 - u * u) * dp) * dp);
        weights[i] = wt;
        weights[n - 1 - i] = wt;
        nodes[i] = -u;
        nodes[n - 1 - i] = u;
    };
    // Small orders never enter the OpenMP runtime (see the whole rule above).
    if (may_run_in_parallel() && n >= parallel_brute_order.load(std::memory_order_relaxed)) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < half; ++i) solve(i);
    } else {
        for (int i = 0; i < half; ++i) solve(i);
    }
}

}  // namespace kelvor
