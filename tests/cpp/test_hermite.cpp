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
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#define KELVOR_FAITHFUL_FMA 0
#include "families/hermite/bulk.hpp"
#include "families/hermite/hermite.hpp"
#include "numeric/scaled.hpp"
#include "reference_lines.hpp"

namespace {

using kelvor_tests::doubles_apart;
using kelvor_tests::parse_double;
using kelvor_tests::parse_order;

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
    std::vector<ReferenceLine> lines;
    for (const std::vector<std::string>& f :
         kelvor_tests::compressed_lines_of(KELVOR_TEST_DATA "/" + name)) {
        lines.push_back({parse_order(f[0]), parse_order(f[1]), parse_double(f[2]),
                         parse_double(f[3]), parse_double(f[4]), parse_double(f[5])});
    }
    return lines;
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
    EXPECT_LE(doubles_apart(got.x, sign * want.x), allowed)
        << "x of n=" << want.n << " k=" << want.k << what;
    EXPECT_LE(doubles_apart(got.weight, want.w), allowed) << "w of n=" << want.n << " k=" << want.k;
    EXPECT_LE(doubles_apart(got.scaled_weight, want.scaled), allowed)
        << "scaled w of n=" << want.n << " k=" << want.k;
    EXPECT_LE(doubles_apart(got.log_weight, want.log_w), 1)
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
    using kelvor::numeric::round_scaled;
    using kelvor::numeric::Scaled;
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

// The unrounded double-double x and w e^{x²} of the bulk against the
// reference to 60 digits (`python tools/hermite_large_orders.py double-double`,
// which sums the expansion in t = x/√ν with arcsin, not in the evaluator's angles
// and series): near the largest zero, at every distance from the edge up to the
// switch between the two angles (m ≈ 3n/8) and near 0, both by the single
// double-double Newton step and by steps until they settle. The rounding test
// assumes 2^−96; the margin checked is 2^−98. (The edge phase's series, summed to
// (2ψ)^29 at every angle, was 2^−76 off at m = n/4.)
TEST(HermiteBulk, DoubleDoubleValuesAgreeWithTheReference) {
    using kelvor::hermite::bulk_node;
    using kelvor::hermite::BulkNewton;
    const struct {
        unsigned long n, m;
        double x_hi, x_lo, scaled_hi, scaled_lo;
    } cases[] = {
        {1000UL, 40UL, 0x1.2a4a5430d6cc0p+5, 0x1.20557628b7700p-49, 0x1.0458cef50a756p-3,
         -0x1.ea5660d8db660p-59},
        {1000UL, 125UL, 0x1.c6b9c4c95859ap+4, -0x1.ce4716ec03598p-51, 0x1.748287a0c8966p-4,
         -0x1.07e1c03f98e77p-58},
        {1000UL, 250UL, 0x1.2197a22766b7ep+4, -0x1.d984a4a653a80p-52, 0x1.3a905dc1e7d00p-4,
         0x1.7fd8f54eb1cb5p-60},
        {1000UL, 374UL, 0x1.1e364b38e1c77p+3, 0x1.5e14bc7db20f4p-52, 0x1.2597d40c7046bp-4,
         0x1.74037443aa8b8p-58},
        {1000UL, 376UL, 0x1.19a04f9e080b5p+3, -0x1.24c3bb082989dp-53, 0x1.2566213ca3b01p-4,
         -0x1.83bd533d75f36p-65},
        {1000UL, 500UL, 0x1.1faa1db596660p-5, -0x1.6b8942cf41315p-59, 0x1.1faa2194f20c1p-4,
         -0x1.2bd6a16e36611p-60},
        {4097UL, 40UL, 0x1.52ce56887cff1p+6, -0x1.6729d6a1d9e54p-48, 0x1.92c7c56a7f8d1p-4,
         0x1.7800cf847bbd6p-58},
        {4097UL, 102UL, 0x1.3e403af8ce88dp+6, -0x1.a44ca72eb7ef6p-50, 0x1.29fc8a092babap-4,
         -0x1.5b6f1b3aeea7ap-61},
        {4097UL, 512UL, 0x1.cbd109bd7aed8p+5, -0x1.2ae6f449ffdf8p-51, 0x1.6ffacb013e914p-5,
         0x1.189262195dacep-60},
        {4097UL, 1024UL, 0x1.24c0325e00e3fp+5, 0x1.f8bf5a7b9117ap-53, 0x1.36d1b8fde5e8ep-5,
         -0x1.9844fffc36f35p-59},
        {4097UL, 1535UL, 0x1.1f4c53c06aaf8p+4, -0x1.fbf458bc6a3a4p-51, 0x1.220e3ff3a07a3p-5,
         0x1.18b1b361cfcf1p-59},
        {4097UL, 1537UL, 0x1.1e2a4b7d427abp+4, -0x1.08e8dad571144p-50, 0x1.220248b574bd4p-5,
         -0x1.570971ba6e32bp-62},
        {4097UL, 2048UL, 0x1.1c4adede6b8fep-5, 0x1.b1ee0cbd1e513p-59, 0x1.1c4adfc811f96p-5,
         -0x1.cc2e62a753b2ap-59},
        {1000000UL, 40UL, 0x1.60f982b961200p+10, -0x1.d49d29bc68a06p-45, 0x1.3e279c4591b10p-5,
         -0x1.91b536c04211dp-60},
        {1000000UL, 25000UL, 0x1.368a4f4dd472dp+10, -0x1.112172f344735p-45, 0x1.308c02afe9387p-8,
         0x1.bc036ff8bc4b3p-65},
        {1000000UL, 125000UL, 0x1.c0cdf2a6e34dep+9, -0x1.c9bb39f38b0f7p-45, 0x1.78cb19885f4b3p-9,
         0x1.a9920e88224dbp-63},
        {1000000UL, 250000UL, 0x1.1da703afef80dp+9, -0x1.0ea02a9fcb3e3p-45, 0x1.3e4c02b3d52c3p-9,
         -0x1.19d304613c42bp-67},
        {1000000UL, 374999UL, 0x1.17839b2cce63ap+8, 0x1.2f293d24b5a53p-48, 0x1.29072e904d341p-9,
         0x1.c9e44dc729bd3p-63},
        {1000000UL, 375001UL, 0x1.17827225a63dcp+8, -0x1.b3d569d561cd9p-47, 0x1.290721bb7e9dfp-9,
         0x1.37a2905342b16p-65},
        {1000000UL, 500000UL, 0x1.232b30261a5f3p-10, -0x1.90b378b5770eap-66, 0x1.232b30261aa10p-9,
         0x1.0b7bd0dc37d68p-64},
        {1152921504606846975UL, 40UL, 0x1.6a09e667dc969p+30, -0x1.a0261f192d394p-26,
         0x1.8d902d1cbcbc9p-12, 0x1.13a6097727f67p-67},
        {1152921504606846975UL, 28823037615171174UL, 0x1.3dfe2b3e6b874p+30, 0x1.71b423a6bf65bp-28,
         0x1.29687ee0c60a4p-28, -0x1.c8728192086a3p-85},
        {1152921504606846975UL, 144115188075855871UL, 0x1.cb934164f89efp+29, -0x1.5636988293738p-25,
         0x1.6ff64cae68806p-29, 0x1.3b9531d86e9dbp-83},
        {1152921504606846975UL, 288230376151711743UL, 0x1.2481ecb6fd457p+29, -0x1.9bcfdfb6d4972p-26,
         0x1.36d639663aac6p-29, 0x1.97e6b2ad413e5p-84},
        {1152921504606846975UL, 432345564227567614UL, 0x1.1e3811846868bp+28, 0x1.85fd511c23943p-29,
         0x1.2210ff37eb796p-29, 0x1.1055d68b7ff35p-84},
        {1152921504606846975UL, 432345564227567616UL, 0x1.1e3811846868bp+28, -0x1.7c495aa766bd4p-30,
         0x1.2210ff37eb796p-29, 0x1.0a5c3c5c1c447p-84},
        {1152921504606846975UL, 576460752303423487UL, 0x1.1c5831add62e4p-29, 0x1.5117cf8bb7cbcp-84,
         0x1.1c5831add62e4p-29, 0x1.5117cf8bb7cbcp-84},
    };
    for (const auto& c : cases) {
        for (BulkNewton newton : {BulkNewton::one_step, BulkNewton::settle}) {
            const auto node = bulk_node(c.n, c.m, newton);
            const char* way = newton == BulkNewton::one_step ? "one step" : "settled";
            EXPECT_TRUE(node.settled) << "n=" << c.n << " m=" << c.m << " " << way;
            const double x_error = std::fabs((node.x.hi - c.x_hi) + (node.x.lo - c.x_lo));
            const double w_error =
                std::fabs((node.scaled.hi - c.scaled_hi) + (node.scaled.lo - c.scaled_lo));
            EXPECT_LE(x_error, 0x1p-98 * c.x_hi) << "n=" << c.n << " m=" << c.m << " " << way;
            EXPECT_LE(w_error, 0x1p-98 * c.scaled_hi) << "n=" << c.n << " m=" << c.m << " " << way;
        }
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
