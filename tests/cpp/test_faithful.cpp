// Faithful rules: the double-double sine/cosine against quad precision, the
// two kernel builds against each other, and the public functions' index,
// mirror and slice semantics. Accuracy of the nodes themselves against mpmath
// references is tested from Python (tests/python/test_faithful.py).
#include <gtest/gtest.h>
#include <omp.h>
#if defined(__x86_64__)
#include <quadmath.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "faithful_kernels.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/legendre/rules.hpp"
#include "kelvor/faithful.hpp"

namespace {

using kelvor::faithful_pair;
using kelvor::FaithfulPair;
namespace detail = kelvor::faithful_detail;

// Bounds stated for the double-double sine and cosine on |t| < 1 + 2^-9: the
// first phase's, and the accurate one's of a value in doubt.
const double kSinCosBound = std::ldexp(1.0, -68);
// The second bound, 2^-92, belongs to the accurate evaluator. WithinStatedBoundOverWholeRange
// holds each evaluator to its own bound, and neither is checked against the other's.
const double kAccurateSinCosBound = std::ldexp(1.0, -92);
// Equals 1 + 2^-9 = 1.001953125, the edge of the interval on which both bounds are stated. The
// arguments below all stay strictly inside it.
constexpr double kSinCosDomain = 1.0 + 1.0 / 512;

// These are the kernel builds the test helper returns. EveryBuildGivesTheSameBits skips when there
// are fewer than two to compare.
std::vector<const detail::Kernel*> kernels() { return kelvor_tests::faithful_kernels(); }

// The name labels failure messages, printed lines and recorded property keys, so each build's
// figures can be told apart.
std::string kernel_name(const detail::Kernel* kernel) {
    return kelvor_tests::faithful_kernel_name(kernel);
}

// Quad precision, the reference of the sine and cosine: libquadmath on x86-64;
// long double, which is IEEE binary128 on aarch64 Linux, elsewhere.
#if defined(__x86_64__)
using Quad = __float128;
Quad quad_sin(Quad t) { return sinq(t); }
Quad quad_cos(Quad t) { return cosq(t); }
Quad quad_abs(Quad t) { return fabsq(t); }
#else
using Quad = long double;
// Without __float128, long double must carry 113 significant bits. Otherwise the build fails
// instead of measuring a 2^-92 bound against a coarser reference.
static_assert(std::numeric_limits<Quad>::digits == 113, "the reference needs binary128");
Quad quad_sin(Quad t) { return std::sin(t); }
Quad quad_cos(Quad t) { return std::cos(t); }
Quad quad_abs(Quad t) { return std::fabs(t); }
#endif

// Adds the two parts in quad precision, so the low part is kept. A sum in double would round it
// away.
Quad value_of(detail::DoubleDouble d) { return static_cast<Quad>(d.hi) + d.lo; }

// Relative error |got − exact| / |exact|. The exact value must be nonzero, which is why the caller
// skips the sine when t.hi is zero.
double relative_error(detail::DoubleDouble got, Quad exact) {
    return static_cast<double>(quad_abs((value_of(got) - exact) / exact));
}

// Arguments over the whole range: a dense grid, the midpoints between table
// points (where |r| is largest) with their neighbours, tiny values, and random
// double-double values with a full low part.
std::vector<detail::DoubleDouble> sincos_arguments() {
    // Builds the argument list in four groups, in order: a grid, points around table midpoints,
    // tiny values, and random double-doubles.
    std::vector<detail::DoubleDouble> args;
    // The grid has step 2^-16 and starts one double inside −1.001953125, giving about 131 thousand
    // points up to the upper edge.
    for (double t = std::nextafter(-kSinCosDomain, 0.0); t < kSinCosDomain; t += 1.0 / 65536) {
        args.push_back({t, 0.0});
    }
    // Midpoints (i + 0.5)/256 between table points spaced 1/256. At i = 256 the midpoint is
    // 256.5/256 = 1.001953125, which is not below the domain edge, so the loop breaks and 255 is
    // the last i used.
    for (int i = 0; i <= 256; ++i) {
        const double mid = (i + 0.5) / 256;
        if (mid >= kSinCosDomain) break;
        // Adds the midpoint and the doubles on either side of it, each with both signs.
        for (double t : {std::nextafter(mid, 0.0), mid, std::nextafter(mid, 2.0)}) {
            args.push_back({t, 0.0});
            args.push_back({-t, 0.0});
        }
    }
    // Tiny arguments whose low part sits 1e-17 below the high part, within the high part's ulp.
    for (double t : {1e-300, 1e-20, 3e-9, 2.0e-3}) args.push_back({t, t * 1e-17});
    // A fixed seed makes every run see the same random arguments.
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_real_distribution<double> fraction(-0.5, 0.5);
    for (int i = 0; i < 200000; ++i) {
        const double hi = uniform(rng);
        // lo is a random fraction in (−0.5, 0.5) of the spacing from |hi| to the next double above
        // it.
        const double lo = fraction(rng) * (std::nextafter(std::fabs(hi), 2.0) - std::fabs(hi));
        // This is a fast two-sum, which is exact because |hi| ≥ |lo|. The new high part is hi + lo
        // rounded, and the new low part is what that rounding dropped.
        args.push_back({hi + lo, lo - ((hi + lo) - hi)});  // renormalised
    }
    return args;
}

// Both evaluators of every kernel build, each against its own bound.
TEST(FaithfulSinCos, WithinStatedBoundOverWholeRange) {
    using Entry = void (*)(detail::DoubleDouble, detail::DoubleDouble*, detail::DoubleDouble*);
    const std::vector<detail::DoubleDouble> args = sincos_arguments();
    for (const detail::Kernel* kernel : kernels()) {
        // Pairs each evaluator with its bound and a name prefix; the plain evaluator's prefix is
        // empty.
        const struct {
            const char* name;
            Entry entry;
            double bound;
        } evaluators[] = {{"", kernel->sincos, kSinCosBound},
                          {"accurate_", kernel->sincos_accurate, kAccurateSinCosBound}};
        for (const auto& evaluator : evaluators) {
            double worst_sin = 0.0, worst_cos = 0.0;
            for (const detail::DoubleDouble t : args) {
                detail::DoubleDouble s, c;
                evaluator.entry(t, &s, &c);
                const Quad exact_t = value_of(t);
                // Skips the sine where t.hi is zero, since sin 0 = 0 makes the relative error
                // divide by zero. The cosine stays near 1 on this domain and is always measured.
                if (t.hi != 0.0) {
                    worst_sin = std::fmax(worst_sin, relative_error(s, quad_sin(exact_t)));
                }
                worst_cos = std::fmax(worst_cos, relative_error(c, quad_cos(exact_t)));
            }
            const std::string name = evaluator.name + kernel_name(kernel);
            // Writes the log2 of each worst error into the test report, so the margin below the
            // bound is kept even when the test passes.
            RecordProperty("worst_sin_log2_" + name, std::to_string(std::log2(worst_sin)));
            RecordProperty("worst_cos_log2_" + name, std::to_string(std::log2(worst_cos)));
            std::printf("%s: worst sin 2^%.1f, cos 2^%.1f\n", name.c_str(), std::log2(worst_sin),
                        std::log2(worst_cos));
            EXPECT_LE(worst_sin, evaluator.bound) << name;
            EXPECT_LE(worst_cos, evaluator.bound) << name;
        }
    }
}

// Checks two things for both evaluators. Each result is normalised: adding lo to hi in double
// leaves hi unchanged. Each evaluator is also symmetric: sin(−t) has the negated high part and
// cos(−t) the same high part.
TEST(FaithfulSinCos, NormalisedAndOdd) {
    for (const detail::DoubleDouble t : sincos_arguments()) {
        detail::DoubleDouble s, c, s_neg, c_neg;
        detail::active_kernel().sincos(t, &s, &c);
        detail::active_kernel().sincos({-t.hi, -t.lo}, &s_neg, &c_neg);
        ASSERT_EQ(s.hi + s.lo, s.hi);
        ASSERT_EQ(c.hi + c.lo, c.hi);
        ASSERT_EQ(s_neg.hi, -s.hi);
        ASSERT_EQ(c_neg.hi, c.hi);
        detail::active_kernel().sincos_accurate(t, &s, &c);
        detail::active_kernel().sincos_accurate({-t.hi, -t.lo}, &s_neg, &c_neg);
        ASSERT_EQ(s.hi + s.lo, s.hi);
        ASSERT_EQ(c.hi + c.lo, c.hi);
        ASSERT_EQ(s_neg.hi, -s.hi);
        ASSERT_EQ(c_neg.hi, c.hi);
    }
}

// Orders and indices that reach every branch: the tabulated orders above 100, the
// table seam k = 20/21/22, both regimes around k = n/4, the centre, indices above
// 2^31 and 2^53, and orders up to 2^64 − 1.
struct Case {
    // n is the order. k is the node index, 1 at the node nearest x = +1.
    unsigned long n;
    unsigned long k;
};

// Every case keeps k in 1 … ceil(n/2), the half with θ ≤ π/2.
std::vector<Case> branch_cases() {
    std::vector<Case> cases;
    const unsigned long orders[] = {101UL,
                                    102UL,
                                    150UL,
                                    299UL,
                                    300UL,
                                    301UL,
                                    1000UL,
                                    12345UL,
                                    1000000UL,
                                    4294967297UL,
                                    1000000000000UL,
                                    9007199254740993UL,
                                    18446744073709551615UL};
    for (const unsigned long n : orders) {
        // half is n − n/2, which is ceil(n/2). For odd n it is the centre index: n = 101 gives 51.
        // For n = 102 it also gives 51.
        const unsigned long half = n - n / 2;
        for (const unsigned long k :
             {1UL, 2UL, 20UL, 21UL, 22UL, 23UL, n / 4 - 1, n / 4, n / 4 + 1, n / 4 + 2, half - 2,
              half - 1, half, 2147483648UL, 9007199254740993UL}) {
            // Drops candidates outside 1 … half. For example, the index 2147483648 is kept only
            // for orders of at least 2^32.
            if (k >= 1 && k <= half) cases.push_back({n, k});
        }
    }
    // Adds 3000 random orders in 101 … 2000100, each with an index drawn uniformly from its lower
    // half.
    std::mt19937_64 rng(21);
    for (int i = 0; i < 3000; ++i) {
        const unsigned long n = 101 + rng() % 2000000;
        cases.push_back({n, 1 + rng() % (n - n / 2)});
    }
    return cases;
}

// Compares bit patterns, so +0.0 and −0.0 differ here while == treats them as equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The builds differ in how exact products are formed and in the width of the
// blocks (8, 16 or 32 nodes), which moves the nodes a whole rule takes one by
// one: the orders and slices below put block edges, the change of regime and
// the centre of odd orders in different places for each.
TEST(FaithfulKernels, EveryBuildGivesTheSameBits) {
    const std::vector<const detail::Kernel*> all = kernels();
    if (all.size() < 2) GTEST_SKIP() << "only one build runs on this CPU";
    // Every build is compared with the dekker build, including the dekker build itself.
    const detail::Kernel& reference = detail::dekker_kernel();
    for (const detail::Kernel* kernel : all) {
        SCOPED_TRACE(kernel_name(kernel));
        for (const Case c : branch_cases()) {
            // All four fields of the lower node must match bit for bit.
            const detail::LowerNode a = kernel->lower_node(c.n, c.k);
            const detail::LowerNode b = reference.lower_node(c.n, c.k);
            ASSERT_TRUE(same_bits(a.theta, b.theta) && same_bits(a.theta_mirror, b.theta_mirror) &&
                        same_bits(a.x, b.x) && same_bits(a.weight, b.weight))
                << "n=" << c.n << " k=" << c.k;
        }
        for (const unsigned long n : {101UL, 300UL, 301UL, 4001UL, 4097UL, 100000UL, 100001UL}) {
            for (const unsigned long start : {0UL, 1UL, 37UL, n / 2 - 5}) {
                // Each slice ends at n − start/2. For example, n = 101 with start 37 gives
                // positions 37 … 82, a length of 46.
                const unsigned long stop = start == 0 ? n : n - start / 2;
                const unsigned long len = stop - start;
                std::vector<double> xa(len), wa(len), xb(len), wb(len);
                // The empty braces pass default engine options.
                kernel->rule_slice(n, start, stop, xa.data(), wa.data(), {});
                reference.rule_slice(n, start, stop, xb.data(), wb.data(), {});
                ASSERT_EQ(0, std::memcmp(xa.data(), xb.data(), len * sizeof(double)))
                    << n << " " << start;
                ASSERT_EQ(0, std::memcmp(wa.data(), wb.data(), len * sizeof(double)))
                    << n << " " << start;
            }
        }
    }
}

TEST(FaithfulPair, NodesAreOrderedAndInRange) {
    for (const Case c : branch_cases()) {
        const FaithfulPair p = faithful_pair(c.n, c.k);
        ASSERT_GT(p.theta, 0.0);
        // θ ≤ π/2 because k never exceeds ceil(n/2).
        ASSERT_LE(p.theta, 1.5707963267948966);
        ASSERT_GE(p.x, 0.0);
        ASSERT_LE(p.x, 1.0);
        ASSERT_GT(p.weight, 0.0);
        // Neighbouring nodes of huge orders may round to the same double (x near 1 first).
        if (c.k > 1) {
            const FaithfulPair before = faithful_pair(c.n, c.k - 1);
            // Strict ordering is required only below these orders. Above them neighbouring nodes
            // may round to the same double, and only the non-strict checks that follow apply.
            if (c.n < (1UL << 40)) {
                ASSERT_LT(before.theta, p.theta) << "n=" << c.n << " k=" << c.k;
            }
            if (c.n < 100000000UL) {
                ASSERT_GT(before.x, p.x) << "n=" << c.n << " k=" << c.k;
            }
            ASSERT_LE(before.theta, p.theta) << "n=" << c.n << " k=" << c.k;
            ASSERT_GE(before.x, p.x) << "n=" << c.n << " k=" << c.k;
        }
    }
}

// Each expected value is the double written in the table and is compared exactly.
TEST(FaithfulPair, ClosedFormsOfSmallOrders) {
    // Order 1: x = 0, w = 2; order 2: x = ±1/√3, w = 1; order 3: x = 0, ±√(3/5), w = 8/9, 5/9.
    struct Expected {
        unsigned long n, k;
        FaithfulPair p;
    };
    const Expected table[] = {
        {1, 1, {1.5707963267948966, 0.0, 2.0}},
        {2, 1, {0.9553166181245093, 0.5773502691896257, 1.0}},
        {2, 2, {2.186276035465284, -0.5773502691896257, 1.0}},
        {3, 1, {0.684719203002283, 0.7745966692414834, 0.5555555555555556}},
        {3, 2, {1.5707963267948966, 0.0, 0.8888888888888888}},
        {3, 3, {2.4568734505875103, -0.7745966692414834, 0.5555555555555556}},
    };
    for (const Expected& e : table) {
        const FaithfulPair p = faithful_pair(e.n, e.k);
        EXPECT_EQ(p.theta, e.p.theta) << e.n << "," << e.k;
        EXPECT_EQ(p.x, e.p.x) << e.n << "," << e.k;
        EXPECT_EQ(p.weight, e.p.weight) << e.n << "," << e.k;
    }
}

// Each case has n = 0, k = 0 or k > n, and each must give NaN in θ, x and the weight alike.
TEST(FaithfulPair, InvalidIndicesGiveNaN) {
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{5, 0}, Case{5, 6}, Case{1000, 1001},
                         Case{18446744073709551615UL, 0}}) {
        const FaithfulPair p = faithful_pair(c.n, c.k);
        EXPECT_TRUE(std::isnan(p.theta) && std::isnan(p.x) && std::isnan(p.weight))
            << c.n << "," << c.k;
    }
}

