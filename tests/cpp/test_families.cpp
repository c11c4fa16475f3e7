// The registry of rule families: each row finds itself by name, and its
// functions, flags and fixed ends agree with the rules it computes, so that a
// row wired to another family's functions or with a wrong flag fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/registry.hpp"

namespace {

using kelvor::FaithfulPair;
using kelvor::engine::Options;
using kelvor::engine::SliceFunction;
using kelvor::engine::Status;
using kelvor::families::Family;
using kelvor::families::PairFunction;

struct Rule {
    std::vector<double> x, w;
};

Rule whole(SliceFunction slice, unsigned long n) {
    Rule r{std::vector<double>(n), std::vector<double>(n)};
    EXPECT_EQ(slice(n, 0, n, r.x.data(), r.w.data(), Options{}), Status::complete);
    return r;
}

// Both paths of a family: the correctly rounded one, and the formula where it exists.
std::vector<std::pair<PairFunction, SliceFunction>> paths(const Family& f) {
    std::vector<std::pair<PairFunction, SliceFunction>> p{{f.rounded_pair, f.rounded_slice}};
    if (f.has_formula_path()) p.emplace_back(f.formula_pair, f.formula_slice);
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
        for (const auto& [pair, slice] : paths(f)) {
            for (unsigned long n : kOrders) {
                const Rule r = whole(slice, n);
                for (unsigned long k : {1UL, 2UL, n / 2, n / 2 + 1, n - 1, n}) {
                    const FaithfulPair p = pair(n, k, nullptr);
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
        for (const auto& [pair, slice] : paths(f)) {
            for (unsigned long n : kOrders) {
                const Rule r = whole(slice, n);
                EXPECT_EQ(r.x.front() == -1.0, f.fixed_lower) << f.name << " n=" << n;
                EXPECT_EQ(r.x.back() == 1.0, f.fixed_upper) << f.name << " n=" << n;
                // Mirrored: the same weights, and nodes at the angle π − θ, which the
                // correctly rounded path gives as −x exactly (the formula path rounds
                // cos(π − θ) itself).
                bool mirror = true;
                for (unsigned long p = 0; p < n / 2; ++p) {
                    mirror = mirror && r.w[p] == r.w[n - 1 - p] &&
                             (slice != f.rounded_slice || r.x[p] == -r.x[n - 1 - p]);
                }
                EXPECT_EQ(mirror, f.mirrored) << f.name << " n=" << n;
            }
            if (f.min_order > 1) {
                EXPECT_TRUE(std::isnan(pair(f.min_order - 1, 1, nullptr).weight)) << f.name;
                EXPECT_FALSE(f.accepts_order(f.min_order - 1)) << f.name;
            }
            EXPECT_TRUE(f.accepts_order(0)) << f.name;  // the empty rule
        }
    }
}

}  // namespace
