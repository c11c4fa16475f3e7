// Gauss–Chebyshev rules of the four kinds: every θ, x and w against the mpmath
// references (the closed forms up to order 2^60, and the general Jacobi
// recurrence at (α, β) = (±½, ±½)), the precise path's share, slices and
// threads against pairs, and invalid input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/chebyshev/chebyshev.hpp"
#include "reference_lines.hpp"

namespace {

namespace chebyshev = kelvor::chebyshev;
using kelvor_tests::parse_double;
using kelvor_tests::parse_order;
using kelvor_tests::reference_lines;

constexpr chebyshev::Kind kKinds[] = {chebyshev::Kind::first, chebyshev::Kind::second,
                                      chebyshev::Kind::third, chebyshev::Kind::fourth};

chebyshev::Kind kind_of(const std::string& field) {
    return static_cast<chebyshev::Kind>(std::stoi(field));
}

// Lines "kind n k θ x w": every node of orders 1–40 and 2000 random nodes of
// orders up to 2^60, correctly rounded from the closed forms at 60 digits.
// The precise path is checked on all of them too, not only on the few the
// rounding test hands it.
TEST(Chebyshev, EveryValueIsTheNearestDoubleToTheClosedForm) {
    const chebyshev::Stats before = chebyshev::stats();
    int wrong = 0;
    const auto lines = reference_lines("chebyshev_reference.txt");
    ASSERT_GT(lines.size(), 5000U);
    for (const auto& f : lines) {
        const unsigned long n = parse_order(f[1]), k = parse_order(f[2]);
        const double want[3] = {parse_double(f[3]), parse_double(f[4]), parse_double(f[5])};
        // the double-double with its rounding test, and the precise path on every value
        for (const auto path : {&chebyshev::pair, &chebyshev::precise_pair}) {
            const kelvor::FaithfulPair p = path(kind_of(f[0]), n, k);
            const double got[3] = {p.theta, p.x, p.weight};
            for (int i = 0; i < 3; ++i) {
                if (got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i])) continue;
                if (++wrong <= 10) {
                    ADD_FAILURE() << (path == &chebyshev::pair ? "" : "precise path: ") << "kind "
                                  << f[0] << " n=" << n << " k=" << k << " value " << i << ": "
                                  << got[i] << " instead of " << want[i];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    const chebyshev::Stats after = chebyshev::stats();
    EXPECT_EQ(after.undecided, before.undecided);
    // The rounding test flags about 2^-10 of the values: the precise path ran.
    EXPECT_GT(after.in_doubt, before.in_doubt);
    std::printf("values in doubt, decided by the precise path: %llu of %zu\n",
                after.in_doubt - before.in_doubt, 3 * lines.size());
}

// The general reference (Newton on the Jacobi recurrence) at the four
// parameter pairs: "α β n k x w ln w".
TEST(Chebyshev, AgreesWithTheJacobiReferenceAtItsParameters) {
    struct Params {
        double alpha, beta;
        chebyshev::Kind kind;
    };
    const Params params[] = {{-0.5, -0.5, chebyshev::Kind::first},
                             {0.5, 0.5, chebyshev::Kind::second},
                             {-0.5, 0.5, chebyshev::Kind::third},
                             {0.5, -0.5, chebyshev::Kind::fourth}};
    int checked = 0;
    for (const auto& f : reference_lines("jacobi_reference.txt")) {
        for (const Params& q : params) {
            if (parse_double(f[0]) != q.alpha || parse_double(f[1]) != q.beta) continue;
            const unsigned long n = parse_order(f[2]), k = parse_order(f[3]);
            const kelvor::FaithfulPair p = chebyshev::pair(q.kind, n, k);
            EXPECT_EQ(p.x, parse_double(f[4])) << f[0] << " " << f[1] << " n=" << n << " k=" << k;
            EXPECT_EQ(p.weight, parse_double(f[5]))
                << f[0] << " " << f[1] << " n=" << n << " k=" << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4 * 465);
}

// Whole rules through the driver, on one thread and on several in small
// chunks, and slices of them: the bits of pair(), in ascending x.
TEST(Chebyshev, SlicesAndThreadsGiveThePairsBits) {
    kelvor::engine::Options threaded;
    threaded.serial_work = 1;
    threaded.chunk = 3;
    for (const chebyshev::Kind kind : kKinds) {
        for (const unsigned long n : {1UL, 2UL, 3UL, 8UL, 51UL, 1000UL}) {
            for (const kelvor::engine::Options& options : {kelvor::engine::Options{}, threaded}) {
                std::vector<double> x(n), w(n);
                ASSERT_EQ(chebyshev::slice(kind, n, 0, n, x.data(), w.data(), options),
                          kelvor::engine::Status::complete);
                for (unsigned long p = 0; p < n; ++p) {
                    const kelvor::FaithfulPair q = chebyshev::pair(kind, n, n - p);
                    ASSERT_EQ(x[p], q.x)
                        << "kind " << static_cast<int>(kind) << " n=" << n << " position " << p;
                    ASSERT_EQ(w[p], q.weight);
                }
                const unsigned long start = n / 3, stop = n - n / 4;
                std::vector<double> xs(stop - start), ws(stop - start);
                chebyshev::slice(kind, n, start, stop, xs.data(), ws.data(), options);
                for (unsigned long p = start; p < stop; ++p) {
                    ASSERT_EQ(xs[p - start], x[p]);
                    ASSERT_EQ(ws[p - start], w[p]);
                }
            }
        }
    }
}

TEST(Chebyshev, InvalidInputGivesNaN) {
    const unsigned long cases[][2] = {{0, 0}, {0, 1}, {5, 0}, {5, 6}, {chebyshev::kMaxOrder, 1}};
    for (const chebyshev::Kind kind : kKinds) {
        for (const auto& c : cases) {
            const kelvor::FaithfulPair p = chebyshev::pair(kind, c[0], c[1]);
            EXPECT_TRUE(std::isnan(p.theta) && std::isnan(p.x) && std::isnan(p.weight))
                << "n=" << c[0] << " k=" << c[1];
        }
    }
}

}  // namespace
