// Generalized Gauss–Laguerre nodes against the mpmath reference on file (every
// node of the orders 1 to 60 and 300 for α = −0.9, −0.5, 0, 0.5, 2, 10, 100,
// of order 1000 for α = 0 and 100, and the extreme, central and random nodes of
// 42 orders up to 2^16 over the same α, and the orders 1 to 6 and 50 at the
// edges α = −0.999, 10^−300 and 170; tools/hermite_laguerre_sweep.py): x and
// w the nearest doubles unless the rounding test reports doubt, and then within
// one ulp; ln w within one ulp. A larger sweep made by the same script is
// checked too when KELVOR_LAGUERRE_SWEEP names it.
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
#include "families/laguerre/laguerre.hpp"
#include "numeric/log_gamma.hpp"
#include "reference_lines.hpp"

namespace {

using kelvor_tests::doubles_apart;
using kelvor_tests::parse_double;
using kelvor_tests::parse_order;

using kelvor::GaussNode;
using kelvor::laguerre::laguerre_node;

struct ReferenceLine {
    double alpha;
    unsigned long n;
    unsigned long k;
    double x, w, log_w, scaled;
};

// The lines of a reference file, gzipped or not ("alpha n k x w ln(w) w*exp(x)", float.hex).
std::vector<ReferenceLine> read_reference(const std::string& path) {
    std::vector<ReferenceLine> lines;
    for (const std::vector<std::string>& f : kelvor_tests::compressed_lines_of(path)) {
        lines.push_back({parse_double(f[0]), parse_order(f[1]), parse_order(f[2]),
                         parse_double(f[3]), parse_double(f[4]), parse_double(f[5]),
                         parse_double(f[6])});
    }
    return lines;
}

void check_file(const std::string& path) {
    const std::vector<ReferenceLine> lines = read_reference(path);
    ASSERT_GT(lines.size(), 10U) << path;  // the file was found and read
    long in_doubt = 0, not_nearest = 0, log_not_nearest = 0;
    for (const ReferenceLine& want : lines) {
        const GaussNode got = laguerre_node(want.n, want.k, want.alpha);
        const std::int64_t allowed = got.in_doubt ? 1 : 0;
        const std::string where = " of n=" + std::to_string(want.n) +
                                  " k=" + std::to_string(want.k) +
                                  " alpha=" + std::to_string(want.alpha);
        EXPECT_LE(doubles_apart(got.x, want.x), allowed) << "x" << where;
        EXPECT_LE(doubles_apart(got.weight, want.w), allowed) << "w" << where;
        EXPECT_LE(doubles_apart(got.scaled_weight, want.scaled), allowed) << "scaled w" << where;
        EXPECT_LE(doubles_apart(got.log_weight, want.log_w), 1) << "ln w" << where;
        in_doubt += got.in_doubt;
        not_nearest += got.x != want.x || got.weight != want.w || got.scaled_weight != want.scaled;
        log_not_nearest += got.log_weight != want.log_w;
    }
    std::printf(
        "%s: %zu nodes, %ld in doubt, %ld not the nearest doubles, %ld ln w not the nearest\n",
        path.c_str(), lines.size(), in_doubt, not_nearest, log_not_nearest);
    EXPECT_LE(not_nearest, in_doubt);
}

class LaguerreSweep : public ::testing::TestWithParam<const char*> {};

TEST_P(LaguerreSweep, EveryNodeAgreesWithTheReference) {
    check_file(std::string(KELVOR_TEST_DATA) + "/" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, LaguerreSweep,
                         ::testing::Values("laguerre_orders.txt.gz", "laguerre_1000.txt.gz",
                                           "laguerre_samples.txt", "laguerre_edges.txt"));

TEST(Laguerre, LargerSweepNamedByTheEnvironment) {
    const char* path = std::getenv("KELVOR_LAGUERRE_SWEEP");
    if (path == nullptr) {
        GTEST_SKIP() << "KELVOR_LAGUERRE_SWEEP not set";
    }
    check_file(path);
}

// ln Γ against values from mpmath (loggamma at 50 digits, nearest doubles),
// through the shift to Stirling's range and without it: within an ulp, and 0
// exactly at 1 and 2.
TEST(Laguerre, LogGammaOfTheWeightsMass) {
    const struct {
        double z, log_gamma;
    } cases[] = {
        {0.1, 0x1.2058e35f3deeep+1},  // the double 0.1
        {0.5, 0x1.250d048e7a1bdp-1},  // ln √π
        {1.0, 0.0},                   // exactly
        {2.0, 0.0},
        {1.0 + 0x1p-30, -0x1.2788cfc066f7fp-31},  // near the zeros of ln Γ
        {2.0 - 0x1p-20, -0x1.b0ee4bcebc334p-22},
        {3.0, 0x1.62e42fefa39efp-1},    // ln 2
        {101.0, 0x1.6bbd47b7669b6p+8},  // ln 100!
        {1001.0, 0x1.71820d04e2eb6p+12},
    };
    for (const auto& c : cases) {
        const kelvor::faithful_detail::DD got = kelvor::numeric::log_gamma({c.z, 0.0});
        EXPECT_LE(doubles_apart(got.hi + got.lo, c.log_gamma), 1) << "z=" << c.z;
    }
}

TEST(Laguerre, RefusesNodesAndParametersOutsideTheRule) {
    const struct {
        unsigned long n, k;
        double alpha;
    } cases[] = {
        {0, 1, 0.0},      {5, 0, 0.0},
        {5, 6, 0.0},      {kelvor::laguerre::kLaguerreMaxOrder + 1, 1, 0.0},
        {5, 1, -1.0},     {5, 1, NAN},
        {5, 1, HUGE_VAL}, {5, 1, 170.5},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(laguerre_node(c.n, c.k, c.alpha), std::domain_error)
            << "n=" << c.n << " k=" << c.k << " alpha=" << c.alpha;
    }
}

}  // namespace
