// Gauss–Lobatto and Gauss–Radau rules: values quoted from mpmath, the fixed
// end nodes, symmetry, weight sums, pairs against whole rules and slices, and
// the same bits from every thread count, chunking and kernel build.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/endpoint/detail.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/rules.hpp"
#include "kelvor/endpoint.hpp"
#include "numeric/limits.hpp"
#include "simd/cpu.hpp"

namespace {

using kelvor::FaithfulPair;
using kelvor::RadauEnd;
using kelvor::engine::Options;
using kelvor::engine::Status;

// Selects one of the three rule families for the test helpers below, which map it onto the public
// calls; each left/right choice becomes a RadauEnd.
enum class Kind { lobatto, radau_left, radau_right };
constexpr Kind kKinds[] = {Kind::lobatto, Kind::radau_left, Kind::radau_right};

std::string name(Kind kind) {
    return kind == Kind::lobatto      ? "lobatto"
           : kind == Kind::radau_left ? "radau-left"
                                      : "radau-right";
}

// Node k = 1 is the one with the largest x (θ = 0 for a node at 1), so position p of the ascending
// rule is node n − p. Out-of-range k or n gives NaN in all three fields rather than throwing.
FaithfulPair pair(Kind kind, unsigned long n, unsigned long k) {
    if (kind == Kind::lobatto) return kelvor::lobatto_pair(n, k);
    return kelvor::radau_pair(n, k, kind == Kind::radau_left ? RadauEnd::left : RadauEnd::right);
}

// Returns x and w of the whole rule in ascending x, the same order the slices use.
std::pair<std::vector<double>, std::vector<double>> rule(Kind kind, unsigned long n) {
    if (kind == Kind::lobatto) return kelvor::roots_lobatto(n);
    return kelvor::roots_radau(n, kind == Kind::radau_left ? RadauEnd::left : RadauEnd::right);
}

// Writes only positions [start, stop) of the ascending rule into x and w, splitting the work as
// the options ask, and reports a Status that the slice test expects to be complete.
Status slice(Kind kind, unsigned long n, unsigned long start, unsigned long stop, double* x,
             double* w, const Options& options) {
    if (kind == Kind::lobatto)
        return kelvor::detail::roots_lobatto_slice(n, start, stop, x, w, options);
    if (kind == Kind::radau_left)
        return kelvor::detail::roots_radau_left_slice(n, start, stop, x, w, options);
    return kelvor::detail::roots_radau_right_slice(n, start, stop, x, w, options);
}

// Lobatto fixes both ends as nodes, so it needs two of them: order 1 gives NaN pairs and
// roots_lobatto(1) throws. Radau fixes one end and starts at order 1.
unsigned long smallest_order(Kind kind) { return kind == Kind::lobatto ? 2 : 1; }

// Σ w by Neumaier's compensated summation.
double compensated_sum(const std::vector<double>& v) {
    double sum = 0.0, c = 0.0;
    for (double a : v) {
        const double t = sum + a;
        // When |sum| ≥ |a|, the bits of a lost in t are (sum − t) + a; otherwise the bits of sum
        // are lost, and they are (a − t) + sum. For sum = 1 and a = 2^-60, t = 1 and c gains
        // 2^-60, which reaches the result at the final sum + c.
        c += std::fabs(sum) >= std::fabs(a) ? (sum - t) + a : (a - t) + sum;
        sum = t;
    }
    return sum + c;
}

// Correctly rounded values from tools/reference.py (mpmath, 50 digits).
TEST(EndpointRules, SmallRulesHaveTheirKnownValues) {
    struct Case {
        Kind kind;
        unsigned long n, k;
        double theta, x, w;
    };
    // The fixed end weights follow 2/(n(n − 1)) for Lobatto (n = 4: 1/6) and 2/n² for Radau (n =
    // 3: 2/9). The right Radau node of order 3 at k = 2 is the left one's negated x with the same
    // weight.
    const Case cases[] = {
        {Kind::lobatto, 2, 1, 0.0, 1.0, 1.0},
        {Kind::lobatto, 2, 2, 3.141592653589793, -1.0, 1.0},
        {Kind::lobatto, 3, 2, 1.5707963267948966, 0.0, 1.3333333333333333},
        {Kind::lobatto, 4, 2, 1.1071487177940904, 0.4472135954999579, 0.8333333333333334},
        {Kind::lobatto, 4, 3, 2.0344439357957027, -0.4472135954999579, 0.8333333333333334},
        {Kind::lobatto, 4, 4, 3.141592653589793, -1.0, 0.16666666666666666},
        {Kind::radau_left, 1, 1, 3.141592653589793, -1.0, 2.0},
        {Kind::radau_right, 1, 1, 0.0, 1.0, 2.0},
        {Kind::radau_left, 2, 1, 1.2309594173407747, 0.3333333333333333, 1.5},
        {Kind::radau_left, 3, 1, 0.8094482567300952, 0.6898979485566357, 0.7528061254009345},
        {Kind::radau_left, 3, 2, 1.8649165324084638, -0.28989794855663564, 1.0249716523768433},
        {Kind::radau_left, 3, 3, 3.141592653589793, -1.0, 0.2222222222222222},
        {Kind::radau_right, 3, 2, 1.2766761211813293, 0.28989794855663564, 1.0249716523768433},
        {Kind::radau_right, 4, 4, 2.537158998077295, -0.8228240809745921, 0.44092442235353674},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.kind) + " n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        // Every field must match bit for bit, not within a tolerance.
        const FaithfulPair p = pair(c.kind, c.n, c.k);
        EXPECT_EQ(p.theta, c.theta);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.weight, c.w);
    }
}

