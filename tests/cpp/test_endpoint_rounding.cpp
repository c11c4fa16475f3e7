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
#include "families/endpoint/precise_path.hpp"
#include "kelvor/endpoint.hpp"
#include "numeric/limits.hpp"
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

// The worst cases of both rules: a is the correctly rounded double, b its
// exact value's distance from the midpoint in ulp.
const std::vector<Entry>& worst_cases() {
    static const std::vector<Entry> cases = [] {
        std::vector<Entry> all = read_entries("worst_cases_lobatto.txt");
        const std::vector<Entry> radau = read_entries("worst_cases_radau.txt");
        all.insert(all.end(), radau.begin(), radau.end());
        return all;
    }();
    return cases;
}

// Every value on file is the correctly rounded double, decided: nothing left
// undecided on the way, at every order on file (the recurrence's below the
// cut-over, the series' above it, up to order 268935).
void expect_rounded(const Entry& c, double got, unsigned long long undecided_before) {
    EXPECT_EQ(got, c.a) << describe(c);
    EXPECT_EQ(detail::precise_stats().undecided, undecided_before) << describe(c);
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

// The pairs of every build, the Lobatto node from both halves and the Radau
// node from the left and the right rule; the precise path leaves nothing
// undecided on the way.
TEST(EndpointRounding, WorstCasesThroughPairs) {
    ASSERT_GE(worst_cases().size(), 100U);
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.name);
        for (const Entry& c : worst_cases()) {
            const Rule rule = c.lobatto ? Rule::lobatto : Rule::radau_left;
            const unsigned long long before = detail::precise_stats().undecided;
            const kelvor::FaithfulPair p = b.kernel->pair(rule, c.n, c.k);
            const kelvor::FaithfulPair mirror =
                b.kernel->pair(c.lobatto ? Rule::lobatto : Rule::radau_right, c.n, c.n + 1 - c.k);
            const double from_pair[4] = {p.theta, mirror.theta, p.x, p.weight};
            const double from_mirror[4] = {p.theta, mirror.theta, -mirror.x, mirror.weight};
            expect_rounded(c, from_pair[c.quantity], before);
            expect_rounded(c, from_mirror[c.quantity], before);
        }
    }
    // The public functions.
    for (const Entry& c : worst_cases()) {
        const unsigned long m = c.n + 1 - c.k;
        const kelvor::FaithfulPair p = c.lobatto
                                           ? kelvor::lobatto_pair(c.n, c.k)
                                           : kelvor::radau_pair(c.n, c.k, kelvor::RadauEnd::left);
        const kelvor::FaithfulPair mirror =
            c.lobatto ? kelvor::lobatto_pair(c.n, m)
                      : kelvor::radau_pair(c.n, m, kelvor::RadauEnd::right);
        const double got[4] = {p.theta, mirror.theta, p.x, p.weight};
        EXPECT_EQ(got[c.quantity], c.a) << describe(c);
    }
}

// Slices of the ascending rules around the positions of each case's x and w,
// wide enough for blocks of every build and split into small chunks so that
// two threads share them: Lobatto position n − k (and k − 1 with −x), left
// Radau n − k, right Radau k − 1 with −x.
TEST(EndpointRounding, WorstCasesThroughRuleSlicesAndThreads) {
    constexpr unsigned long kReach = 100;
    const int threads_before = omp_get_max_threads();
    kelvor::engine::Options options;
    options.serial_work = 1;
    options.chunk = 24;
    for (const int threads : {1, 2}) {
        omp_set_num_threads(threads);
        for (const Build& b : builds()) {
            SCOPED_TRACE(b.name + ", threads " + std::to_string(threads));
            for (const Entry& c : worst_cases()) {
                if (c.quantity < 2) continue;
                struct Place {
                    Rule rule;
                    unsigned long position;
                    double sign;
                };
                const Place places[2] = {
                    {c.lobatto ? Rule::lobatto : Rule::radau_left, c.n - c.k, 1.0},
                    {c.lobatto ? Rule::lobatto : Rule::radau_right, c.k - 1, -1.0}};
                for (const Place& at : places) {
                    const unsigned long start = at.position > kReach ? at.position - kReach : 0;
                    const unsigned long stop = std::min(c.n, at.position + kReach);
                    std::vector<double> x(stop - start), w(stop - start);
                    const unsigned long long before = detail::precise_stats().undecided;
                    b.kernel->slice(at.rule, c.n, start, stop, x.data(), w.data(), options);
                    const double got =
                        c.quantity == 2 ? at.sign * x[at.position - start] : w[at.position - start];
                    expect_rounded(c, got, before);
                }
            }
        }
    }
    omp_set_num_threads(threads_before);
}

