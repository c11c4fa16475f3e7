// Values and structure of the core's results: single pairs (tables up to
// order 100, the asymptotic evaluator above), known whole rules and the Newton
// reference solver. Whole rules and slices against the pairs, and their
// independence of lanes, chunks and threads, are tested in test_fast_paths.cpp;
// inputs at and beyond the edges of the domain in test_invalid_inputs.cpp.
//
// Doubles are compared with ==: the values below are the doubles that the
// algorithms define (correctly rounded table entries, results of the asymptotic
// formula and of the Newton iteration), or follow from them by the one IEEE
// operation that the algorithm prescribes (π − θ, cos θ).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "kelvor/kelvor.hpp"

namespace {

using kelvor::GLPair;
using kelvor::QuadPair;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kCosHalfPi = 6.123233995736766e-17;  // cos(kHalfPi), correctly rounded
constexpr unsigned long kMaxU64 = std::numeric_limits<unsigned long>::max();
constexpr unsigned long kTwo31 = 2147483648UL;
constexpr unsigned long kTwo53 = 9007199254740992UL;
constexpr unsigned long kTwo63 = 9223372036854775808UL;

constexpr double kSentinel = -12345.5;

// Lower half of the rule: θ ≤ π/2, i.e. k ≤ (n + 1)/2, decided without overflow.
bool lower_half(unsigned long n, unsigned long k) { return k - 1 <= n - k; }

double ulp_above(double x) { return std::nextafter(x, INFINITY); }
double ulp_below(double x) { return std::nextafter(x, -INFINITY); }

// ---------------------------------------------------------------------------
// Single pairs: known values
// ---------------------------------------------------------------------------

struct KnownPair {
    unsigned long n;
    unsigned long k;
    double theta;
    double weight;
};

std::ostream& operator<<(std::ostream& os, const KnownPair& p) {
    return os << "GLPair(" << p.n << ", " << p.k << ")";
}

class KnownPairs : public ::testing::TestWithParam<KnownPair> {};

TEST_P(KnownPairs, AreReturnedBitForBit) {
    const KnownPair& want = GetParam();
    const QuadPair got = GLPair(want.n, want.k);
    EXPECT_EQ(got.theta, want.theta);
    EXPECT_EQ(got.weight, want.weight);
}

// Orders up to 100 come from tables of correctly rounded values; the middle
// weight of an odd order is 2 / P_n'(0)² in double (not always correctly rounded:
// n = 75 lands 1.25 ulp above the nearest double of the exact weight).
INSTANTIATE_TEST_SUITE_P(
    TabulatedOrders, KnownPairs,
    ::testing::Values(KnownPair{1, 1, 1.5707963267948966, 2.0},
                      KnownPair{2, 1, 0.9553166181245093, 1.0},
                      KnownPair{2, 2, 2.186276035465284, 1.0},
                      KnownPair{3, 1, 0.684719203002283, 0.5555555555555556},
                      KnownPair{3, 2, 1.5707963267948966, 0.8888888888888888},
                      KnownPair{3, 3, 2.4568734505875103, 0.5555555555555556},
                      KnownPair{4, 1, 0.533295680249127, 0.34785484513745385},
                      KnownPair{4, 2, 1.2238995864703726, 0.6521451548625461},
                      KnownPair{4, 3, 1.9176930671194206, 0.6521451548625461},
                      KnownPair{4, 4, 2.608296973340666, 0.34785484513745385},
                      KnownPair{5, 1, 0.43663494922552215, 0.23692688505618908},
                      KnownPair{5, 2, 1.0021768036431216, 0.47862867049936647},
                      KnownPair{5, 3, 1.5707963267948966, 0.5688888888888889},
                      KnownPair{5, 4, 2.1394158499466718, 0.47862867049936647},
                      KnownPair{5, 5, 2.704957704364271, 0.23692688505618908},
                      KnownPair{59, 30, 1.5707963267948966, 0.05279801262199043},
                      KnownPair{75, 38, 1.5707963267948966, 0.04160958636214142},
                      KnownPair{99, 1, 0.02416899936118312, 0.0007494736467374053},
                      KnownPair{99, 49, 1.5392229300352103, 0.03155766036791123},
                      KnownPair{99, 50, 1.5707963267948966, 0.031573396892175656},
                      KnownPair{99, 99, 3.11742365422861, 0.0007494736467374053},
                      KnownPair{100, 1, 0.023928513799576872, 0.0007346344905056717},
                      KnownPair{100, 50, 1.5551667060340237, 0.031255423453863354},
                      KnownPair{100, 51, 1.5864259475557694, 0.031255423453863354},
                      KnownPair{100, 100, 3.1176641397902163, 0.0007346344905056717}));

// Above order 100 every pair comes from the Bessel-zero asymptotics: k = 20 is
// the last index with both table values, k = 21 mixes series zero and table
// J1², k = 22 takes both from the series.
INSTANTIATE_TEST_SUITE_P(
    AsymptoticOrders, KnownPairs,
    ::testing::Values(KnownPair{101, 1, 0.02369276681165102, 0.0007202317064018636},
                      KnownPair{101, 20, 0.6113124311515366, 0.017763820455611815},
                      KnownPair{101, 21, 0.6422629911544193, 0.018539692682293357},
                      KnownPair{101, 22, 0.6732136378974871, 0.019297805217917633},
                      KnownPair{101, 51, 1.5707963267948966, 0.03095127623975655},
                      KnownPair{102, 51, 1.5554716669146738, 0.030645720850972814},
                      KnownPair{1000, 1, 0.002403623645771929, 7.41333841643207e-06},
                      KnownPair{1000, 500, 1.5692263156698176, 0.003140018380182868},
                      KnownPair{1000000, 1, 2.4048243552834945e-06, 7.420753950655385e-12},
                      KnownPair{kMaxU64, 1, 1.3036585470512109e-19, 2.1807657677258107e-38},
                      KnownPair{kMaxU64, 2147483647, 3.657295196039073e-10, 6.228596045987787e-29},
                      // n above 2^53 is rounded to a double first: 2^53 + 1 answers as 2^53.
                      KnownPair{kTwo53, 1, 2.66989270436088e-16, 9.146794582635439e-32},
                      KnownPair{kTwo53 + 1, 1, 2.66989270436088e-16, 9.146794582635439e-32}));

// Two entries of the tables lie within 2.1e-4 ulp of a rounding tie; a careless
// table generator gets them wrong.
TEST(TabulatedPairs, NearTieEntriesAreTheNearestDoubles) {
    EXPECT_EQ(GLPair(91, 27).theta, 0.9184551580529615);
    EXPECT_EQ(GLPair(62, 14).weight, 0.03203940058162468);
}

// The middle node of an odd order above 100 is not forced to π/2.
TEST(AsymptoticPairs, MiddleAnglesOfOddOrdersLieWithinOneUlpOfHalfPi) {
    EXPECT_EQ(GLPair(103, 52).theta, 1.5707963267948963);
    EXPECT_EQ(GLPair(105, 53).theta, 1.5707963267948968);
    const double lo = ulp_below(kHalfPi);
    const double hi = ulp_above(kHalfPi);
    for (unsigned long n = 101; n <= 200001; n += 2) {
        const double theta = GLPair(n, (n + 1) / 2).theta;
        ASSERT_TRUE(lo <= theta && theta <= hi) << "n = " << n << ", theta = " << theta;
    }
}

TEST(QuadPairRecord, XIsTheCosineOfTheAngle) {
    EXPECT_EQ(GLPair(1, 1).x(), kCosHalfPi);
    EXPECT_EQ(GLPair(2, 1).x(), 0.5773502691896257);
    EXPECT_EQ(GLPair(2, 2).x(), -0.5773502691896257);
    // π − θ in double: mirrored positions are not exact negatives of each other.
    EXPECT_EQ(GLPair(4, 2).x(), 0.3399810435848563);
    EXPECT_EQ(GLPair(4, 3).x(), -0.3399810435848562);
    QuadPair p(0.5, 0.25);
    EXPECT_EQ(p.theta, 0.5);
    EXPECT_EQ(p.weight, 0.25);
    EXPECT_EQ(p.x(), std::cos(0.5));
    const QuadPair zero;
    EXPECT_EQ(zero.theta, 0.0);
    EXPECT_EQ(zero.weight, 0.0);
}

// ---------------------------------------------------------------------------
// Single pairs: structure of the rule
// ---------------------------------------------------------------------------

// Node k > (n + 1)/2 is π − θ of its mirror n + 1 − k (one double subtraction)
// with the very same weight.
void expect_reflection(unsigned long n, unsigned long k) {
    const QuadPair upper = GLPair(n, k);
    const QuadPair mirror = GLPair(n, n + 1 - k);
    ASSERT_EQ(upper.theta, kPi - mirror.theta) << "n = " << n << ", k = " << k;
    ASSERT_EQ(upper.weight, mirror.weight) << "n = " << n << ", k = " << k;
}

TEST(Reflection, HoldsForEveryPairUpToOrder300) {
    for (unsigned long n = 1; n <= 300; ++n) {
        for (unsigned long k = n / 2 + 1; k <= n; ++k) {
            if (!lower_half(n, k)) expect_reflection(n, k);
        }
    }
}

TEST(Reflection, HoldsForLargeOrdersUpToTheLastIndex) {
    const unsigned long orders[] = {
        1000,       1001,       12345,  100001,     4294967295UL, 4294967296UL, 8589934593UL,
        kTwo53 + 1, kTwo63 - 1, kTwo63, kTwo63 + 1, kMaxU64 - 1,  kMaxU64};
    for (unsigned long n : orders) {
        const unsigned long middle =
            n / 2 + 1;  // first index of the upper half (odd n: one past the centre)
        const unsigned long ks[] = {n, n - 1, n - 19, n - 20, n - 21, middle + 1, middle + (n % 2)};
        for (unsigned long k : ks) {
            if (!lower_half(n, k)) expect_reflection(n, k);
        }
    }
}

// For orders ≥ 2^63 a test of the half written as n ≥ 2k − 1 wraps around for
// k > 2^63 and sends upper-half indices to the evaluator unmirrored.
TEST(Reflection, UpperIndicesAbove2To63AreMirrored) {
    const unsigned long n = kMaxU64 - 1;
    const QuadPair far = GLPair(n, kMaxU64 - 4);  // k = 2^64 − 5, the mirror of k = 4
    const QuadPair near = GLPair(n, 4);
    EXPECT_EQ(far.theta, kPi - near.theta);
    EXPECT_EQ(far.weight, near.weight);
    // ≈ 1.1e-37, where the unmirrored index would give ≈ 2.1e-35.
    EXPECT_GT(far.weight, 1.0e-37);
    EXPECT_LT(far.weight, 1.2e-37);
    EXPECT_GT(far.theta, kHalfPi);

    for (unsigned long big : {kMaxU64, kMaxU64 - 1, kTwo63 + 1}) {
        for (unsigned long k : {big, big - 1, big - 7, kTwo63 + 1, kTwo63 + 2}) {
            if (!lower_half(big, k)) expect_reflection(big, k);
        }
    }
}

// Every pair is a node inside (0, π) with a positive finite weight, and the
// angles increase strictly with k.
TEST(Monotonicity, AnglesIncreaseStrictlyWithKUpToOrder3000) {
    for (unsigned long n = 1; n <= 3000; ++n) {
        double previous = 0.0;
        for (unsigned long k = 1; k <= n; ++k) {
            const QuadPair p = GLPair(n, k);
            ASSERT_LT(previous, p.theta) << "n = " << n << ", k = " << k;
            ASSERT_LT(p.theta, kPi) << "n = " << n << ", k = " << k;
            ASSERT_TRUE(std::isfinite(p.weight) && p.weight > 0.0) << "n = " << n << ", k = " << k;
            previous = p.theta;
        }
    }
}

TEST(Monotonicity, WeightsIncreaseStrictlyTowardsTheCentreUpToOrder3000) {
    for (unsigned long n = 2; n <= 3000; ++n) {
        double previous = GLPair(n, 1).weight;
        for (unsigned long k = 2; k <= (n + 1) / 2; ++k) {
            const double weight = GLPair(n, k).weight;
            ASSERT_LT(previous, weight) << "n = " << n << ", k = " << k;
            previous = weight;
        }
    }
}

// Orders ≥ 2^32 − 1 have lower-half indices above 2^31 − 1 near the centre.
// They must be carried whole: a truncated index would jump back to the start
// of the rule (or produce nonsense) instead of continuing the even spacing
// θ_{k+1} − θ_k ≈ π/(n + ½), and the weights follow w ≈ π sin θ/(n + ½).
TEST(LargeIndices, AboveInt32RangeContinueTheRule) {
    const unsigned long n = 8589934593UL;  // 2^33 + 1
    const double spacing = kPi / (static_cast<double>(n) + 0.5);
    const unsigned long ks[] = {kTwo31 - 2, kTwo31 - 1,   kTwo31,          kTwo31 + 1,
                                kTwo31 + 2, 3221225472UL, (n + 1) / 2 - 1, (n + 1) / 2};
    QuadPair previous = GLPair(n, ks[0]);
    for (unsigned long k : ks) {
        const QuadPair p = GLPair(n, k);
        ASSERT_TRUE(std::isfinite(p.theta) && std::isfinite(p.weight)) << "k = " << k;
        EXPECT_GT(p.theta, 0.0) << "k = " << k;
        EXPECT_LE(p.theta, ulp_above(kHalfPi)) << "k = " << k;
        EXPECT_GT(p.weight, 0.0) << "k = " << k;
        EXPECT_NEAR(p.weight / (spacing * std::sin(p.theta)), 1.0, 1e-9) << "k = " << k;
        if (k != ks[0]) {
            EXPECT_LT(previous.theta, p.theta) << "k = " << k;
            EXPECT_LE(previous.weight, p.weight) << "k = " << k;
        }
        previous = p;
    }
    for (unsigned long k : {kTwo31 - 1, kTwo31, kTwo31 + 1}) {
        const double step = GLPair(n, k + 1).theta - GLPair(n, k).theta;
        EXPECT_NEAR(step / spacing, 1.0, 1e-5) << "k = " << k;
    }
    // The centre of this odd order lies at π/2.
    EXPECT_NEAR(GLPair(n, (n + 1) / 2).theta, kHalfPi, 4e-16);
}

// ---------------------------------------------------------------------------
// Whole rules
// ---------------------------------------------------------------------------

struct KnownRule {
    unsigned long n;
    std::vector<double> nodes;
    std::vector<double> weights;
};

TEST(WholeRule, KnownSmallRules) {
    const KnownRule rules[] = {
        {0, {}, {}},
        {1, {kCosHalfPi}, {2.0}},
        {2, {-0.5773502691896257, 0.5773502691896257}, {1.0, 1.0}},
        {3,
         {-0.7745966692414833, kCosHalfPi, 0.7745966692414834},
         {0.5555555555555556, 0.8888888888888888, 0.5555555555555556}},
        {4,
         {-0.8611363115940525, -0.3399810435848562, 0.3399810435848563, 0.8611363115940526},
         {0.34785484513745385, 0.6521451548625461, 0.6521451548625461, 0.34785484513745385}},
    };
    for (const KnownRule& want : rules) {
        const auto [nodes, weights] = kelvor::roots_legendre(want.n);
        EXPECT_EQ(nodes, want.nodes) << "n = " << want.n;
        EXPECT_EQ(weights, want.weights) << "n = " << want.n;
    }
}

TEST(WholeRule, EndsAndCentresOfOrders99To101) {
    const auto [x99, w99] = kelvor::roots_legendre(99);
    EXPECT_EQ(x99[49], kCosHalfPi);
    EXPECT_EQ(w99[49], 0.031573396892175656);
    EXPECT_EQ(w99[0], 0.0007494736467374053);
    EXPECT_EQ(w99[98], 0.0007494736467374053);

    const auto [x100, w100] = kelvor::roots_legendre(100);
    EXPECT_EQ(x100[0], -0.9997137267734413);
    EXPECT_EQ(x100[99], 0.9997137267734413);
    EXPECT_EQ(w100[0], 0.0007346344905056717);
    EXPECT_EQ(w100[99], 0.0007346344905056717);

    // Order 101 takes every pair from the asymptotics; its centre angle is
    // exactly the double π/2, so its node is that angle's cosine.
    const auto [x101, w101] = kelvor::roots_legendre(101);
    EXPECT_EQ(x101[100], std::cos(0.02369276681165102));
    EXPECT_EQ(x101[0], std::cos(kPi - 0.02369276681165102));
    EXPECT_EQ(w101[0], 0.0007202317064018636);
    EXPECT_EQ(w101[100], 0.0007202317064018636);
    EXPECT_EQ(x101[50], kCosHalfPi);
    EXPECT_EQ(w101[50], 0.03095127623975655);
    EXPECT_EQ(x101[80], std::cos(0.6422629911544193));  // node 21 from x = +1
    EXPECT_EQ(w101[80], 0.018539692682293357);
}

// ---------------------------------------------------------------------------
// Newton reference solver
// ---------------------------------------------------------------------------

TEST(Newton, KnownSmallRules) {
    const KnownRule rules[] = {
        {1, {0.0}, {2.0}},
        {2, {-0.5773502691896257, 0.5773502691896257}, {1.0000000000000002, 1.0000000000000002}},
        {4,
         {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526},
         {0.34785484513745374, 0.6521451548625464, 0.6521451548625464, 0.34785484513745374}},
    };
    for (const KnownRule& want : rules) {
        const int n = static_cast<int>(want.n);
        std::vector<double> x(want.n, kSentinel);
        std::vector<double> w(want.n, kSentinel);
        kelvor::roots_legendre_brute(n, x.data(), w.data());
        EXPECT_EQ(x, want.nodes) << "n = " << n;
        EXPECT_EQ(w, want.weights) << "n = " << n;
    }
    // n = 1: −u is stored first and u last, so the node is +0.0.
    std::vector<double> x(1), w(1);
    kelvor::roots_legendre_brute(1, x.data(), w.data());
    EXPECT_FALSE(std::signbit(x[0]));
}

// The weight uses the derivative of the last Newton iteration, taken at the
// previous iterate: 0.5555555555555527 rather than 0.5555555555555552.
TEST(Newton, Order3WeightUsesTheLastIterationsDerivative) {
    std::vector<double> x(3, kSentinel);
    std::vector<double> w(3, kSentinel);
    kelvor::roots_legendre_brute(3, x.data(), w.data());
    EXPECT_EQ(x[0], -0.7745966692414834);
    EXPECT_EQ(x[2], 0.7745966692414834);
    EXPECT_LT(std::fabs(x[1]), 1e-30);
    EXPECT_EQ(w[0], 0.5555555555555527);
    EXPECT_EQ(w[1], 0.8888888888888888);
    EXPECT_EQ(w[2], 0.5555555555555527);
}

void expect_newton_rule_is_symmetric(int n) {
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> x(size + 1, kSentinel);
    std::vector<double> w(size + 1, kSentinel);
    kelvor::roots_legendre_brute(n, x.data(), w.data());
    ASSERT_EQ(x[size], kSentinel) << "n = " << n;  // nothing written past n
    ASSERT_EQ(w[size], kSentinel) << "n = " << n;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t m = size - 1 - i;
        ASSERT_EQ(w[i], w[m]) << "n = " << n << ", i = " << i;
        if (i != m) {
            ASSERT_EQ(x[i], -x[m]) << "n = " << n << ", i = " << i;
        } else {
            ASSERT_LT(std::fabs(x[i]), 1e-15) << "n = " << n;
        }
        ASSERT_TRUE(std::isfinite(w[i]) && w[i] > 0.0) << "n = " << n << ", i = " << i;
        ASSERT_TRUE(x[i] > -1.0 && x[i] < 1.0) << "n = " << n << ", i = " << i;
    }
    for (std::size_t i = 0; i + 1 < size; ++i) {
        ASSERT_LT(x[i], x[i + 1]) << "n = " << n << ", i = " << i;
    }
}

// Exactly n elements of each buffer written: exact negatives ascending inside
// (−1, 1), positive weights symmetric about the centre.
TEST(Newton, NodesAreExactNegativesAndIncreaseUpToOrder300) {
    for (int n = 1; n <= 300; ++n) expect_newton_rule_is_symmetric(n);
    for (int n : {511, 1000, 1001}) expect_newton_rule_is_symmetric(n);
}

TEST(Newton, NonPositiveOrdersWriteNothing) {
    for (int n : {0, -1, -2, std::numeric_limits<int>::min()}) {
        kelvor::roots_legendre_brute(n, nullptr, nullptr);
        double x[2] = {kSentinel, kSentinel};
        double w[2] = {kSentinel, kSentinel};
        kelvor::roots_legendre_brute(n, x, w);
        EXPECT_EQ(x[0], kSentinel) << "n = " << n;
        EXPECT_EQ(x[1], kSentinel) << "n = " << n;
        EXPECT_EQ(w[0], kSentinel) << "n = " << n;
        EXPECT_EQ(w[1], kSentinel) << "n = " << n;
    }
}

}  // namespace
