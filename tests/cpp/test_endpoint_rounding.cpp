// Correct rounding of the Gauss–Lobatto and Gauss–Radau evaluator by bound,
// test and precise path: the stated error bound against exact double-doubles,
// and the values nearest to a rounding midpoint (tools/endpoint_worst_cases.py,
// python-flint balls) through every kernel build, one and two threads, pairs,
// whole-rule slices, and the precise path forced on them.
#include <gtest/gtest.h>
#include <omp.h>
#if defined(__x86_64__)
#include <quadmath.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/endpoint/detail.hpp"
#include "families/endpoint/error_bound.hpp"
#include "families/endpoint/precise.hpp"
#include "kelvor/endpoint.hpp"
#include "simd/cpu.hpp"

namespace {

namespace detail = kelvor::endpoint_detail;
using detail::Rule;

#if defined(__x86_64__)
using Quad = __float128;
Quad quad_abs(Quad t) { return fabsq(t); }
#else
using Quad = long double;
static_assert(std::numeric_limits<Quad>::digits == 113, "the measurement needs binary128");
Quad quad_abs(Quad t) { return std::fabs(t); }
#endif

struct Build {
    const detail::Kernel* kernel;
    std::string name;
};

std::vector<Build> builds() {
    std::vector<Build> all{{&detail::dekker_kernel(), "dekker"}};
    if (kelvor::simd::runs_fused_multiply_add()) all.push_back({&detail::fma_kernel(), "fma"});
#if defined(__x86_64__)
    if (kelvor::simd::runs_fused_multiply_add() && kelvor::simd::runs_avx512())
        all.push_back({&detail::avx512_kernel(), "avx512"});
#endif
    return all;
}

// θ, π − θ, x, w: the order of NodeValues' fields and of the data files' names.
const char* const kQuantities[4] = {"theta", "theta_mirror", "x", "w"};

// A line "rule n k quantity a b" (rule lobatto or radau, the left Radau rule;
// k counted from x = +1; a and b doubles in float.hex form).
struct Entry {
    bool lobatto;
    unsigned long n;
    unsigned long k;
    int quantity;
    double a;
    double b;
};

std::string describe(const Entry& e) {
    return std::string(e.lobatto ? "lobatto " : "radau ") + std::to_string(e.n) + " " +
           std::to_string(e.k) + " " + kQuantities[e.quantity];
}

std::vector<Entry> read_entries(const std::string& name) {
    std::ifstream in(std::string(KELVOR_TEST_DATA) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string rule, quantity, a, b;
        Entry e{};
        fields >> rule >> e.n >> e.k >> quantity >> a >> b;
        e.lobatto = rule == "lobatto";
        e.quantity =
            static_cast<int>(std::find(kQuantities, kQuantities + 4, quantity) - kQuantities);
        EXPECT_LT(e.quantity, 4) << line;
        e.a = std::strtod(a.c_str(), nullptr);
        e.b = std::strtod(b.c_str(), nullptr);
        entries.push_back(e);
    }
    return entries;
}

TEST(EndpointRounding, KnownLobattoCaseRoundsToTheNearestOnEveryBuild) {
    // θ of node 25 of the 189-point Lobatto rule lies 2.76e-6 ulp from the
    // midpoint below 0x1.9dd4e6f2bc0dep-2 (python-flint); the double-double
    // once returned the double below.
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.kernel->pair(Rule::lobatto, 189, 25).theta, 0x1.9dd4e6f2bc0dep-2);
    }
    EXPECT_EQ(kelvor::lobatto_pair(189, 25).theta, 0x1.9dd4e6f2bc0dep-2);
}

// Values in doubt above the orders the precise path reaches keep the
// double-double's rounding and are counted undecided; below, decided.
TEST(EndpointRounding, PrecisePathRunsAreCounted) {
    const detail::PreciseStats before = detail::precise_stats();
    const kelvor::FaithfulPair p = detail::active_kernel().pair(Rule::lobatto, 189, 25);
    const detail::PreciseStats after = detail::precise_stats();
    EXPECT_EQ(p.theta, 0x1.9dd4e6f2bc0dep-2);
    EXPECT_EQ(after.nodes - before.nodes, 1U);
    EXPECT_GE(after.decided - before.decided, 1U);
    EXPECT_EQ(after.undecided, before.undecided);

    const unsigned long n = detail::kEndpointPreciseMaxOrder + 1;
    const detail::NodeValues node{1.0, 2.0, 0.5, 0.25};
    detail::NodeDoubt doubt;
    doubt.values = 8;
    const detail::NodeValues kept = detail::decide_node(false, n, 3, node, doubt);
    EXPECT_EQ(kept.weight, 0.25);
    EXPECT_EQ(detail::precise_stats().undecided - after.undecided, 1U);
}

// The stated bound (error_bound.hpp) against exact double-doubles of every
// value of sampled orders: each measured error stays below it, and the test
// says by how much.
TEST(EndpointRounding, ExpansionErrorWithinStatedBound) {
    const std::vector<Entry> exact = read_entries("endpoint_exact.txt");
    ASSERT_GE(exact.size(), 1000U);
    std::map<std::string, double> worst;  // rule, range and quantity → worst error / bound
    for (const Entry& e : exact) {
        kelvor::faithful_detail::DoubleDouble values[4];
        detail::active_kernel().expansion_values(e.lobatto ? Rule::lobatto : Rule::radau_left, e.n,
                                                 e.k, values);
        const Quad exact_value = static_cast<Quad>(e.a) + e.b;
        const Quad got = static_cast<Quad>(values[e.quantity].hi) + values[e.quantity].lo;
        const double error = static_cast<double>(quad_abs(got - exact_value));
        const double n2 = static_cast<double>(e.n) * static_cast<double>(e.n);
        const double size = std::fabs(e.a);
        const double bound =
            e.quantity == 3
                ? (detail::kWeightRelativeBound + detail::kWeightBoundTimesNSquared / n2) * size
                : detail::kRelativeBound * size + detail::kAngleBoundTimesNSquared / n2;
        const std::string key = std::string(e.lobatto ? "lobatto" : "radau") +
                                (e.n > 1000 ? " n > 1000 " : " n <= 1000 ") +
                                kQuantities[e.quantity];
        worst[key] = std::max(worst[key], error / bound);
        EXPECT_LE(error, bound) << describe(e);
    }
    for (const auto& [key, ratio] : worst) {
        std::printf("worst error of %s: %.3g of the bound (2^%.1f below)\n", key.c_str(), ratio,
                    std::log2(ratio));
    }
}

}  // namespace