TEST(FaithfulPair, UpperHalfMirrorsLowerHalf) {
    for (const unsigned long n : {2UL, 7UL, 100UL, 101UL, 300UL, 301UL, 1000UL, 1000001UL}) {
        // k advances by 1 + n/97 and stays in the lower half. For n = 1000 the step is 11.
        for (unsigned long k = 1; k <= n / 2; k += 1 + n / 97) {
            const FaithfulPair lower = faithful_pair(n, k);
            const FaithfulPair upper = faithful_pair(n, n + 1 - k);
            // Index n + 1 − k mirrors k: x is negated exactly and the weight is equal.
            EXPECT_EQ(upper.x, -lower.x);
            EXPECT_EQ(upper.weight, lower.weight);
            // π − θ rounded from the exact difference: within an ulp of the rounded difference.
            EXPECT_LE(std::fabs(upper.theta - (3.141592653589793 - lower.theta)), 4.5e-16);
        }
    }
}

// For odd n the centre is index n/2 + 1. Its θ is π/2 rounded, and its x must be +0.0, not −0.0.
TEST(FaithfulPair, CentreOfOddOrdersIsExact) {
    for (const unsigned long n : {1UL, 99UL, 101UL, 301UL, 1000001UL, 18446744073709551615UL}) {
        const FaithfulPair p = faithful_pair(n, n / 2 + 1);
        EXPECT_EQ(p.theta, 1.5707963267948966) << n;
        EXPECT_EQ(p.x, 0.0) << n;
        EXPECT_FALSE(std::signbit(p.x)) << n;
    }
}

