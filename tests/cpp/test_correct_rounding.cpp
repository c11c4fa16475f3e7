// Correct rounding of the faithful Gauss–Legendre evaluator by bound, test and
// precise path: the stated error bounds against exact double-doubles, and the
// values nearest to a rounding midpoint (tools/worst_cases.py, python-flint
// balls) through every kernel build, one and two threads, pairs, whole rules,
// slices, and the precise path forced on them.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "faithful_kernels.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/legendre/faithful/error_bound.hpp"
#include "families/legendre/faithful/precise.hpp"
#include "families/legendre/faithful/precise_asymptotic.hpp"
#include "families/legendre/faithful/refined_nodes.hpp"
#include "kelvor/faithful.hpp"
#include "numeric/big_legendre_series.hpp"

namespace {

namespace detail = kelvor::faithful_detail;

// Quad precision for the error measurements: libquadmath on x86-64, long double
// (binary128) on aarch64.
#if defined(__x86_64__)
using Quad = __float128;
Quad quad_abs(Quad t) { return fabsq(t); }
#else
using Quad = long double;
static_assert(std::numeric_limits<Quad>::digits == 113, "the measurement needs binary128");
Quad quad_abs(Quad t) { return std::fabs(t); }
#endif

std::vector<const detail::Kernel*> kernels() { return kelvor_tests::faithful_kernels(); }

std::string kernel_name(const detail::Kernel* kernel) {
    return kelvor_tests::faithful_kernel_name(kernel);
}

// θ, π − θ, x, w: the order of LowerNode's fields and of the data files' names.
const char* const kQuantities[4] = {"theta", "theta_mirror", "x", "w"};

int quantity_index(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kQuantities[i]) return i;
    }
    ADD_FAILURE() << "unknown quantity " << name;
    return 0;
}

double value_of(const detail::LowerNode& node, int quantity) {
    const double values[4] = {node.theta, node.theta_mirror, node.x, node.weight};
    return values[quantity];
}

// A line "n k quantity a b": a and b doubles in float.hex form.
struct Entry {
    unsigned long n;
    unsigned long k;
    int quantity;
    double a;
    double b;
};

std::vector<Entry> read_entries(const std::string& name) {
    std::ifstream in(std::string(KELVOR_TEST_DATA) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string quantity, a, b;
        Entry e{};
        fields >> e.n >> e.k >> quantity >> a >> b;
        e.quantity = quantity_index(quantity);
        e.a = std::strtod(a.c_str(), nullptr);
        e.b = std::strtod(b.c_str(), nullptr);
        entries.push_back(e);
    }
    return entries;
}

// The worst cases: a is the correctly rounded double, b its exact value's
// distance from the midpoint in ulp.
const std::vector<Entry>& worst_cases() {
    static const std::vector<Entry> cases = read_entries("worst_cases_legendre.txt");
    return cases;
}

unsigned long long nodes_through_precise_path() { return detail::precise_stats().nodes; }

TEST(CorrectRounding, KnownCaseRoundsToTheNearestOnEveryKernel) {
    // θ of node 419 of order 977 lies 1.02e-7 ulp above the midpoint between
    // 1.3458229697750101 and 1.3458229697750104 (python-flint).
    for (const detail::Kernel* kernel : kernels()) {
        SCOPED_TRACE(kernel_name(kernel));
        const unsigned long long before = nodes_through_precise_path();
        EXPECT_EQ(kernel->lower_node(977, 419).theta, 1.3458229697750104);
        EXPECT_EQ(nodes_through_precise_path() - before, 1U);
    }
    EXPECT_EQ(kelvor::faithful_pair(977, 419).theta, 1.3458229697750104);
}

// Every value on file is the correctly rounded double, decided: the precise
// path left nothing undecided on the way.
void expect_rounded(const Entry& c, double got, unsigned long long undecided_before) {
    EXPECT_EQ(got, c.a) << c.n << " " << c.k << " " << kQuantities[c.quantity];
    EXPECT_EQ(detail::precise_stats().undecided, undecided_before)
        << c.n << " " << c.k << " " << kQuantities[c.quantity];
}