// The precise path decides from scratch: handed the double on either side of
// the correctly rounded one, or that one, and no hint of the side, it returns
// the correctly rounded double, by the recurrence and by the series.
TEST(EndpointRounding, PreciseForcedOnWorstCases) {
    for (const Entry& c : worst_cases()) {
        const unsigned long i = c.lobatto ? c.k - 1 : c.k;
        const bool centre = c.lobatto && 2 * i == c.n - 1;
        if (centre && c.quantity != 3) continue;
        const Rule rule = c.lobatto ? Rule::lobatto : Rule::radau_left;
        const kelvor::FaithfulPair p = detail::active_kernel().pair(rule, c.n, c.k);
        // Only the value in doubt is read, and x as Newton's start for w.
        const detail::NodeValues node{p.theta, 0.0, p.x, p.weight};
        for (const double start : {std::nextafter(c.a, -10.0), c.a, std::nextafter(c.a, 10.0)}) {
            detail::NodeValues wrong = node;
            double* slot[4] = {&wrong.theta, &wrong.theta_mirror, &wrong.x, &wrong.weight};
            *slot[c.quantity] = start;
            detail::NodeDoubt doubt;
            doubt.values = 1U << c.quantity;
            const detail::NodeValues decided = detail::decide_node(c.lobatto, c.n, i, wrong, doubt);
            const double got[4] = {decided.theta, decided.theta_mirror, decided.x, decided.weight};
            EXPECT_EQ(got[c.quantity], c.a) << describe(c) << " from " << start;
        }
    }
}

// The series decide every value on file, the orders below the cut-over where
// the recurrence serves included: the exact value lies above the midpoint
// below the correctly rounded double and below the one above it.
TEST(EndpointRounding, SeriesDecideEveryWorstCase) {
    for (const Entry& c : worst_cases()) {
        const unsigned long i = c.lobatto ? c.k - 1 : c.k;
        if (c.lobatto && 2 * i == c.n - 1 && c.quantity != 3) continue;  // the centre: exact
        const Rule rule = c.lobatto ? Rule::lobatto : Rule::radau_left;
        const double theta0 = detail::active_kernel().pair(rule, c.n, c.k).theta;
        const double below = std::nextafter(c.a, -10.0);
        const double above = std::nextafter(c.a, 10.0);
        const auto q = static_cast<unsigned>(c.quantity);
        EXPECT_EQ(detail::series_value_side(c.lobatto, c.n, i, q, theta0, below, c.a), 1)
            << describe(c);
        EXPECT_EQ(detail::series_value_side(c.lobatto, c.n, i, q, theta0, c.a, above), -1)
            << describe(c);
    }
}

// The series decide every value of the exact double-doubles on file (every
// node of orders 65, 66, 100, 189, 301 and 1000, sampled nodes up to 2^20 and,
// in endpoint_exact_large.txt, 100 per rule of orders 2^20 … 2^40), values far
// from any midpoint included: hi is the nearest double to hi + lo.
TEST(EndpointRounding, SeriesDecideEveryExactValue) {
    std::vector<Entry> exact = read_entries("endpoint_exact.txt");
    ASSERT_GE(exact.size(), 1000U);
    const std::vector<Entry> large = read_entries("endpoint_exact_large.txt");
    ASSERT_GE(large.size(), 400U);
    exact.insert(exact.end(), large.begin(), large.end());
    for (const Entry& e : exact) {
        const unsigned long i = e.lobatto ? e.k - 1 : e.k;
        if (e.lobatto && 2 * i == e.n - 1 && e.quantity != 3) continue;  // the centre: exact
        const Rule rule = e.lobatto ? Rule::lobatto : Rule::radau_left;
        const double theta0 = detail::active_kernel().pair(rule, e.n, e.k).theta;
        const auto q = static_cast<unsigned>(e.quantity);
        const double below = std::nextafter(e.a, -10.0);
        const double above = std::nextafter(e.a, 10.0);
        EXPECT_EQ(detail::series_value_side(e.lobatto, e.n, i, q, theta0, below, e.a), 1)
            << describe(e);
        EXPECT_EQ(detail::series_value_side(e.lobatto, e.n, i, q, theta0, e.a, above), -1)
            << describe(e);
    }
}

