// Every code path of the whole-rule loop against the straightforward rule,
// bit for bit: position k of the rule of order n is GLPair(n, n + 1 − k) in x
// (cos θ, and the stored cos(π/2) at the centre of an odd tabulated order).
//
// The loop evaluates each mirrored pair once, runs indices ≥ 22 in SIMD lanes
// of 1, 2, 4 or 8 doubles chosen by the CPU, splits the half rule between
// threads and keeps small rules on the calling thread. Each of these choices
// is forced here through the options of the internal entry points
// (families/legendre/rules.hpp), and each must leave every bit of the output unchanged.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/legendre/rules.hpp"
#include "kelvor/kelvor.hpp"
#include "simd/cpu.hpp"

namespace {

constexpr double kCosHalfPi = 6.123233995736766e-17;

struct Rule {
    std::vector<double> x;
    std::vector<double> w;
};

// Positions [start, stop) of the rule of order n, one GLPair call per position.
Rule reference_slice(unsigned long n, unsigned long start, unsigned long stop) {
    Rule r;
    for (unsigned long k = start + 1; k <= stop; ++k) {
        kelvor::QuadPair q = kelvor::GLPair(n, n + 1 - k);
        const bool tabulated_centre = n <= 100 && n % 2 == 1 && k == (n + 1) / 2;
        r.x.push_back(tabulated_centre ? kCosHalfPi : q.x());
        r.w.push_back(q.weight);
    }
    return r;
}

using kelvor::engine::Options;

Rule fast_slice(unsigned long n, unsigned long start, unsigned long stop,
                const Options& options = {}) {
    // One guard element on each side catches a write outside [start, stop).
    const double guard = -12345.0;
    const unsigned long len = stop - start;
    std::vector<double> x(len + 2, guard), w(len + 2, guard);
    EXPECT_EQ(
        kelvor::detail::roots_legendre_slice(n, start, stop, x.data() + 1, w.data() + 1, options),
        kelvor::engine::Status::complete);
    EXPECT_EQ(x.front(), guard);
    EXPECT_EQ(x.back(), guard);
    EXPECT_EQ(w.front(), guard);
    EXPECT_EQ(w.back(), guard);
    return Rule{std::vector<double>(x.begin() + 1, x.end() - 1),
                std::vector<double>(w.begin() + 1, w.end() - 1)};
}

// The whole fast rule through the driver with the given options.
Rule fast_rule(unsigned long n, const Options& options) {
    kelvor::engine::Rule rule;
    EXPECT_EQ(kelvor::engine::whole_rule(&kelvor::detail::legendre_formula_evaluator, {}, n, rule,
                                         options),
              kelvor::engine::Status::complete);
    return Rule{std::move(rule.first), std::move(rule.second)};
}

std::uint64_t bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Bitwise equality, reporting the first differing position only.
::testing::AssertionResult same_bits(const Rule& got, const Rule& want, unsigned long start) {
    if (got.x.size() != want.x.size() || got.w.size() != want.w.size()) {
        return ::testing::AssertionFailure()
               << "length " << got.x.size() << " != " << want.x.size();
    }
    for (std::size_t i = 0; i < want.x.size(); ++i) {
        if (bits(got.x[i]) != bits(want.x[i]) || bits(got.w[i]) != bits(want.w[i])) {
            return ::testing::AssertionFailure()
                   << "position " << start + i << ": (" << got.x[i] << ", " << got.w[i] << ") != ("
                   << want.x[i] << ", " << want.w[i] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Orders above 300: odd and even, around powers of two and of ten, and up to 10^5 + 1.
const unsigned long kLargerOrders[] = {301,  302,  343,  500,  512,   999,   1000,  1001,
                                       2001, 2047, 4096, 4097, 12345, 65536, 65537, 100001};

// A whole rule's shape: nodes strictly ascending inside [−1, 1], positive
// finite weights, weight k − 1 equal to weight n − k bit for bit.
::testing::AssertionResult well_formed(const Rule& r) {
    const std::size_t n = r.x.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(r.x[i] >= -1.0 && r.x[i] <= 1.0) || !(std::isfinite(r.w[i]) && r.w[i] > 0.0) ||
            bits(r.w[i]) != bits(r.w[n - 1 - i]) || (i > 0 && !(r.x[i - 1] < r.x[i]))) {
            return ::testing::AssertionFailure()
                   << "position " << i << ": (" << r.x[i] << ", " << r.w[i] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Slice ends that matter to the loop, for a rule of order n: the ends of the
// rule, the table seams at indices 20–22, the edges of blocks of 16, 32 and 64
// indices counted from index 22 (the SIMD kernels' blocks) and points inside
// them, the same counted from the right end, and the centre.
std::vector<unsigned long> interesting_positions(unsigned long n) {
    std::vector<unsigned long> from_ends = {0,  1,  2,  19, 20, 21, 22, 23, 25, 29, 37,
                                            38, 39, 53, 54, 55, 70, 85, 86, 87, 150};
    std::vector<unsigned long> p;
    for (unsigned long e : from_ends) {
        p.push_back(e);
        p.push_back(n - e);
    }
    const unsigned long half = n / 2;
    for (unsigned long d : {0UL, 1UL, 2UL, 3UL, 5UL, 8UL, 9UL, 17UL}) {
        p.push_back(half - d);
        p.push_back(half + d);
    }
    std::vector<unsigned long> kept;
    for (unsigned long q : p) {
        if (q <= n && std::find(kept.begin(), kept.end(), q) == kept.end()) kept.push_back(q);
    }
    return kept;
}

// Each test runs with lanes of GetParam() doubles.
class FastPaths : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!kelvor::simd::runs_lanes(GetParam())) {
            GTEST_SKIP() << "this CPU cannot run lanes of " << GetParam() << " doubles";
        }
        lanes.lane_width = GetParam();
    }
    Options lanes;
};

// Element k − 1 of the whole rule is GLPair(n, n + 1 − k) in x.
TEST_P(FastPaths, WholeRulesOfEveryOrderUpTo300) {
    for (unsigned long n = 0; n <= 300; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Rule rule = fast_rule(n, lanes);
        ASSERT_TRUE(same_bits(rule, reference_slice(n, 0, n), 0));
        ASSERT_TRUE(well_formed(rule));
    }
}

TEST_P(FastPaths, WholeRulesOfLargerOrders) {
    for (unsigned long n : kLargerOrders) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Rule rule = fast_rule(n, lanes);
        ASSERT_TRUE(same_bits(rule, reference_slice(n, 0, n), 0));
        ASSERT_TRUE(well_formed(rule));
    }
}

// Every slice [start, stop) of small orders, the tabulated ones and the
// first above, equals the whole rule; empty slices may pass null buffers.
TEST_P(FastPaths, EverySliceOfSmallOrders) {
    for (unsigned long n : {0UL, 1UL, 2UL, 3UL, 4UL, 5UL, 8UL, 99UL, 100UL, 101UL, 102UL}) {
        const Rule whole = reference_slice(n, 0, n);
        for (unsigned long start = 0; start <= n; ++start) {
            ASSERT_EQ(
                kelvor::detail::roots_legendre_slice(n, start, start, nullptr, nullptr, lanes),
                kelvor::engine::Status::complete);
            for (unsigned long stop = start + 1; stop <= n; ++stop) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", [" + std::to_string(start) + ", " +
                             std::to_string(stop) + ")");
                const Rule want{
                    std::vector<double>(whole.x.begin() + start, whole.x.begin() + stop),
                    std::vector<double>(whole.w.begin() + start, whole.w.begin() + stop)};
                ASSERT_TRUE(same_bits(fast_slice(n, start, stop, lanes), want, start));
            }
        }
    }
}