TEST(CorrectRounding, WorstCasesThroughPairs) {
    ASSERT_GE(worst_cases().size(), 100U);
    for (const detail::Kernel* kernel : kernels()) {
        SCOPED_TRACE(kernel_name(kernel));
        for (const Entry& c : worst_cases()) {
            const unsigned long long before = detail::precise_stats().undecided;
            expect_rounded(c, value_of(kernel->lower_node(c.n, c.k), c.quantity), before);
        }
    }
    // The public pair, from either half of the rule.
    for (const Entry& c : worst_cases()) {
        const unsigned long long before = detail::precise_stats().undecided;
        const kelvor::FaithfulPair lower = kelvor::faithful_pair(c.n, c.k);
        const kelvor::FaithfulPair upper = kelvor::faithful_pair(c.n, c.n - c.k + 1);
        const double from_lower[4] = {lower.theta, upper.theta, lower.x, lower.weight};
        const double from_upper[4] = {lower.theta, upper.theta, -upper.x, upper.weight};
        expect_rounded(c, from_lower[c.quantity], before);
        expect_rounded(c, from_upper[c.quantity], before);
    }
}

// Slices of the ascending rule around both positions of each case's x and w
// (n − k, and k − 1 with −x): wide enough for blocks of every build, and
// split into small chunks so that two threads share them.
TEST(CorrectRounding, WorstCasesThroughRuleSlicesAndThreads) {
    constexpr unsigned long kReach = 100;
    const int threads_before = omp_get_max_threads();
    kelvor::engine::Options options;
    options.serial_work = 1;
    options.chunk = 24;
    for (const int threads : {1, 2}) {
        omp_set_num_threads(threads);
        for (const detail::Kernel* kernel : kernels()) {
            SCOPED_TRACE(kernel_name(kernel) + ", threads " + std::to_string(threads));
            for (const Entry& c : worst_cases()) {
                if (c.quantity < 2) continue;
                for (const unsigned long position : {c.n - c.k, c.k - 1}) {
                    const unsigned long start = position > kReach ? position - kReach : 0;
                    const unsigned long stop = std::min(c.n, position + kReach);
                    std::vector<double> x(stop - start), w(stop - start);
                    const unsigned long long before = detail::precise_stats().undecided;
                    kernel->rule_slice(c.n, start, stop, x.data(), w.data(), options);
                    const double sign = position == c.n - c.k ? 1.0 : -1.0;
                    const double got =
                        c.quantity == 2 ? sign * x[position - start] : w[position - start];
                    expect_rounded(c, got, before);
                }
            }
        }
    }
    omp_set_num_threads(threads_before);
}

// The precise path decides from scratch: handed the double on the wrong side
// of the midpoint and no hint of the side, it returns the right one.
TEST(CorrectRounding, PreciseForcedOnWorstCases) {
    unsigned tested = 0;
    for (const Entry& c : worst_cases()) {
        const bool centre = c.n % 2 == 1 && c.k == c.n / 2 + 1;
        if (centre && c.quantity != 3) continue;
        detail::LowerNode node = detail::active_kernel().lower_node(c.n, c.k);
        for (const double start : {std::nextafter(c.a, 0.0), c.a, std::nextafter(c.a, 10.0)}) {
            detail::LowerNode wrong = node;
            double* slot[4] = {&wrong.theta, &wrong.theta_mirror, &wrong.x, &wrong.weight};
            *slot[c.quantity] = start;
            detail::Doubt doubt;
            doubt.values = 1U << c.quantity;
            const detail::LowerNode decided = detail::decide_lower_node(c.n, c.k, wrong, doubt);
            EXPECT_EQ(value_of(decided, c.quantity), c.a)
                << c.n << " " << c.k << " " << kQuantities[c.quantity] << " from " << start;
        }
        ++tested;
    }
    EXPECT_GT(tested, 20U);
}

// The series of the large orders decide every value on file from both sides,
// at every order: the midpoint above the correctly rounded double lies above
// the exact value and the one below lies below, whichever double the search
// starts from.
TEST(CorrectRounding, SeriesDecideEveryWorstCaseFromBothSides) {
    for (const Entry& c : worst_cases()) {
        const bool centre = c.n % 2 == 1 && c.k == c.n / 2 + 1;
        if (centre && c.quantity != 3) continue;
        const unsigned value = 1U << c.quantity;
        const double theta0 = detail::active_kernel().lower_node(c.n, c.k).theta;
        const double up = std::nextafter(c.a, 10.0);
        const double down = std::nextafter(c.a, 0.0);
        EXPECT_EQ(detail::asymptotic_value_side(c.n, c.k, value, theta0, c.a, up), -1)
            << c.n << " " << c.k << " " << kQuantities[c.quantity];
        EXPECT_EQ(detail::asymptotic_value_side(c.n, c.k, value, theta0, down, c.a), 1)
            << c.n << " " << c.k << " " << kQuantities[c.quantity];
    }
}