TEST(FaithfulRule, SlicesMatchPairsAndTheWholeRule) {
    for (const unsigned long n :
         {1UL, 2UL, 3UL, 57UL, 100UL, 101UL, 102UL, 300UL, 301UL, 700UL, 701UL, 1001UL, 1002UL}) {
        // Position p of the whole rule holds pair n − p, so the rule runs from x near −1 up to x
        // near +1.
        const auto rule = kelvor::roots_legendre_faithful(n);
        ASSERT_EQ(rule.first.size(), n);
        for (unsigned long p = 0; p < n; ++p) {
            const FaithfulPair pair = faithful_pair(n, n - p);
            ASSERT_TRUE(same_bits(rule.first[p], pair.x)) << n << " " << p;
            ASSERT_TRUE(same_bits(rule.second[p], pair.weight)) << n << " " << p;
        }
        // Windows that cut through the middle, the ends, or hold one position.
        const unsigned long cuts[][2] = {
            {0, n / 3}, {n / 3, n / 2 + 1},    {n / 2, n}, {n / 2, n / 2}, {n - 1, n},
            {0, 1},     {n / 4, 3 * n / 4 + 1}};
        for (const auto& cut : cuts) {
            // std::max keeps a window from ending before it starts. The window {n/2, n/2} holds no
            // position at all.
            const unsigned long start = cut[0], stop = std::max(cut[0], cut[1]);
            // The buffers are filled with −7.0, so any position the slice leaves unwritten fails
            // the comparison.
            std::vector<double> x(stop - start, -7.0), w(stop - start, -7.0);
            kelvor::roots_legendre_faithful_slice(n, start, stop, x.data(), w.data());
            for (unsigned long i = 0; i < stop - start; ++i) {
                ASSERT_TRUE(same_bits(x[i], rule.first[start + i]))
                    << n << " " << start << " " << i;
                ASSERT_TRUE(same_bits(w[i], rule.second[start + i]))
                    << n << " " << start << " " << i;
            }
        }
    }
}