TEST(EndpointRules, InvalidNodesAreNaN) {
    // Order 1 Lobatto, order 0, k = 0 and k > n are all outside the rule.
    for (auto [kind, n, k] :
         {std::tuple{Kind::lobatto, 1UL, 1UL}, std::tuple{Kind::lobatto, 0UL, 0UL},
          std::tuple{Kind::lobatto, 5UL, 0UL}, std::tuple{Kind::lobatto, 5UL, 6UL},
          std::tuple{Kind::radau_left, 0UL, 1UL}, std::tuple{Kind::radau_right, 3UL, 4UL},
          std::tuple{Kind::radau_left, 3UL, 0UL}}) {
        const FaithfulPair p = pair(kind, n, k);
        EXPECT_TRUE(std::isnan(p.theta) && std::isnan(p.x) && std::isnan(p.weight))
            << name(kind) << " " << n << " " << k;
    }
    // Whole rules differ from pairs: a too-small Lobatto order throws, order 0 gives empty
    // vectors, and a length beyond kMaxRuleLength throws length_error.
    EXPECT_THROW(kelvor::roots_lobatto(1), std::domain_error);
    EXPECT_TRUE(kelvor::roots_lobatto(0).first.empty());
    EXPECT_TRUE(kelvor::roots_radau(0, RadauEnd::left).first.empty());
    EXPECT_THROW(kelvor::roots_radau(kelvor::kMaxRuleLength + 1, RadauEnd::left),
                 std::length_error);
}