// Where neighbouring zeros lie closer than the doubles' spacing (θ next to π/2
// beyond order 2^52, x next to 1 at large orders), the sign at a midpoint says
// nothing about node k: such values must stay undecided, never be decided
// wrongly (the first of these was once put on the wrong side).
TEST(CorrectRounding, SeriesLeaveUnresolvableValuesUndecided) {
    struct Case {
        unsigned long n;
        unsigned long k;
        unsigned value;
    };
    const Case cases[] = {
        {66134658901313040UL, 33067329450656504UL, detail::kThetaValue},
        {66134658901313040UL, 33067329450656504UL, detail::kThetaMirrorValue},
        {423687402097483008UL, 9, detail::kThetaMirrorValue},
        {885670943, 9, detail::kXValue},
    };
    for (const Case& c : cases) {
        const detail::LowerNode node = detail::active_kernel().lower_node(c.n, c.k);
        const double values[4] = {node.theta, node.theta_mirror, node.x, node.weight};
        const double v = values[__builtin_ctz(c.value)];
        for (const double other : {std::nextafter(v, 0.0), std::nextafter(v, 10.0)}) {
            EXPECT_EQ(detail::asymptotic_value_side(c.n, c.k, c.value, node.theta,
                                                    std::fmin(v, other), std::fmax(v, other)),
                      0)
                << c.n << " " << c.k << " " << c.value;
        }
    }
}

// Nodes that took the precise path in whole rules are counted, on every thread.
TEST(CorrectRounding, PrecisePathRunsAreCounted) {
    const detail::PreciseStats before = detail::precise_stats();
    std::vector<double> x(977), w(977);
    kelvor::roots_legendre_faithful_slice(977, 0, 977, x.data(), w.data());
    const detail::PreciseStats after = detail::precise_stats();
    EXPECT_GE(after.nodes, before.nodes);
    EXPECT_EQ(after.undecided, before.undecided);
    // θ of node 419 is not part of a rule, but its pair is.
    const unsigned long long pairs_before = detail::precise_stats().decided;
    kelvor::faithful_pair(977, 419);
    EXPECT_GT(detail::precise_stats().decided, pairs_before);
}

// The stated bound of one phase of the evaluator at node (n, k), quantity q
// with exact value v: that phase's error bound (error_bound.hpp).
double first_phase_bound(unsigned long n, unsigned long, int quantity, double v) {
    const double n2 = static_cast<double>(n) * static_cast<double>(n);
    return quantity == 3
               ? (detail::kWeightRelativeBound + detail::kWeightBoundTimesNSquared / n2) * v
               : detail::kRelativeBound * v + detail::kAngleBoundTimesNSquared / n2;
}

double second_phase_bound(unsigned long n, unsigned long k, int quantity, double v) {
    const double n2 = static_cast<double>(n) * static_cast<double>(n);
    const double h = static_cast<double>(k) - 0.25;
    return quantity == 3
               ? (detail::kSecondPhaseRelativeBound +
                  detail::kSecondPhaseWeightBoundTimesHSquared / (h * h) +
                  detail::kWeightBoundTimesNSquared / n2) *
                     v
               : detail::kSecondPhaseRelativeBound * v + detail::kAngleBoundTimesNSquared / n2;
}

// Each phase's stated bound against exact double-doubles (python-flint) of
// every value of sampled orders: the first phase (2^-67·v + 2^-48/n² for the
// angles and x, (2^-66 + 2^-46/n²)·w) over all of them, the second (the
// accurate sine and cosine) where it runs, each measured error below its
// bound.
TEST(CorrectRounding, ExpansionErrorWithinStatedBounds) {
    using Values = void (*)(unsigned long, unsigned long, detail::DoubleDouble*);
    const struct {
        const char* name;
        Values values;
        double (*bound)(unsigned long, unsigned long, int, double);
        bool (*runs)(unsigned long, unsigned long);
    } phases[] = {{"first", detail::active_kernel().expansion_values, first_phase_bound,
                   [](unsigned long, unsigned long) { return true; }},
                  {"second", detail::active_kernel().second_phase_values, second_phase_bound,
                   detail::second_phase_runs}};
    const std::vector<Entry> exact = read_entries("legendre_exact.txt");
    ASSERT_GE(exact.size(), 1000U);
    for (const auto& phase : phases) {
        std::map<std::string, double> worst;  // regime and quantity → worst error / bound
        unsigned checked = 0;
        for (const Entry& e : exact) {
            const bool centre = e.n % 2 == 1 && e.k == e.n / 2 + 1;
            if (detail::is_refined_node(e.n, e.k) || centre || !phase.runs(e.n, e.k)) continue;
            detail::DoubleDouble values[4];
            phase.values(e.n, e.k, values);
            const Quad exact_value = static_cast<Quad>(e.a) + e.b;
            const Quad got = static_cast<Quad>(values[e.quantity].hi) + values[e.quantity].lo;
            const double error = static_cast<double>(quad_abs(got - exact_value));
            const double bound = phase.bound(e.n, e.k, e.quantity, e.a);
            const std::string key = std::string(phase.name) +
                                    (e.n > 3000 ? " n > 3000 " : " n <= 3000 ") +
                                    kQuantities[e.quantity];
            worst[key] = std::max(worst[key], error / bound);
            EXPECT_LE(error, bound)
                << phase.name << " " << e.n << " " << e.k << " " << kQuantities[e.quantity];
            ++checked;
        }
        EXPECT_GT(checked, 1000U) << phase.name;
        for (const auto& [key, ratio] : worst) {
            std::printf("worst error of %s: %.3g of the bound (2^%.1f below)\n", key.c_str(), ratio,
                        std::log2(ratio));
        }
    }
}