// The only x and w of the whole rules of orders 65 … 1000 that the
// double-double rounded the wrong way (every other bit of those rules is as
// it was), and the only one of orders 4097 … 4200: each the nearest double to
// the python-flint value
// (tools/endpoint_worst_cases.py's certified zero), through the pairs and
// the whole rule of every build.
TEST(EndpointRounding, ValuesOnceRoundedTheWrongWay) {
    struct Case {
        bool lobatto;
        unsigned long n;
        unsigned long k;  // of the left rule, from x = +1
        bool weight;
        double value;
    };
    const Case cases[] = {
        {false, 320, 296, true, 0x1.2f7794bc6e2bbp-9},
        {false, 361, 211, true, 0x1.1356c04617a93p-7},
        {false, 522, 478, true, 0x1.9f3569c84e70dp-10},
        {false, 552, 350, true, 0x1.549bd75412ecap-8},
        {false, 555, 275, false, 0x1.fe08d19c0bd72p-7},
        {false, 604, 35, true, 0x1.ea36258a7ef0ep-11},
        {true, 696, 56, true, 0x1.2474b7624d777p-10},
        {false, 749, 26, true, 0x1.da193df0de0dbp-12},
        {false, 836, 775, true, 0x1.c17de6b33c3ffp-11},
        {false, 956, 468, false, 0x1.13e146c20660cp-5},
        // Above the recurrence's old reach, once only counted: 2.4e-7 ulp from its midpoint.
        {false, 4178, 1348, false, 0x1.0ed3b1e243830p-1},
    };
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.name);
        for (const Case& c : cases) {
            const Rule rule = c.lobatto ? Rule::lobatto : Rule::radau_left;
            const kelvor::FaithfulPair p = b.kernel->pair(rule, c.n, c.k);
            EXPECT_EQ(c.weight ? p.weight : p.x, c.value) << c.n << " " << c.k;
            std::vector<double> x(c.n), w(c.n);
            b.kernel->slice(rule, c.n, 0, c.n, x.data(), w.data(), {});
            EXPECT_EQ(c.weight ? w[c.n - c.k] : x[c.n - c.k], c.value) << c.n << " " << c.k;
        }
    }
}