// The fixed nodes are exact, the weights add up to 2, Lobatto is symmetric bit
// for bit, the right Radau rule mirrors the left one, and every position of a
// whole rule is the pair of its node.
TEST(EndpointRules, WholeRulesHaveTheirProperties) {
    std::vector<unsigned long> orders;
    for (unsigned long n = 1; n <= 140; ++n) orders.push_back(n);
    // Every order up to 140, plus a few large ones that cross regime boundaries.
    for (unsigned long n : {300UL, 1000UL, 4097UL, 100000UL}) orders.push_back(n);
    for (Kind kind : kKinds) {
        for (unsigned long n : orders) {
            if (n < smallest_order(kind)) continue;
            SCOPED_TRACE(name(kind) + " n=" + std::to_string(n));
            const auto [x, w] = rule(kind, n);
            ASSERT_EQ(x.size(), n);
            // 2/(n(n − 1)) and 2/n²: the products are exact here, the quotients correctly rounded.
            const double nd = static_cast<double>(n);
            // The left Radau rule fixes −1 and the right one fixes 1; Lobatto fixes both.
            if (kind != Kind::radau_right) {
                EXPECT_EQ(x.front(), -1.0);
            }
            if (kind != Kind::radau_left) {
                EXPECT_EQ(x.back(), 1.0);
            }
            if (kind == Kind::lobatto) {
                EXPECT_EQ(w.front(), 2.0 / (nd * (nd - 1)));
            } else {
                EXPECT_EQ(kind == Kind::radau_left ? w.front() : w.back(), 2.0 / (nd * nd));
            }
            // A tolerance of 8 ε around 2 for the compensated sum of all n weights.
            EXPECT_NEAR(compensated_sum(w), 2.0, 8 * std::numeric_limits<double>::epsilon());
            for (unsigned long p = 0; p + 1 < n; ++p) ASSERT_LT(x[p], x[p + 1]) << "position " << p;
            // For n = 100000 only every 97th position is rebuilt from its pair, which bounds the
            // cost of computing single nodes.
            const unsigned long step = n > 5000 ? 97 : 1;
            for (unsigned long p = 0; p < n; p += step) {
                const FaithfulPair q = pair(kind, n, n - p);
                ASSERT_EQ(x[p], q.x) << "position " << p;
                ASSERT_EQ(w[p], q.weight) << "position " << p;
                // θ must agree with x through cos within 4.5e-16; this checks the angle, which the
                // position comparisons above do not.
                ASSERT_LE(std::fabs(std::cos(q.theta) - q.x), 4.5e-16) << "position " << p;
                if (kind == Kind::lobatto) {
                    // Lobatto symmetry: position p and position n − 1 − p hold negated x and equal
                    // weights, and node p + 1 is the mirror of node n − p.
                    ASSERT_EQ(x[p], -x[n - 1 - p]) << "position " << p;
                    ASSERT_EQ(w[p], w[n - 1 - p]) << "position " << p;
                    const FaithfulPair mirror = pair(kind, n, p + 1);
                    ASSERT_EQ(q.theta, kelvor::lobatto_pair(n, n - p).theta);
                    ASSERT_EQ(mirror.x, -q.x);
                }
                if (kind == Kind::radau_right) {
                    // Position p of the right rule is node n − p, and it mirrors node p + 1 of the
                    // left rule.
                    const FaithfulPair left = kelvor::radau_pair(n, p + 1, RadauEnd::left);
                    ASSERT_EQ(q.x, -left.x) << "position " << p;
                    ASSERT_EQ(q.weight, left.weight) << "position " << p;
                }
            }
        }
    }
}

// Slices, chunk sizes and thread counts: always the bits of the whole rule.
TEST(EndpointRules, SlicesChunksAndThreadsGiveTheSameBits) {
    // The thread count is restored at the end so later tests run with the default.
    const int default_threads = omp_get_max_threads();
    for (Kind kind : kKinds) {
        for (unsigned long n : {9UL, 64UL, 65UL, 333UL, 20002UL}) {
            const auto whole = rule(kind, n);
            // Slice boundaries at both edges, at the quarter, around the middle where the halves
            // of the rule meet, and just before the end. Duplicates at small n only repeat a
            // slice. An empty slice (start == stop) is included too.
            const std::vector<unsigned long> ends = {0,         1,     n / 4, n / 2 - 1, n / 2,
                                                     n / 2 + 1, n - 8, n - 1, n};
            for (int threads : {1, 3}) {
                omp_set_num_threads(threads);
                for (unsigned long start : ends) {
                    for (unsigned long stop : ends) {
                        if (start > stop) continue;
                        for (unsigned long chunk : {0UL, 3UL}) {
                            SCOPED_TRACE(name(kind) + " n=" + std::to_string(n) + " [" +
                                         std::to_string(start) + ", " + std::to_string(stop) +
                                         ") threads " + std::to_string(threads) + " chunk " +
                                         std::to_string(chunk));
                            Options options;
                            // With chunk 3 and serial_work 1, even small slices are cut into
                            // chunks of three nodes that the threads share. Chunk 0 with
                            // serial_work 0 exercises the other setting.
                            options.serial_work = chunk ? 1 : 0;
                            options.chunk = chunk;
                            // One slot beyond the slice is filled with 0.5, and the check after
                            // the loop catches any write past stop.
                            std::vector<double> x(stop - start + 1, 0.5), w(stop - start + 1, 0.5);
                            ASSERT_EQ(slice(kind, n, start, stop, x.data(), w.data(), options),
                                      Status::complete);
                            for (unsigned long p = start; p < stop; ++p) {
                                ASSERT_EQ(x[p - start], whole.first[p]) << "position " << p;
                                ASSERT_EQ(w[p - start], whole.second[p]) << "position " << p;
                            }
                            ASSERT_EQ(x[stop - start], 0.5);  // nothing beyond the slice
                        }
                    }
                }
            }
        }
    }
    omp_set_num_threads(default_threads);
}

