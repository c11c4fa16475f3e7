// The registry of rule families: each row finds itself by name, and its
// functions, flags and fixed ends agree with the rules it computes, so that a
// row wired to another family's functions or with a wrong flag fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/domain_map.hpp"
#include "families/hermite/rules.hpp"
#include "families/laguerre/rules.hpp"
#include "families/registry.hpp"

namespace {

using kelvor::FaithfulPair;
using kelvor::engine::EvaluatorFactory;
using kelvor::engine::Options;
using kelvor::engine::Status;
using kelvor::families::Family;
using kelvor::families::PairFunction;

struct Rule {
    std::vector<double> x, w;
};

// Values of a family's parameters to test it at: each one's default, or for a
// required one a value inside its range away from the special members (for
// Jacobi's α and β, 0.25 and 0.75).
std::vector<double> sample_parameters(const Family& f) {
    std::vector<double> values;
    for (std::size_t i = 0; i < f.parameters.size(); ++i) {
        const kelvor::families::Parameter& p = f.parameters[i];
        values.push_back(p.default_value ? *p.default_value : 0.25 + 0.5 * static_cast<double>(i));
        EXPECT_TRUE(p.accepts(values.back())) << f.name << " " << p.name;
    }
    return values;
}

kelvor::engine::Parameters view(const std::vector<double>& values) {
    return {values.data(), values.size()};
}

Rule whole(EvaluatorFactory make, kelvor::engine::Parameters parameters, unsigned long n) {
    Rule r{std::vector<double>(n), std::vector<double>(n)};
    EXPECT_EQ(kelvor::engine::run(make, parameters, n, 0, n, r.x.data(), r.w.data(), Options{}),
              Status::complete);
    return r;
}

// Both paths of a family: the correctly rounded one, and the formula where it exists.
std::vector<std::pair<PairFunction, EvaluatorFactory>> paths(const Family& f) {
    std::vector<std::pair<PairFunction, EvaluatorFactory>> p{{f.rounded_pair, f.rounded_evaluator}};
    if (f.has_formula_path()) p.emplace_back(f.formula_pair, f.formula_evaluator);
    return p;
}

const unsigned long kOrders[] = {2, 3, 7, 12, 101, 1000};

TEST(Families, NamesAreUniqueAndFoundByNameAndAlias) {
    std::set<std::string> seen;
    for (const Family& f : kelvor::families::all()) {
        EXPECT_TRUE(seen.insert(std::string(f.name)).second) << f.name;
        EXPECT_EQ(kelvor::families::find(f.name), &f);
        for (std::string_view alias : f.aliases) {
            EXPECT_TRUE(seen.insert(std::string(alias)).second) << alias;
            EXPECT_EQ(kelvor::families::find(alias), &f);
        }
        EXPECT_EQ(f.min_order > 1, !f.min_order_reason.empty()) << f.name;
        EXPECT_EQ(f.has_formula_path(), f.formula_pair != nullptr) << f.name;
    }
    EXPECT_EQ(kelvor::families::find("gauss"), nullptr);
    EXPECT_EQ(kelvor::families::all().front().name, "legendre");  // the default kind
}

// Every pair is the position of the whole rule it names (k counted from the upper end).
TEST(Families, PairsAreTheirSlicesPositions) {
    for (const Family& f : kelvor::families::all()) {
        const std::vector<double> values = sample_parameters(f);
        const kelvor::engine::Parameters parameters{values.data(), values.size()};
        for (const auto& [pair, slice] : paths(f)) {
            for (unsigned long n : kOrders) {
                const Rule r = whole(slice, parameters, n);
                for (unsigned long k : {1UL, 2UL, n / 2, n / 2 + 1, n - 1, n}) {
                    const FaithfulPair p = pair(n, k, parameters);
                    EXPECT_EQ(p.x, r.x[n - k]) << f.name << " n=" << n << " k=" << k;
                    EXPECT_EQ(p.weight, r.w[n - k]) << f.name << " n=" << n << " k=" << k;
                }
            }
        }
    }
}

// The flags describe the rules: fixed ends exactly ±1, the mirror image where
// claimed (and not where not), and no rule below the smallest order.
TEST(Families, FlagsDescribeTheRules) {
    for (const Family& f : kelvor::families::all()) {
        const std::vector<double> values = sample_parameters(f);
        const kelvor::engine::Parameters parameters{values.data(), values.size()};
        for (const auto& [pair, slice] : paths(f)) {
            for (unsigned long n : kOrders) {
                const Rule r = whole(slice, parameters, n);
                // ±1 are the interval's ends (the probabilists' two-point Hermite rule
                // has them as nodes too, on the real line).
                if (f.domain == kelvor::families::Domain::interval) {
                    EXPECT_EQ(r.x.front() == -1.0, f.fixed_lower) << f.name << " n=" << n;
                    EXPECT_EQ(r.x.back() == 1.0, f.fixed_upper) << f.name << " n=" << n;
                }
                // Mirrored: the same weights, and nodes at the angle π − θ, which the
                // correctly rounded path gives as −x exactly (the formula path rounds
                // cos(π − θ) itself).
                bool mirror = true;
                for (unsigned long p = 0; p < n / 2; ++p) {
                    mirror = mirror && r.w[p] == r.w[n - 1 - p] &&
                             (slice != f.rounded_evaluator || r.x[p] == -r.x[n - 1 - p]);
                }
                EXPECT_EQ(mirror, f.mirrored) << f.name << " n=" << n;
            }
            if (f.min_order > 1) {
                EXPECT_TRUE(std::isnan(pair(f.min_order - 1, 1, parameters).weight)) << f.name;
                EXPECT_FALSE(f.accepts_order(f.min_order - 1)) << f.name;
            }
            EXPECT_TRUE(f.accepts_order(0)) << f.name;  // the empty rule
        }
    }
}

// The power of the stretch that scales the weights is 1 plus the weight
// function's exponents, fixed or read from the parameters (plus an offset);
// 1 exactly for the rows of the weight function 1, whose weights then take
// the one rounding they always had.
TEST(Families, WeightPowerSumsTheExponents) {
    for (const Family& f : kelvor::families::all()) {
        if (f.weight == "1") EXPECT_EQ(f.weight_power({}), 1.0) << f.name;
    }
    Family jacobi_like{};
    jacobi_like.exponents = {{0.0, 0}, {0.0, 1}};  // (1 − x)^α (1 + x)^β, α and β parameters
    const double alpha_beta[] = {0.75, -0.25};
    EXPECT_EQ(jacobi_like.weight_power({alpha_beta, 2}), 1.5);
    Family gegenbauer_like{};
    gegenbauer_like.exponents = {{-0.5, 0}, {-0.5, 0}};  // (1 − x²)^(λ − ½)
    const double lambda[] = {1.25};
    EXPECT_EQ(gegenbauer_like.weight_power({lambda, 1}), 2.5);
    const kelvor::families::Family* chebyshev_u = kelvor::families::find("chebyshev-u");
    ASSERT_NE(chebyshev_u, nullptr);
    EXPECT_EQ(chebyshev_u->weight_power({}), 2.0);
    Family laguerre_like{};
    laguerre_like.exponents = {{-0.5, -1}};  // x^(−1/2) e^(−x)
    EXPECT_EQ(laguerre_like.weight_power({}), 0.5);
}

// The weight factor of each map, in cases whose exact value is a power of two
// (so the expected doubles are exact by hand): the interval's sign·half^p,
// the half-line's and the real line's scale^p, and exactly the stretch itself
// for p = 1.
TEST(DomainMap, ScalesTheWeightsByTheStretchToThePower) {
    using kelvor::families::Domain;
    struct Case {
        const char* what;
        kelvor::families::DomainMap map;
        double shift, stretch, lo, hi, factor;
    };
    constexpr double inf = INFINITY;
    const Case cases[] = {
        {"[0, 8], p = 1", kelvor::families::interval_map(0.0, 8.0, 1.0), 4.0, 4.0, 0.0, 8.0, 4.0},
        {"[0, 8], p = 5/2", kelvor::families::interval_map(0.0, 8.0, 2.5), 4.0, 4.0, 0.0, 8.0,
         32.0},
        {"from 8 to 0, p = 5/2: oriented", kelvor::families::interval_map(8.0, 0.0, 2.5), 4.0, 4.0,
         0.0, 8.0, -32.0},
        {"[−3, 5], p = 1/2", kelvor::families::interval_map(-3.0, 5.0, 0.5), 1.0, 4.0, -3.0, 5.0,
         2.0},
        {"[−1, 1], p = 3: identity", kelvor::families::interval_map(-1.0, 1.0, 3.0), 0.0, 1.0, -1.0,
         1.0, 1.0},
        {"a + b overflows", kelvor::families::interval_map(0x1p1023, 0x1.8p1023, 1.0), 0x1.4p1023,
         0x1p1021, 0x1p1023, 0x1.8p1023, 0x1p1021},
        {"half-line, scale 1/4, p = 3/2",
         kelvor::families::location_scale_map(Domain::half_line, -2.0, 0.25, 1.5), -2.0, 0.25, -2.0,
         inf, 0.125},
        {"real line, scale 9, p = 1",
         kelvor::families::location_scale_map(Domain::real_line, 3.0, 9.0, 1.0), 3.0, 9.0, -inf,
         inf, 9.0},
        {"half-line, scale 0.1, p = 1: the scale itself",
         kelvor::families::location_scale_map(Domain::half_line, 0.0, 0.1, 1.0), 0.0, 0.1, 0.0, inf,
         0.1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.map.shift, c.shift) << c.what;
        EXPECT_EQ(c.map.stretch, c.stretch) << c.what;
        EXPECT_EQ(c.map.lo, c.lo) << c.what;
        EXPECT_EQ(c.map.hi, c.hi) << c.what;
        EXPECT_EQ(c.map.weight_factor, c.factor) << c.what;
    }
}

// Positions are mapped one by one, so a slice maps as the whole rule does;
// the fixed ends land exactly on the domain's ends (mid − half rounded misses
// 0.1 on [0.1, 0.3]); the identity keeps −0.0; the half-line holds nodes at or
// above loc, the real line nowhere.
TEST(DomainMap, MapsPositionsOneByOneAndPutsFixedEndsOnTheEnds) {
    using kelvor::families::Domain;
    Family both_ends{};
    both_ends.fixed_lower = true;
    both_ends.fixed_upper = true;
    const kelvor::families::DomainMap onto = kelvor::families::interval_map(0.1, 0.3, 1.0);
    std::vector<double> x = {-1.0, -0.5, 0.0, 0.5, 1.0}, w = {0.1, 0.2, 0.4, 0.2, 0.1};
    std::vector<double> xs(x.begin() + 1, x.begin() + 3), ws(w.begin() + 1, w.begin() + 3);
    kelvor::families::map_positions(onto, both_ends, 5, 0, 5, x.data(), w.data());
    kelvor::families::map_positions(onto, both_ends, 5, 1, 2, xs.data(), ws.data());
    EXPECT_EQ(x.front(), 0.1);
    EXPECT_EQ(x.back(), 0.3);
    EXPECT_EQ(xs[0], x[1]);
    EXPECT_EQ(xs[1], x[2]);
    EXPECT_EQ(ws[0], w[1]);
    EXPECT_EQ(w[2], 0.4 * onto.weight_factor);

    std::vector<double> zero = {-0.0}, one = {2.0};
    kelvor::families::map_positions(kelvor::families::interval_map(-1.0, 1.0, 1.0), Family{}, 1, 0,
                                    1, zero.data(), one.data());
    EXPECT_TRUE(std::signbit(zero[0]));
    EXPECT_EQ(one[0], 2.0);

    std::vector<double> nodes = {0.0, 0x1p-60, 3.0}, weights = {1.0, 1.0, 1.0};
    kelvor::families::map_positions(
        kelvor::families::location_scale_map(Domain::half_line, 0.1, 0.5, 1.0), Family{}, 3, 0, 3,
        nodes.data(), weights.data());
    EXPECT_EQ(nodes[0], 0.1);
    EXPECT_GE(nodes[1], 0.1);
    EXPECT_EQ(nodes[2], 1.6);
    EXPECT_EQ(weights[2], 0.5);
    std::vector<double> line = {-3.0, 3.0}, line_w = {1.0, 1.0};
    kelvor::families::map_positions(
        kelvor::families::location_scale_map(Domain::real_line, -1.0, 2.0, 1.0), Family{}, 2, 0, 2,
        line.data(), line_w.data());
    EXPECT_EQ(line[0], -7.0);
    EXPECT_EQ(line[1], 5.0);
}

// The node evaluators of the rules on infinite domains count the nodes whose
// rounding their error bound leaves in doubt. Across these orders of the
// mpmath reference on file (every node of them correctly rounded, as the
// Python tests check) one is, once per weight form: the one-node Laguerre rule
// at α = 0, whose x = 1, w = 1 and ln w = 0 are doubles exactly, which no
// error bound around them can certify.
TEST(Families, NoNodeOfTheReferenceOrdersIsInDoubt) {
    const unsigned long long hermite_before = kelvor::hermite::hermite_in_doubt();
    const unsigned long long laguerre_before = kelvor::laguerre::laguerre_in_doubt();
    for (const char* name : {"hermite", "hermite-prob", "laguerre"}) {
        const Family& f = *kelvor::families::find(name);
        for (double alpha : {-0.9, 0.0, 10.0}) {
            const std::vector<double> parameters =
                f.parameters.empty() ? std::vector<double>{} : std::vector<double>{alpha};
            for (auto form : {kelvor::engine::WeightForm::plain, kelvor::engine::WeightForm::log,
                              kelvor::engine::WeightForm::scaled}) {
                for (unsigned long n : {1UL, 2UL, 60UL, 300UL}) {
                    Rule r{std::vector<double>(n), std::vector<double>(n)};
                    Options options;
                    options.weights = form;
                    EXPECT_EQ(kelvor::engine::run(f.rounded_evaluator, view(parameters), n, 0, n,
                                                  r.x.data(), r.w.data(), options),
                              Status::complete);
                }
            }
        }
    }
    EXPECT_EQ(kelvor::hermite::hermite_in_doubt(), hermite_before);
    EXPECT_EQ(kelvor::laguerre::laguerre_in_doubt(), laguerre_before + 3);
}

}  // namespace
