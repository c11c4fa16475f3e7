// Gauss–Jacobi rules of any parameters (Newton on the recurrence): every x, w
// and ln w against the mpmath reference, the family's special members against
// the rules that serve them (Legendre, Lobatto and Radau interiors, Chebyshev),
// slices and threads against nodes, and invalid input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/chebyshev/chebyshev.hpp"
#include "families/jacobi/general.hpp"
#include "kelvor/endpoint.hpp"
#include "kelvor/faithful.hpp"
#include "reference_lines.hpp"

namespace {

namespace jacobi = kelvor::jacobi;
using kelvor_tests::parse_double;
using kelvor_tests::parse_order;
using kelvor_tests::ulps_apart;

// Lines "α β n k x w ln w" (tools/jacobi_sweep.py): every value must be the
// nearest double, or, where the rounding test reported doubt, within one ulp.
void expect_reference(const std::vector<std::vector<std::string>>& lines) {
    const jacobi::GeneralStats before = jacobi::general_stats();
    unsigned long values = 0, correct = 0;
    double worst = 0.0;
    int reported = 0;
    for (const auto& f : lines) {
        const double alpha = parse_double(f[0]), beta = parse_double(f[1]);
        const unsigned long n = parse_order(f[2]), k = parse_order(f[3]);
        const jacobi::Node node = jacobi::general_node(alpha, beta, n, k);
        const double got[3] = {node.x, node.weight, node.log_weight};
        for (int i = 0; i < 3; ++i) {
            const double want = parse_double(f[4 + i]);
            ++values;
            if (got[i] == want) {
                ++correct;
                continue;
            }
            const double off = ulps_apart(got[i], want);
            worst = std::fmax(worst, off);
            if (!(off <= 1.0) && ++reported <= 10) {
                ADD_FAILURE() << "α=" << f[0] << " β=" << f[1] << " n=" << n << " k=" << k
                              << " value " << i << ": " << got[i] << " instead of " << want;
            }
        }
    }
    const jacobi::GeneralStats after = jacobi::general_stats();
    EXPECT_EQ(after.not_converged, before.not_converged);
    // A value off the nearest double must have been flagged by the rounding test.
    EXPECT_LE(values - correct, after.in_doubt - before.in_doubt);
    std::printf("%lu values: %lu correctly rounded (%.6f%%), worst %.3g ulp, %llu in doubt\n",
                values, correct, 100.0 * static_cast<double>(correct) / static_cast<double>(values),
                worst, after.in_doubt - before.in_doubt);
}

// Every node of orders 1–30 for the grid of parameters, the hard cases
// (1000, 500), (249, 169) and (−0.99, 100) at order 100, samples up to 4096.
TEST(JacobiGeneral, EveryValueOfTheReferenceIsCorrectlyRounded) {
    const auto lines = kelvor_tests::reference_lines("jacobi_reference.txt");
    ASSERT_GT(lines.size(), 8000U);
    expect_reference(lines);
}

// A longer sweep when one is at hand (python tools/jacobi_sweep.py sweep
// --output FILE; the same format): KELVOR_JACOBI_SWEEP=FILE.
TEST(JacobiGeneral, SweepFromTheEnvironment) {
    const char* path = std::getenv("KELVOR_JACOBI_SWEEP");
    if (path == nullptr) GTEST_SKIP() << "KELVOR_JACOBI_SWEEP not set";
    expect_reference(kelvor_tests::lines_of(path));
}

// The family's members with rules of their own give the same bits: Legendre
// (0, 0) against the faithful rule, (1, 1) against the Lobatto interior, (0, 1)
// against the left Radau interior, (±½, ±½) against the Chebyshev rules.
TEST(JacobiGeneral, SpecialMembersMatchTheirOwnRules) {
    for (const unsigned long n : {1UL, 2UL, 7UL, 40UL, 101UL, 300UL}) {
        for (unsigned long k = 1; k <= n; ++k) {
            const jacobi::Node legendre = jacobi::general_node(0.0, 0.0, n, k);
            const kelvor::FaithfulPair f = kelvor::faithful_pair(n, k);
            EXPECT_EQ(legendre.x, f.x) << "Legendre n=" << n << " k=" << k;
            EXPECT_EQ(legendre.weight, f.weight) << "Legendre n=" << n << " k=" << k;
            // the interior node k + 1 of the (n + 2)-point Lobatto rule, of the (n + 1)-point Radau
            // rule
            EXPECT_EQ(jacobi::general_node(1.0, 1.0, n, k).x, kelvor::lobatto_pair(n + 2, k + 1).x)
                << "Lobatto n=" << n + 2 << " k=" << k + 1;
            EXPECT_EQ(jacobi::general_node(0.0, 1.0, n, k).x,
                      kelvor::radau_pair(n + 1, k, kelvor::RadauEnd::left).x)
                << "Radau n=" << n + 1 << " k=" << k;
        }
    }
    struct Member {
        double alpha, beta;
        kelvor::chebyshev::Kind kind;
    };
    const Member members[] = {{-0.5, -0.5, kelvor::chebyshev::Kind::first},
                              {0.5, 0.5, kelvor::chebyshev::Kind::second},
                              {-0.5, 0.5, kelvor::chebyshev::Kind::third},
                              {0.5, -0.5, kelvor::chebyshev::Kind::fourth}};
    for (const Member& m : members) {
        for (const unsigned long n : {1UL, 2UL, 9UL, 64UL, 257UL}) {
            for (unsigned long k = 1; k <= n; ++k) {
                const jacobi::Node g = jacobi::general_node(m.alpha, m.beta, n, k);
                const kelvor::FaithfulPair c = kelvor::chebyshev::pair(m.kind, n, k);
                EXPECT_EQ(g.theta, c.theta) << m.alpha << " " << m.beta << " n=" << n << " k=" << k;
                EXPECT_EQ(g.x, c.x) << m.alpha << " " << m.beta << " n=" << n << " k=" << k;
                EXPECT_EQ(g.weight, c.weight)
                    << m.alpha << " " << m.beta << " n=" << n << " k=" << k;
            }
        }
    }
}

// Σ w = μ₀ = 2^(α+β+1) B(α+1, β+1) (mpmath, 40 digits) over every node of
// orders beyond the reference file's: each w is within half an ulp, so the
// compensated sum is within a few ulps of μ₀.
TEST(JacobiGeneral, WeightsSumToTheTotalMass) {
    struct Case {
        double alpha, beta, total;
    };
    const Case cases[] = {{-0.9, 2.5, 51.57028399150431},
                          {20.0, -0.5, 576985.6899956437},
                          {-0.999999, 0.0, 1000000.6931186651},
                          {100.0, 100.0, 0.17658415863513136},
                          {1000.0, 500.0, 4.768372084694443e+35}};
    for (const Case& c : cases) {
        for (const unsigned long n : {2UL, 77UL, 500UL}) {
            double sum = 0.0, carry = 0.0;  // Neumaier
            for (unsigned long k = 1; k <= n; ++k) {
                const double w = jacobi::general_node(c.alpha, c.beta, n, k).weight;
                const double s = sum + w;
                carry += std::fabs(sum) >= std::fabs(w) ? (sum - s) + w : (w - s) + sum;
                sum = s;
            }
            EXPECT_LE(ulps_apart(sum + carry, c.total), 4.0)
                << c.alpha << " " << c.beta << " n=" << n << ": " << sum + carry;
        }
    }
}

// Parameters at the edges of the range: finite nodes strictly inside (−1, 1)
// in descending order, finite log weights, Newton converged everywhere.
TEST(JacobiGeneral, EdgesOfTheRangeGiveOrderedFiniteNodes) {
    const double edges[] = {-0.999999, -0.5, 0.0, 1e-8, 99.99, 1e4};
    const jacobi::GeneralStats before = jacobi::general_stats();
    for (const double alpha : edges) {
        for (const double beta : edges) {
            for (const unsigned long n : {1UL, 2UL, 3UL, 50UL}) {
                double previous = 1.0;
                for (unsigned long k = 1; k <= n; ++k) {
                    const jacobi::Node node = jacobi::general_node(alpha, beta, n, k);
                    EXPECT_TRUE(node.x < previous && node.x > -1.0 &&
                                std::isfinite(node.log_weight) && node.theta > 0.0 &&
                                node.theta < 3.1415926535897936)
                        << alpha << " " << beta << " n=" << n << " k=" << k << ": x=" << node.x
                        << " ln w=" << node.log_weight;
                    previous = node.x;
                }
            }
        }
    }
    EXPECT_EQ(jacobi::general_stats().not_converged, before.not_converged);
}

TEST(JacobiGeneral, SlicesAndThreadsGiveTheNodesBits) {
    kelvor::engine::Options threaded;
    threaded.serial_work = 1;
    threaded.chunk = 2;
    const double params[][2] = {{-0.9, 2.5}, {1000.0, 500.0}, {-0.99, 100.0}};
    for (const auto& ab : params) {
        for (const unsigned long n : {1UL, 5UL, 33UL}) {
            for (const kelvor::engine::Options& options : {kelvor::engine::Options{}, threaded}) {
                std::vector<double> x(n), w(n);
                ASSERT_EQ(jacobi::general_slice(ab[0], ab[1], n, 0, n, x.data(), w.data(), options),
                          kelvor::engine::Status::complete);
                for (unsigned long p = 0; p < n; ++p) {
                    const jacobi::Node node = jacobi::general_node(ab[0], ab[1], n, n - p);
                    ASSERT_EQ(x[p], node.x) << ab[0] << " " << ab[1] << " n=" << n << " p=" << p;
                    ASSERT_EQ(w[p], node.weight);
                }
            }
        }
    }
}

TEST(JacobiGeneral, OutsideTheRangeGivesNaN) {
    const double nan = std::nan("");
    struct Case {
        double alpha, beta;
        unsigned long n, k;
    };
    const Case cases[] = {{-1.0, 0.0, 5, 1}, {0.0, -1.0, 5, 1},
                          {nan, 0.0, 5, 1},  {0.0, nan, 5, 1},
                          {2e4, 0.0, 5, 1},  {0.0, INFINITY, 5, 1},
                          {0.5, 0.5, 0, 0},  {0.5, 0.5, 5, 0},
                          {0.5, 0.5, 5, 6},  {0.5, 0.5, jacobi::kGeneralMaxOrder + 1, 1}};
    for (const Case& c : cases) {
        const jacobi::Node node = jacobi::general_node(c.alpha, c.beta, c.n, c.k);
        EXPECT_TRUE(std::isnan(node.x) && std::isnan(node.weight) && std::isnan(node.log_weight))
            << c.alpha << " " << c.beta << " n=" << c.n << " k=" << c.k;
    }
}

}  // namespace