// Every build gives the bits of the one with Dekker's products: single nodes,
// and whole rules and slices, whose blocks (8, 16 or 32 nodes) cut the regimes
// in different places in each build.
TEST(EndpointRules, EveryKernelBuildAgrees) {
    using namespace kelvor::endpoint_detail;
    using kelvor::simd::runs_avx512;
    using kelvor::simd::runs_fused_multiply_add;
    std::vector<const Kernel*> builds;
    // Each available build is compared against the Dekker-product kernel. Without FMA there is
    // nothing to compare, so the test is skipped.
    if (runs_fused_multiply_add()) builds.push_back(&fma_kernel());
#if defined(__x86_64__)
    if (runs_fused_multiply_add() && runs_avx512()) builds.push_back(&avx512_kernel());
#endif
    if (builds.empty()) GTEST_SKIP() << "no FMA on this CPU";
    for (const Kernel* build : builds) {
        for (Rule rule_index : {Rule::lobatto, Rule::radau_left, Rule::radau_right}) {
            // Orders up to 2^64 − 1 check single nodes where n itself does not fit in a double's
            // mantissa.
            for (unsigned long n : {65UL, 1000UL, 123457UL, 4294967297UL, 18446744073709551615UL}) {
                for (unsigned long k : {1UL, 2UL, 3UL, 20UL, 21UL, 22UL, 255UL, 256UL, 257UL, n / 4,
                                        n / 2, n / 2 + 1, n - 1, n}) {
                    // For n = 65, k = 255, 256 and 257 exceed n and are skipped.
                    if (k > n) continue;
                    const FaithfulPair a = build->pair(rule_index, n, k);
                    const FaithfulPair b = dekker_kernel().pair(rule_index, n, k);
                    ASSERT_EQ(a.theta, b.theta)
                        << static_cast<int>(rule_index) << " " << n << " " << k;
                    ASSERT_EQ(a.x, b.x) << static_cast<int>(rule_index) << " " << n << " " << k;
                    ASSERT_EQ(a.weight, b.weight)
                        << static_cast<int>(rule_index) << " " << n << " " << k;
                }
            }
            for (unsigned long n : {65UL, 100UL, 137UL, 300UL, 1001UL, 1024UL, 4099UL, 100001UL}) {
                for (unsigned long start : {0UL, 1UL, 29UL, n / 2 - 3}) {
                    // A start of 0 takes the whole rule. Otherwise the slice ends short of n: for
                    // n = 100 and start 29, stop = 91 and the slice holds 62 nodes.
                    const unsigned long stop = start == 0 ? n : n - start / 3;
                    const unsigned long len = stop - start;
                    std::vector<double> xa(len), wa(len), xb(len), wb(len);
                    build->slice(rule_index, n, start, stop, xa.data(), wa.data(), {});
                    dekker_kernel().slice(rule_index, n, start, stop, xb.data(), wb.data(), {});
                    // memcmp compares bit patterns, so a −0.0 against 0.0 or a differing NaN
                    // counts as a mismatch, which a == comparison would not catch.
                    ASSERT_EQ(0, std::memcmp(xa.data(), xb.data(), len * sizeof(double)))
                        << static_cast<int>(rule_index) << " " << n << " " << start;
                    ASSERT_EQ(0, std::memcmp(wa.data(), wb.data(), len * sizeof(double)))
                        << static_cast<int>(rule_index) << " " << n << " " << start;
                }
            }
        }
    }
}

}  // namespace
