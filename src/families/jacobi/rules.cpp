// The Gauss–Jacobi family's members (rules.hpp): one choice of evaluator by
// (α, β), shared by every row that names a member.
#include "families/jacobi/rules.hpp"

#include <cmath>
#include <limits>

#include "families/chebyshev/chebyshev.hpp"
#include "families/jacobi/general.hpp"
#include "families/legendre/rules.hpp"

namespace kelvor::jacobi {
namespace {

enum class Route { legendre, chebyshev, general };

struct Member {
    Route route;
    chebyshev::Kind kind;  // for Route::chebyshev
};

Member member_of(double alpha, double beta) noexcept {
    if (alpha == 0.0 && beta == 0.0) return {Route::legendre, chebyshev::Kind::first};
    const bool half_alpha = alpha == 0.5 || alpha == -0.5;
    const bool half_beta = beta == 0.5 || beta == -0.5;
    if (!half_alpha || !half_beta) return {Route::general, chebyshev::Kind::first};
    // (1 − x)^α (1 + x)^β: first (−½, −½), second (½, ½), third (−½, ½), fourth (½, −½)
    const chebyshev::Kind kind =
        alpha < 0.0 ? (beta < 0.0 ? chebyshev::Kind::first : chebyshev::Kind::third)
                    : (beta > 0.0 ? chebyshev::Kind::second : chebyshev::Kind::fourth);
    return {Route::chebyshev, kind};
}

// The Gegenbauer parameter λ as Jacobi's α = β = λ − ½.
double gegenbauer_exponent(engine::Parameters parameters) noexcept { return parameters[0] - 0.5; }

unsigned long largest_order_of(double alpha, double beta) noexcept {
    return member_of(alpha, beta).route == Route::general
               ? kGeneralMaxOrder
               : std::numeric_limits<unsigned long>::max();
}

FaithfulPair pair_of(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    const Member member = member_of(alpha, beta);
    switch (member.route) {
        case Route::legendre: return faithful_pair(n, k);
        case Route::chebyshev: return chebyshev::pair(member.kind, n, k);
        default: {
            const Node node = general_node(alpha, beta, n, k);
            return {node.theta, node.x, node.weight};
        }
    }
}

// ln w of node k on the Legendre and Chebyshev routes, from their correctly
// rounded w = w̃(1 + δ), |δ| ≤ 2^−53: the logarithm in double-double, rounded
// once, is within ulp(ln w)/2 of ln w̃ = ln w + δ', |δ'| ≤ 2^−53 + 2^−105,
// hence within one ulp of ln w wherever |ln w| ≥ 1 (ulp(ln w) ≥ 2^−52 there).
// Where |ln w| < 1, only at small orders (w < 2.1π/n on these routes), node k
// comes from the general evaluator, whose ln w has its own double-double.
double log_weight_of(double alpha, double beta, unsigned long n, unsigned long k,
                     double weight) noexcept {
    // Legendre's two-point rule has w = 1 exactly, and ln w = 0 is met by no
    // relative bound of a double-double logarithm: the one exact case.
    if (alpha == 0.0 && beta == 0.0 && n == 2) return 0.0;
    const double from_weight = rounded_log(weight);
    if (std::fabs(from_weight) >= 1.0 || !general_accepts(alpha, beta, n)) return from_weight;
    return general_node(alpha, beta, n, k).log_weight;
}

// The rule of order n on the Legendre or a Chebyshev route with ln w in place
// of w: its pairs one at a time (O(1) each), mirrored as the plain rule is
// (α = β), so that x has the plain rule's bits.
class LogWeightEvaluator final : public engine::Evaluator {
  public:
    LogWeightEvaluator(double alpha, double beta, unsigned long n) noexcept
        : Evaluator(alpha == beta, 8, 1), alpha_(alpha), beta_(beta), n_(n) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const FaithfulPair p = pair_of(alpha_, beta_, n_, m);
            const double log_w = log_weight_of(alpha_, beta_, n_, m, p.weight);
            if (mirrored) {
                t.put_mirrored(run, m, p.x, log_w);
            } else {
                t.put_right(m, p.x, log_w);
            }
        }
    }

  private:
    double alpha_;
    double beta_;
    unsigned long n_;
};

const engine::Evaluator& evaluator_of(double alpha, double beta, unsigned long n,
                                      const engine::Options& options,
                                      engine::EvaluatorSlot& slot) noexcept {
    const Member member = member_of(alpha, beta);
    if (member.route == Route::general) {
        return general_evaluator(alpha, beta, n, slot, options.weights);
    }
    if (options.weights == engine::WeightForm::log) {
        return engine::emplace<LogWeightEvaluator>(slot, alpha, beta, n);
    }
    if (member.route == Route::legendre) {
        return detail::legendre_rounded_evaluator(n, {}, options, slot);
    }
    return chebyshev::evaluator(member.kind, n, slot);
}

}  // namespace

unsigned long jacobi_largest_order(engine::Parameters parameters) noexcept {
    return largest_order_of(parameters[0], parameters[1]);
}

unsigned long gegenbauer_largest_order(engine::Parameters parameters) noexcept {
    const double alpha = gegenbauer_exponent(parameters);
    return largest_order_of(alpha, alpha);
}

const engine::Evaluator& jacobi_evaluator(unsigned long n, engine::Parameters parameters,
                                          const engine::Options& options,
                                          engine::EvaluatorSlot& slot) noexcept {
    return evaluator_of(parameters[0], parameters[1], n, options, slot);
}

const engine::Evaluator& gegenbauer_evaluator(unsigned long n, engine::Parameters parameters,
                                              const engine::Options& options,
                                              engine::EvaluatorSlot& slot) noexcept {
    const double alpha = gegenbauer_exponent(parameters);
    return evaluator_of(alpha, alpha, n, options, slot);
}

const engine::Evaluator& chebyshev_t_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept {
    return evaluator_of(-0.5, -0.5, n, options, slot);
}

const engine::Evaluator& chebyshev_u_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept {
    return evaluator_of(0.5, 0.5, n, options, slot);
}

const engine::Evaluator& chebyshev_v_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept {
    return evaluator_of(-0.5, 0.5, n, options, slot);
}

const engine::Evaluator& chebyshev_w_evaluator(unsigned long n, engine::Parameters,
                                               const engine::Options& options,
                                               engine::EvaluatorSlot& slot) noexcept {
    return evaluator_of(0.5, -0.5, n, options, slot);
}

FaithfulPair jacobi_pair(unsigned long n, unsigned long k, engine::Parameters parameters) noexcept {
    return pair_of(parameters[0], parameters[1], n, k);
}

FaithfulPair gegenbauer_pair(unsigned long n, unsigned long k,
                             engine::Parameters parameters) noexcept {
    const double alpha = gegenbauer_exponent(parameters);
    return pair_of(alpha, alpha, n, k);
}

FaithfulPair chebyshev_t_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return pair_of(-0.5, -0.5, n, k);
}

FaithfulPair chebyshev_u_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return pair_of(0.5, 0.5, n, k);
}

FaithfulPair chebyshev_v_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return pair_of(-0.5, 0.5, n, k);
}

FaithfulPair chebyshev_w_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return pair_of(0.5, -0.5, n, k);
}

}  // namespace kelvor::jacobi