// Values in doubt are decided and counted; where the doubles are too coarse to
// tell the node's zero from its neighbours' (x next to 1 at order 2^40, the
// first zeros 2^-80 apart), x keeps the double-double's rounding and is counted
// undecided.
TEST(EndpointRounding, PrecisePathRunsAreCounted) {
    const detail::PreciseStats before = detail::precise_stats();
    const kelvor::FaithfulPair p = detail::active_kernel().pair(Rule::lobatto, 189, 25);
    const detail::PreciseStats after = detail::precise_stats();
    EXPECT_EQ(p.theta, 0x1.9dd4e6f2bc0dep-2);
    EXPECT_EQ(after.nodes - before.nodes, 1U);
    EXPECT_GE(after.decided - before.decided, 1U);
    EXPECT_EQ(after.undecided, before.undecided);

    const unsigned long n = 1UL << 40;
    const kelvor::FaithfulPair first = detail::active_kernel().pair(Rule::radau_left, n, 1);
    const detail::NodeValues node{first.theta, kelvor::kPi - first.theta, first.x, first.weight};
    detail::NodeDoubt doubt;
    doubt.values = 4;
    const detail::NodeValues kept = detail::decide_node(false, n, 1, node, doubt);
    EXPECT_EQ(kept.x, first.x);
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

// The family index of rule node k (counted from x = +1): Lobatto's k − 1;
// the left Radau rule's k up to n/2 (from θ = 0), n − k beyond (from θ = π).
unsigned long family_index(const Entry& e) {
    if (e.lobatto) return e.k - 1;
    return e.k <= e.n / 2 ? e.k : e.n - e.k;
}

// The second phase's stated bound at entry e with exact value v.
double second_phase_bound(const Entry& e, double v) {
    const unsigned long i = family_index(e);
    const double n2 = static_cast<double>(e.n) * static_cast<double>(e.n);
    return e.quantity == 3
               ? detail::second_phase_weight_bound(e.n, i) * v
               : detail::second_phase_relative_bound(i) * v + detail::kAngleBoundTimesNSquared / n2;
}

bool second_phase_reaches(const Entry& e) {
    const bool centre = e.lobatto && e.n % 2 == 1 && e.k == (e.n + 1) / 2;
    return !centre && detail::second_phase_runs(e.n, family_index(e));
}

// The second phase's bound (the accurate sine and cosine) against exact
// double-doubles (python-flint) of every value on file that it reaches,
// orders 3000 … 2^40: each measured error below it, and by how much.
TEST(EndpointRounding, SecondPhaseErrorWithinStatedBound) {
    std::vector<Entry> exact = read_entries("endpoint_exact.txt");
    const std::vector<Entry> large = read_entries("endpoint_exact_large.txt");
    exact.insert(exact.end(), large.begin(), large.end());
    std::map<std::string, double> worst;  // rule, range and quantity → worst error / bound
    unsigned checked = 0;
    for (const Entry& e : exact) {
        if (!second_phase_reaches(e)) continue;
        kelvor::faithful_detail::DoubleDouble values[4];
        detail::active_kernel().second_phase_values(e.lobatto ? Rule::lobatto : Rule::radau_left,
                                                    e.n, e.k, values);
        const Quad exact_value = static_cast<Quad>(e.a) + e.b;
        const Quad got = static_cast<Quad>(values[e.quantity].hi) + values[e.quantity].lo;
        const double error = static_cast<double>(quad_abs(got - exact_value));
        const double bound = second_phase_bound(e, std::fabs(e.a));
        const std::string key = std::string(e.lobatto ? "lobatto" : "radau") +
                                (family_index(e) < 1024 ? " i < 1024 " : " i >= 1024 ") +
                                kQuantities[e.quantity];
        worst[key] = std::max(worst[key], error / bound);
        EXPECT_LE(error, bound) << describe(e);
        ++checked;
        // Where its own test settles the value, the phase's rounding is the nearest double.
        const kelvor::faithful_detail::DoubleDouble v = values[e.quantity];
        const double e_test = 1.01 * second_phase_bound(e, std::fabs(v.hi));
        if (v.hi + (v.lo + e_test) == v.hi && v.hi + (v.lo - e_test) == v.hi) {
            EXPECT_EQ(v.hi, e.a) << describe(e);
        }
    }
    EXPECT_GT(checked, 1000U);
    for (const auto& [key, ratio] : worst) {
        std::printf("second phase, worst error of %s: %.3g of the bound (2^%.1f below)\n",
                    key.c_str(), ratio, std::log2(ratio));
    }
}

// The hardest cases within the second phase's reach, on every build: each
// value whose second-phase bound leaves no midpoint within reach (the rounding
// test's own condition, 1 % enlarged) is the correctly rounded double; the
// rest go on to the precise path. Few are within its reach (the search is
// exhaustive only up to order 400): the exact values above check the rest.
TEST(EndpointRounding, SecondPhaseSettlesWorstCasesRight) {
    for (const Build& build : builds()) {
        unsigned reached = 0, settled = 0;
        for (const Entry& e : worst_cases()) {
            if (!second_phase_reaches(e)) continue;
            kelvor::faithful_detail::DoubleDouble values[4];
            build.kernel->second_phase_values(e.lobatto ? Rule::lobatto : Rule::radau_left, e.n,
                                              e.k, values);
            const kelvor::faithful_detail::DoubleDouble v = values[e.quantity];
            const double bound = 1.01 * second_phase_bound(e, std::fabs(v.hi));
            ++reached;
            if (v.hi + (v.lo + bound) != v.hi || v.hi + (v.lo - bound) != v.hi) continue;
            ++settled;
            EXPECT_EQ(v.hi, e.a) << build.name << " " << describe(e);
        }
        std::printf("%s: the second phase settles %u of the %u hardest cases it reaches\n",
                    build.name.c_str(), settled, reached);
        EXPECT_GT(reached, 0U);
    }
}

}  // namespace
