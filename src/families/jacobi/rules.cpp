// The Gauss–Jacobi family's members (rules.hpp): one choice of evaluator by
// (α, β), shared by every row that names a member.
#include "families/jacobi/rules.hpp"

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

const engine::Evaluator& evaluator_of(double alpha, double beta, unsigned long n,
                                      const engine::Options& options,
                                      engine::EvaluatorSlot& slot) noexcept {
    const Member member = member_of(alpha, beta);
    switch (member.route) {
        case Route::legendre: return detail::legendre_rounded_evaluator(n, {}, options, slot);
        case Route::chebyshev: return chebyshev::evaluator(member.kind, n, slot);
        default: return general_evaluator(alpha, beta, n, slot);
    }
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