// The hardest cases within the second phase's reach, on every kernel build:
// each value whose second-phase bound leaves no midpoint within reach (the
// rounding test's own condition, 1 % enlarged) is the correctly rounded
// double, and the phase settles some of them, the rest going on to the
// precise path.
TEST(CorrectRounding, SecondPhaseSettlesWorstCasesRight) {
    for (const detail::Kernel* kernel : kernels()) {
        unsigned reached = 0, settled = 0;
        for (const Entry& e : worst_cases()) {
            const bool centre = e.n % 2 == 1 && e.k == e.n / 2 + 1;
            if (!detail::second_phase_runs(e.n, e.k) || centre) continue;
            detail::DoubleDouble values[4];
            kernel->second_phase_values(e.n, e.k, values);
            const detail::DoubleDouble v = values[e.quantity];
            const double bound = 1.01 * second_phase_bound(e.n, e.k, e.quantity, v.hi);
            ++reached;
            if (v.hi + (v.lo + std::copysign(bound, v.lo)) != v.hi) continue;  // in doubt
            ++settled;
            EXPECT_EQ(v.hi, e.a) << kernel_name(kernel) << " " << e.n << " " << e.k << " "
                                 << kQuantities[e.quantity];
        }
        std::printf("%s: the second phase settles %u of the %u hardest cases it reaches\n",
                    kernel_name(kernel).c_str(), settled, reached);
        EXPECT_GT(settled, 0U);
        EXPECT_GT(reached, 100U);
    }
}

// A two-word number in eight words, exactly.
detail::BigFloat<8> widened(const detail::BigFloat<2>& a) {
    detail::BigFloat<8> w;
    w.sign = a.sign;
    w.exponent = a.exponent;
    w.m[6] = a.m[0];
    w.m[7] = a.m[1];
    return w;
}

// The half angles moved from a nearby point, against the sine and cosine
// series at that point in eight words: within the stated (relative) bound, and
// that bound small enough to leave the two-word series their precision. Both
// points are exact in two words (θ's 53 bits and a shift a few bits wide
// within 128 bits of it); the last shift is too far to move and takes the
// series of the point itself.
TEST(CorrectRounding, MovedHalfAnglesWithinTheirBound) {
    struct Case {
        double theta;
        double shift;  // in units in the last place of θ
    };
    const Case cases[] = {{1e-6, 3.0},
                          {1e-6, -5.0},
                          {0.3, 0x1p-66},
                          {0.3, -3.0},
                          {1.5707963267948966, 7.0},
                          {1.99, -0x1p-70 * 3.0},
                          {1.99, 2.0},
                          {0.3, 0x1p40}};
    for (const Case& c : cases) {
        const double step = (std::nextafter(c.theta, 4.0) - c.theta) * c.shift;
        const auto ref = detail::big_from_double<2>(c.theta);
        const auto phi = ref + detail::big_from_double<2>(step);
        const auto moved = detail::half_angle_moved(detail::from_angle(ref, 0.0), ref, phi);
        const auto phi8 = detail::big_from_double<8>(c.theta) + detail::big_from_double<8>(step);
        ASSERT_EQ(detail::to_double(phi8 - widened(phi)), 0.0);  // both points exact
        const auto series = detail::from_angle(phi8, 0.0);
        const double c_error = std::fabs(detail::to_double(series.c - widened(moved.c)));
        const double s_error = std::fabs(detail::to_double(series.s - widened(moved.s)));
        EXPECT_LE(c_error, moved.error * detail::to_double(series.c)) << c.theta << " " << c.shift;
        EXPECT_LE(s_error, moved.error * detail::to_double(series.s)) << c.theta << " " << c.shift;
        EXPECT_LT(moved.error, 0x1p-118) << c.theta << " " << c.shift;
    }
}

}  // namespace