// Slices starting and ending at table seams, mid-block, at block edges, and
// on, before and across the centre, so that some mirrored pairs have only
// one side inside the slice.
TEST_P(FastPaths, SlicesWhereverTheyStartAndStop) {
    for (unsigned long n : {101UL, 102UL, 160UL, 301UL, 1001UL, 1002UL}) {
        const Rule whole = reference_slice(n, 0, n);
        const std::vector<unsigned long> ends = interesting_positions(n);
        for (unsigned long start : ends) {
            for (unsigned long stop : ends) {
                if (start >= stop) continue;
                SCOPED_TRACE("n = " + std::to_string(n) + ", [" + std::to_string(start) + ", " +
                             std::to_string(stop) + ")");
                const Rule want{
                    std::vector<double>(whole.x.begin() + start, whole.x.begin() + stop),
                    std::vector<double>(whole.w.begin() + start, whole.w.begin() + stop)};
                ASSERT_TRUE(same_bits(fast_slice(n, start, stop, lanes), want, start));
            }
        }
    }
}

// Slices of a rule large enough for threads: ends, centre, both sides.
TEST_P(FastPaths, SlicesOfALargeOrder) {
    const unsigned long n = 100001, h = n / 2;
    const Rule whole = fast_rule(n, lanes);
    const unsigned long ranges[][2] = {{0, n},     {0, 1},          {n - 1, n}, {h - 3, h + 4},
                                       {h, h + 1}, {h - 1, h},      {h + 1, n}, {0, h},
                                       {17, 42},   {n - 42, n - 17}};
    for (const auto& r : ranges) {
        SCOPED_TRACE("[" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ")");
        const Rule want{std::vector<double>(whole.x.begin() + r[0], whole.x.begin() + r[1]),
                        std::vector<double>(whole.w.begin() + r[0], whole.w.begin() + r[1])};
        ASSERT_TRUE(same_bits(fast_slice(n, r[0], r[1], lanes), want, r[0]));
    }
}