TEST(FaithfulRule, IndependentOfThreadCount) {
    const unsigned long n = 200003;
    // The thread count is saved and restored afterwards, so later tests run with the setting they
    // started with.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const auto one = kelvor::roots_legendre_faithful(n);
    omp_set_num_threads(3);
    const auto three = kelvor::roots_legendre_faithful(n);
    omp_set_num_threads(before);
    // Both runs of order 200003 must agree to the bit with 1 and with 3 threads.
    EXPECT_EQ(0, std::memcmp(one.first.data(), three.first.data(), n * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(one.second.data(), three.second.data(), n * sizeof(double)));
}

// Chunks of any length, also cutting through the evaluator's blocks of eight
// nodes, on any number of threads: the bits of the pair-by-pair rule.
TEST(FaithfulRule, AnySplitGivesTheSameBits) {
    const int before = omp_get_max_threads();
    for (const unsigned long n : {3UL, 101UL, 300UL, 301UL, 702UL, 4099UL}) {
        std::vector<double> want_x(n), want_w(n);
        for (unsigned long p = 0; p < n; ++p) {
            const FaithfulPair pair = faithful_pair(n, n - p);
            want_x[p] = pair.x;
            want_w[p] = pair.weight;
        }
        // Chunk lengths 1, 3, 13 and 0, each tried on 1, 2 and 5 threads with serial_work set to
        // 1.
        for (const unsigned long chunk : {1UL, 3UL, 13UL, 0UL}) {
            kelvor::engine::Options split;
            split.serial_work = 1;
            split.chunk = chunk;
            for (const int threads : {1, 2, 5}) {
                omp_set_num_threads(threads);
                std::vector<double> x(n, -7.0), w(n, -7.0);
                // Every split must reproduce the pair-by-pair rule in want_x and want_w bit for
                // bit. The −7.0 fill catches positions that are left unwritten.
                kelvor::detail::roots_legendre_faithful_slice(n, 0, n, x.data(), w.data(), split);
                for (unsigned long p = 0; p < n; ++p) {
                    ASSERT_TRUE(same_bits(x[p], want_x[p]) && same_bits(w[p], want_w[p]))
                        << "n=" << n << " chunk=" << chunk << " threads=" << threads << " position "
                        << p;
                }
            }
        }
    }
    // Restores the thread count that was in effect before the loop.
    omp_set_num_threads(before);
}

TEST(FaithfulRule, RefusesImpossibleLengths) {
    // Order 2^60 would need 2^63 bytes for each of the two vectors. The call must throw
    // std::length_error instead.
    EXPECT_THROW(kelvor::roots_legendre_faithful(1UL << 60), std::length_error);
}

}  // namespace
