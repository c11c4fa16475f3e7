// Gauss–Hermite nodes against the mpmath reference on file (every node of the
// orders 1 to 300 and 1000, and the extreme, central and random nodes of 40
// orders up to 2^16 and of 12 up to 10^6; tools/hermite_laguerre_sweep.py; and the
// nodes 40 and more from the edges of orders 10^6 to 2^60, tools/hermite_large_orders.py): x and w
// the nearest doubles unless the rounding test reports doubt, and then within one ulp; ln w within
// one ulp; the mirror images of the nodes below 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#define KELVOR_FAITHFUL_FMA 0
#include "families/hermite/hermite.hpp"
#include "numeric/scaled.hpp"

namespace {

using kelvor::GaussNode;
using kelvor::hermite::hermite_node;
using kelvor::hermite::HermiteWeight;

struct ReferenceLine {
    unsigned long n;
    unsigned long k;
    double x, w, log_w, scaled;
};

// The lines of a reference file, gzipped or not ("n k x w ln(w) scaled", float.hex).
std::vector<ReferenceLine> read_reference(const std::string& name) {
    const std::string command = "gzip -dcf '" KELVOR_TEST_DATA "/" + name + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::vector<ReferenceLine> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        if (buffer[0] == '#') {
            continue;
        }
        char* end = buffer;
        ReferenceLine line{};
        line.n = std::strtoul(end, &end, 10);
        line.k = std::strtoul(end, &end, 10);
        line.x = std::strtod(end, &end);
        line.w = std::strtod(end, &end);
        line.log_w = std::strtod(end, &end);
        line.scaled = std::strtod(end, &end);
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// The number of doubles from a to b (both finite, of one sign or zero).
std::int64_t ulps_apart(double a, double b) {
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (a == b) {
        return 0;
    }
    if ((ia < 0) != (ib < 0)) {
        return INT64_MAX;
    }
    return std::llabs(ia - ib);
}

struct Tally {
    long values = 0;
    long in_doubt = 0;
    long not_nearest = 0;
    long log_not_nearest = 0;
};

// x and w (and the scaled weight): nearest, or within one ulp where in doubt;
// ln w within one ulp.
void expect_node(const GaussNode& got, const ReferenceLine& want, bool mirrored, Tally& tally) {
    const double sign = mirrored ? -1.0 : 1.0;
    const std::int64_t allowed = got.in_doubt ? 1 : 0;
    const char* what = mirrored ? " (mirror image)" : "";
    EXPECT_LE(ulps_apart(got.x, sign * want.x), allowed)
        << "x of n=" << want.n << " k=" << want.k << what;
    EXPECT_LE(ulps_apart(got.weight, want.w), allowed) << "w of n=" << want.n << " k=" << want.k;
    EXPECT_LE(ulps_apart(got.scaled_weight, want.scaled), allowed)
        << "scaled w of n=" << want.n << " k=" << want.k;
    EXPECT_LE(ulps_apart(got.log_weight, want.log_w), 1)
        << "ln w of n=" << want.n << " k=" << want.k;
    tally.values += 1;
    tally.in_doubt += got.in_doubt;
    tally.not_nearest +=
        got.x != sign * want.x || got.weight != want.w || got.scaled_weight != want.scaled;
    tally.log_not_nearest += got.log_weight != want.log_w;
}

struct SweepCase {
    const char* file;
    HermiteWeight kind;
};

class HermiteSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(HermiteSweep, EveryNodeAgreesWithTheReference) {
    const std::vector<ReferenceLine> lines = read_reference(GetParam().file);
    ASSERT_GT(lines.size(), 10U);  // the file was found and read
    Tally tally;
    for (const ReferenceLine& line : lines) {
        expect_node(hermite_node(line.n, line.k, GetParam().kind), line, false, tally);
        if (2 * line.k != line.n + 1) {
            expect_node(hermite_node(line.n, line.n + 1 - line.k, GetParam().kind), line, true,
                        tally);
        }
    }
    std::printf(
        "%s: %ld nodes, %ld in doubt, %ld not the nearest doubles, %ld ln w not the nearest\n",
        GetParam().file, tally.values, tally.in_doubt, tally.not_nearest, tally.log_not_nearest);
    EXPECT_LE(tally.not_nearest, tally.in_doubt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HermiteSweep,
    ::testing::Values(SweepCase{"hermite_orders.txt.gz", HermiteWeight::physicists},
                      SweepCase{"hermite_prob_orders.txt.gz", HermiteWeight::probabilists},
                      SweepCase{"hermite_samples.txt", HermiteWeight::physicists},
                      SweepCase{"hermite_samples_1e6.txt", HermiteWeight::physicists},
                      SweepCase{"hermite_large_orders.txt", HermiteWeight::physicists}));

// Orders beyond the reference file: increasing nodes, symmetric bit for bit,
// and the weights' sum, taken in log space, against √π.
TEST(Hermite, WeightsOfALargeRuleSumToTheRootOfPi) {
    for (unsigned long n : {1501UL, 2048UL}) {
        std::vector<GaussNode> rule;
        long double total = 0.0L;
        for (unsigned long k = 1; k <= n; ++k) {
            rule.push_back(hermite_node(n, k, HermiteWeight::physicists));
            total += std::exp(static_cast<long double>(rule.back().log_weight));
        }
        for (unsigned long i = 0; i < n; ++i) {
            ASSERT_TRUE(i == 0 || rule[i].x > rule[i - 1].x) << "n=" << n << " k=" << i + 1;
            ASSERT_EQ(rule[i].x, -rule[n - 1 - i].x) << "n=" << n << " k=" << i + 1;
            ASSERT_EQ(rule[i].log_weight, rule[n - 1 - i].log_weight)
                << "n=" << n << " k=" << i + 1;
        }
        EXPECT_NEAR(static_cast<double>(total), std::sqrt(M_PI), 1e-14) << "n=" << n;
    }
}

// Rounding m·2^e once into the subnormal range: a double-double whose high
// part alone sits on a midpoint of the subnormal grid is decided by its low
// part, and exact midpoints go to even. (Rounding hi alone would give 0 for
// the third case and 2^-1023 for the last.)
TEST(ScaledRounding, SubnormalsAreRoundedOnceToTheNearest) {
    using kelvor::scaled_detail::round_scaled;
    using kelvor::scaled_detail::Scaled;
    const double unit = std::ldexp(1.0, -1074);
    const struct {
        double hi, lo;
        long exponent;
        double expected;
    } cases[] = {
        {1.5, 0.0, -1075, unit},                 // ¾ unit
        {1.0, 0.0, -1075, 0.0},                  // ½ unit: a tie, to even
        {1.0, 0x1p-60, -1075, unit},             // just above ½ unit
        {1.0, -0x1p-60, -1075, 0.0},             // just below
        {1.0, 0.0, -1076, 0.0},                  // ¼ unit
        {1.5, 0.0, -1074, 2 * unit},             // 1½ units: a tie, to even
        {1.5, -0x1p-60, -1074, unit},            // just below 1½ units
        {1.0 + 0x1p-52, 0.0, -1023, 0x1p-1023},  // 2^51 + ½ units: a tie, to even
        {1.0 + 0x1p-52, 0x1p-70, -1023, 0x1p-1023 + unit},
        {1.0 + 0x1p-52, 0.0, -1022, 0x1p-1022 + 0x1p-1074},  // normal: exact
        {1.0, 0.0, 1024, HUGE_VAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_scaled(Scaled{{c.hi, c.lo}, c.exponent}), c.expected)
            << c.hi << " + " << c.lo << " times 2^" << c.exponent;
    }
}

TEST(Hermite, RefusesNodesOutsideTheRule) {
    const unsigned long too_large = kelvor::hermite::kHermiteMaxOrder + 1;
    // and the nodes within 39 of the edges beyond the recurrence's orders
    const unsigned long beyond = kelvor::hermite::kHermiteRecurrenceMaxOrder + 1;
    const unsigned long cases[][2] = {
        {0, 1},      {5, 0},       {5, 6},           {too_large, 1},
        {beyond, 1}, {beyond, 39}, {beyond, beyond}, {beyond, beyond - 38}};
    for (const auto& c : cases) {
        EXPECT_THROW(hermite_node(c[0], c[1], HermiteWeight::physicists), std::domain_error)
            << "n=" << c[0] << " k=" << c[1];
    }
}

}  // namespace