// With the serial cut-off at one pair and small chunks, even small rules
// and short slices are split between threads at chunk edges that fall inside
// SIMD blocks, also between more threads than chunks (and than nodes: some
// threads get no chunk at all); every split gives the same bits.
TEST_P(FastPaths, AnyThreadCountGivesTheSameBits) {
    const int default_threads = omp_get_max_threads();
    for (unsigned long n : {3UL, 100UL, 101UL, 150UL, 1001UL, 4097UL, 100001UL}) {
        const Rule want = reference_slice(n, 0, n);
        const unsigned long half = n / 2;
        for (unsigned long chunk : {1UL, 37UL, 0UL}) {
            Options split = lanes;
            split.serial_work = 1;
            split.chunk = chunk;
            for (int threads : {1, 2, 3, 8, 64}) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", chunk " + std::to_string(chunk) +
                             ", " + std::to_string(threads) + " threads");
                omp_set_num_threads(threads);
                ASSERT_TRUE(same_bits(fast_rule(n, split), want, 0));
                // A slice across the centre, holding one side only of most of its pairs.
                const unsigned long start = half > 30 ? half - 30 : 0, stop = std::min(n, half + 7);
                const Rule part{std::vector<double>(want.x.begin() + start, want.x.begin() + stop),
                                std::vector<double>(want.w.begin() + start, want.w.begin() + stop)};
                ASSERT_TRUE(same_bits(fast_slice(n, start, stop, split), part, start));
            }
        }
    }
    omp_set_num_threads(default_threads);
}

// Rules of 2^16 nodes and more take their memory through a different road
// (pages advised and mapped, the two vectors zero-filled by a thread each, or
// both by the calling thread when it is alone); the values must not notice.
// Compared with slices into plain buffers, and sampled against the
// pair-by-pair reference.
TEST(LargeRules, SameBitsAsSlicesAndPairs) {
    const int default_threads = omp_get_max_threads();
    for (unsigned long n : {(1UL << 16) + 6, (1UL << 22) + 1}) {
        const Rule sliced = fast_slice(n, 0, n);
        for (int threads : {1, 2}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
            omp_set_num_threads(threads);
            auto [x, w] = kelvor::roots_legendre(n);
            ASSERT_EQ(x.size(), n);
            ASSERT_TRUE(same_bits(Rule{x, w}, sliced, 0));
            if (threads == 1) continue;
            for (unsigned long start : {0UL, 21UL, 4000UL, n / 2 - 3, n - 70}) {
                const Rule want = reference_slice(n, start, start + 70);
                const Rule got{std::vector<double>(x.begin() + start, x.begin() + start + 70),
                               std::vector<double>(w.begin() + start, w.begin() + start + 70)};
                ASSERT_TRUE(same_bits(got, want, start));
            }
        }
    }
    omp_set_num_threads(default_threads);
}

std::string lane_name(const ::testing::TestParamInfo<int>& info) {
    switch (info.param) {
        case 1: return "Scalar";
        case 2: return "Sse2";
        case 4: return "Avx2";
        case 8: return "Avx512";
        default: return "Lanes" + std::to_string(info.param);
    }
}

INSTANTIATE_TEST_SUITE_P(LaneWidths, FastPaths, ::testing::Values(1, 2, 4, 8), lane_name);

TEST(LaneWidths, OnlyThoseThatExist) {
    for (int width : {-1, 0, 3, 16}) EXPECT_FALSE(kelvor::simd::runs_lanes(width)) << width;
    EXPECT_TRUE(kelvor::simd::runs_lanes(1));
    EXPECT_TRUE(kelvor::simd::runs_lanes(2));
    EXPECT_GE(kelvor::simd::widest_lanes(), 2);
    EXPECT_TRUE(kelvor::simd::runs_lanes(kelvor::simd::widest_lanes()));
}

// The Newton solver on the calling thread alone (small orders) and split
// between threads gives the same bits.
TEST(NewtonThreads, SplitOrNotTheSameBits) {
    const int default_threads = omp_get_max_threads();
    Options serial;
    serial.serial_work = 1UL << 62;  // never split
    Options split;
    split.serial_work = 1;  // always split
    for (int n : {1, 2, 5, 7, 10, 64, 101, 191, 192, 333}) {
        const unsigned long order = static_cast<unsigned long>(n);
        std::vector<double> x1(n), w1(n);
        kelvor::detail::roots_legendre_brute_slice(order, 0, order, x1.data(), w1.data(), serial);
        for (int threads : {2, 3, 8, 64}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
            omp_set_num_threads(threads);
            std::vector<double> x(n), w(n);
            kelvor::detail::roots_legendre_brute_slice(order, 0, order, x.data(), w.data(), split);
            ASSERT_TRUE(same_bits(Rule{x, w}, Rule{x1, w1}, 0));
        }
        std::vector<double> x(n), w(n);
        kelvor::roots_legendre_brute(n, x.data(), w.data());
        ASSERT_TRUE(same_bits(Rule{x, w}, Rule{x1, w1}, 0));
    }
    omp_set_num_threads(default_threads);
}

}  // namespace
