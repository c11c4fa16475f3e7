// The Newton reference solver: every node by Newton iteration on the
// three-term recurrence of P_n, an O(n²) rule independent of the tables and
// the asymptotic formula. Its evaluator runs in the whole-rule driver
// (rule_engine.cpp) like the others, so it shares the threads, the fork guard
// and the poll between chunks.
#include <cmath>

#include "engine/rule_engine.hpp"
#include "families/rules.hpp"
#include "kelvor/kelvor.hpp"
#include "numeric/limits.hpp"

namespace kelvor {
namespace {

// Index m = i + 1 is the node counted from x = +1 and its mirror image: the
// node −u at position i, u at position n − 1 − i, both with the same weight.
class NewtonEvaluator final : public engine::Evaluator {
  public:
    // One index iterates the recurrence over all n orders a few times: about
    // n fast pairs of work.
    explicit NewtonEvaluator(int n) noexcept
        : Evaluator(true, static_cast<unsigned long>(n), 1),
          n_(n),
          d_(0.5 + static_cast<double>(n)),
          nd_(static_cast<double>(n)) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            double u;
            double wt;
            solve(static_cast<int>(m - 1), u, wt);
            if (run.right) {
                t.x[t.n - m - t.start] = u;
                t.w[t.n - m - t.start] = wt;
            }
            if (run.left) {
                t.x[m - 1 - t.start] = -u;
                t.w[m - 1 - t.start] = wt;
            }
        }
    }

  private:
    void solve(int i, double& u, double& wt) const noexcept {
        double x = std::cos(((static_cast<double>(i) + 0.75) * kPi) / d_);
        double dp;
        for (;;) {
            double a = 0.0;  // P_{j-2}
            double b = 1.0;  // P_{j-1}
            for (long long jj = 1; jj <= n_; ++jj) {
                const double j = static_cast<double>(jj);
                const double c = ((((j + j) - 1.0) * x) * b - (j - 1.0) * a) / j;
                a = b;
                b = c;
            }
            dp = ((x * b - a) * nd_) / (x * x - 1.0);
            u = x - b / dp;
            // Stops on a small step, and also when the step is NaN.
            if (!(std::fabs(u - x) > 1e-15)) break;
            x = u;
        }
        // dp is the derivative at the previous iterate, not at u.
        wt = 2.0 / (((1.0 - u * u) * dp) * dp);
    }

    int n_;
    double d_;
    double nd_;
};

}  // namespace

engine::Status detail::roots_legendre_brute_slice(unsigned long n, unsigned long start,
                                                  unsigned long stop, double* x, double* w,
                                                  const engine::Options& options) noexcept {
    if (n == 0 || n > 2147483647UL) return engine::Status::complete;
    return engine::run(NewtonEvaluator(static_cast<int>(n)), n, start, stop, x, w, options);
}

void roots_legendre_brute(int n, double* nodes, double* weights) noexcept {
    if (n <= 0) return;
    const unsigned long order = static_cast<unsigned long>(n);
    detail::roots_legendre_brute_slice(order, 0, order, nodes, weights, engine::Options{});
}

}  // namespace kelvor
