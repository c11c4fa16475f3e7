// Inputs at and beyond the edges of the domain.
// Meant to run under AddressSanitizer and UndefinedBehaviorSanitizer
// (tools/sanitize.sh): all buffers are sized exactly, so any write or read past
// the end is reported, and any signed overflow or bad shift aborts the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "kelvor/kelvor.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr unsigned long kMaxU64 = std::numeric_limits<unsigned long>::max();
constexpr unsigned long kMaxRuleLength = (1UL << 60) - 1;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A valid pair: an angle inside (0, π) and a positive finite weight. The upper
// half is π − θ' in one rounded subtraction, so once the mirror angle θ' drops
// below half an ulp of π (orders beyond about 10^16) the angle rounds to π itself.
void expect_valid_pair(const kelvor::QuadPair& p, unsigned long n, unsigned long k) {
    EXPECT_TRUE(p.theta > 0.0 && p.theta <= kPi) << "n=" << n << " k=" << k << " theta=" << p.theta;
    if (p.theta == kPi) {
        EXPECT_LE(kelvor::GLPair(n, n - k + 1).theta, 0x1p-52) << "n=" << n << " k=" << k;
    }
    EXPECT_TRUE(std::isfinite(p.weight) && p.weight > 0.0)
        << "n=" << n << " k=" << k << " weight=" << p.weight;
}

// Node k > (n + 1)/2 is π − θ of node n + 1 − k in one subtraction, same weight.
void expect_mirror(unsigned long n, unsigned long k) {
    const kelvor::QuadPair upper = kelvor::GLPair(n, k);
    const kelvor::QuadPair lower = kelvor::GLPair(n, n - k + 1);
    EXPECT_TRUE(same_bits(upper.theta, kPi - lower.theta)) << "n=" << n << " k=" << k;
    EXPECT_TRUE(same_bits(upper.weight, lower.weight)) << "n=" << n << " k=" << k;
}

struct Index {
    unsigned long n;
    unsigned long k;
};

TEST(InvalidPair, OutsideTheDomainGivesNaNPair) {
    constexpr unsigned long kTwo63 = 1UL << 63;
    const Index cases[] = {
        {0, 0},
        {0, 1},
        {0, kMaxU64},
        {1, 0},
        {1, 2},
        {2, 3},
        {3, kMaxU64},
        {5, 6},
        {99, 100},
        {100, 0},
        {100, 101},
        {101, 0},
        {101, 102},
        {101, kMaxU64},
        {200, kMaxU64},
        {1000, 1001},
        {1000, 2000},
        {kMaxU64, 0},
        {kMaxU64 - 1, kMaxU64},
        {kMaxU64 - 1, 0},
        {kTwo63, kTwo63 + 1},
        {1UL << 32, (1UL << 32) + 1},
    };
    for (const Index& c : cases) {
        const kelvor::QuadPair p = kelvor::GLPair(c.n, c.k);
        EXPECT_TRUE(std::isnan(p.theta) && std::isnan(p.weight)) << "n=" << c.n << " k=" << c.k;
    }
}

TEST(ValidPair, OrdersNearTheTopOfTheIntegerRange) {
    // Orders where k, n − k or (n + 1)/2 sit at 2^31, 2^32, 2^63 or 2^64 − 1.
    const unsigned long orders[] = {
        (1UL << 31) - 1, 1UL << 31, (1UL << 32) - 2, (1UL << 32) - 1, 1UL << 32, (1UL << 32) + 1,
        (1UL << 40) + 1, 1UL << 63, (1UL << 63) + 1, kMaxU64 - 1,     kMaxU64,
    };
    for (const unsigned long n : orders) {
        const unsigned long half = n / 2 + n % 2;  // (n + 1)/2 without forming n + 1
        const unsigned long ks[] = {1, 2, 20, 21, 22, half - 1, half, half + 1, n - 1, n};
        for (const unsigned long k : ks) {
            expect_valid_pair(kelvor::GLPair(n, k), n, k);
            if (k > half) expect_mirror(n, k);
        }
    }
}

// n = 0 is empty; above 2^60 − 1 the size check throws before allocating,
// with the standard library's message; 2^60 − 1 passes it and cannot be allocated.
TEST(WholeRule, EmptyAndImpossibleOrders) {
    const auto empty = kelvor::roots_legendre(0);
    EXPECT_TRUE(empty.first.empty() && empty.second.empty());
    for (const unsigned long n : {kMaxRuleLength + 1, kMaxRuleLength + 2, 1UL << 63, kMaxU64}) {
        try {
            (void)kelvor::roots_legendre(n);
            ADD_FAILURE() << "no exception for n=" << n;
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "cannot create std::vector larger than max_size()") << "n=" << n;
        }
    }
    // AddressSanitizer aborts on an impossible allocation instead of throwing,
    // so that build skips it.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_THROW((void)kelvor::roots_legendre(kMaxRuleLength), std::bad_alloc);
#endif
}

struct Range {
    unsigned long start;
    unsigned long stop;
};

// Pieces of the largest rule the whole-rule generator accepts: its ends and
// its middle, compared with the single pairs they must equal.
TEST(Slice, EndsAndMiddleOfTheLargestRule) {
    const unsigned long n = kMaxRuleLength;
    const Range ranges[] = {{0, 3}, {n / 2 - 2, n / 2 + 2}, {n - 3, n}};
    for (const Range& r : ranges) {
        const std::size_t length = r.stop - r.start;
        std::vector<double> x(length);
        std::vector<double> w(length);
        kelvor::roots_legendre_slice(n, r.start, r.stop, x.data(), w.data());
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned long position = r.start + i;
            kelvor::QuadPair p = kelvor::GLPair(n, n - position);
            EXPECT_TRUE(same_bits(x[i], p.x())) << "position " << position;
            EXPECT_TRUE(same_bits(w[i], p.weight)) << "position " << position;
            // The outermost angles are near 2e-18, so cos θ rounds to ±1 there.
            EXPECT_TRUE(x[i] >= -1.0 && x[i] <= 1.0) << "position " << position;
            EXPECT_TRUE(std::isfinite(w[i]) && w[i] > 0.0) << "position " << position;
        }
    }
}

}  // namespace
