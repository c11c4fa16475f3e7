// The registry's rows (registry.hpp): the families on [−1, 1] with the weight
// function 1 (both exponents 0), then the Gauss–Jacobi family and its members,
// Gauss–Hermite on the real line and Gauss–Laguerre on the half-line.
#include "families/registry.hpp"

#include <utility>

#include "families/endpoint/rules.hpp"
#include "families/hermite/rules.hpp"
#include "families/jacobi/general.hpp"
#include "families/jacobi/rules.hpp"
#include "families/laguerre/rules.hpp"
#include "families/legendre/rules.hpp"
#include "kelvor/endpoint.hpp"
#include "kelvor/faithful.hpp"
#include "kelvor/kelvor.hpp"

namespace kelvor::families {
namespace {

FaithfulPair legendre_formula_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    QuadPair q = GLPair(n, k);
    return {q.theta, q.x(), q.weight};
}
FaithfulPair legendre_rounded_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return faithful_pair(n, k);
}
FaithfulPair lobatto_rounded_pair(unsigned long n, unsigned long k, engine::Parameters) noexcept {
    return lobatto_pair(n, k);
}
FaithfulPair radau_left_rounded_pair(unsigned long n, unsigned long k,
                                     engine::Parameters) noexcept {
    return radau_pair(n, k, RadauEnd::left);
}
FaithfulPair radau_right_rounded_pair(unsigned long n, unsigned long k,
                                      engine::Parameters) noexcept {
    return radau_pair(n, k, RadauEnd::right);
}

// A family on [−1, 1] with the weight function 1, no parameters, every order
// from 1, its correctly rounded path only, no fixed end, not mirrored: the
// rows below say how each differs.
Family unit_weight_family(std::string_view name, std::string_view title, PairFunction pair,
                          engine::EvaluatorFactory evaluator, BarycentricRule barycentric) {
    Family f{};
    f.name = name;
    f.title = title;
    f.min_order = 1;
    f.domain = Domain::interval;
    f.weight = "1";
    f.exponents = {{0.0, -1}, {0.0, -1}};
    f.barycentric = barycentric;
    f.rounded_pair = pair;
    f.rounded_evaluator = evaluator;
    return f;
}

Family legendre() {
    Family f = unit_weight_family("legendre", "Gauss–Legendre", &legendre_rounded_pair,
                                  &detail::legendre_rounded_evaluator, {1, 1});
    f.mirrored = true;
    f.formula_pair = &legendre_formula_pair;
    f.formula_evaluator = &detail::legendre_formula_evaluator;
    return f;
}

Family lobatto() {
    Family f = unit_weight_family("lobatto", "Gauss–Lobatto", &lobatto_rounded_pair,
                                  &detail::lobatto_evaluator, {0, 0});
    f.min_order = 2;
    f.min_order_reason = "both ends";
    f.mirrored = true;
    f.fixed_lower = true;
    f.fixed_upper = true;
    return f;
}

Family radau_left() {
    Family f = unit_weight_family("radau-left", "Gauss–Radau", &radau_left_rounded_pair,
                                  &detail::radau_left_evaluator, {0, 1});
    f.fixed_lower = true;
    return f;
}

Family radau_right() {
    Family f = unit_weight_family("radau-right", "Gauss–Radau", &radau_right_rounded_pair,
                                  &detail::radau_right_evaluator, {1, 0});
    f.fixed_upper = true;
    return f;
}

// A family on an infinite domain whose nodes come one at a time with every
// weight form (ln w and the scaled weight): correctly rounded path only.
Family node_family(std::string_view name, std::string_view title, Domain domain,
                   std::string_view weight, std::string_view scaled_weight, PairFunction pair,
                   engine::EvaluatorFactory evaluator, engine::NodeFunction node) {
    Family f{};
    f.name = name;
    f.title = title;
    f.min_order = 1;
    f.domain = domain;
    f.weight = weight;
    f.barycentric = {0, 0};
    f.rounded_pair = pair;
    f.rounded_evaluator = evaluator;
    f.weight_forms = {engine::WeightForm::log, engine::WeightForm::scaled};
    f.node = node;
    f.scaled_weight = scaled_weight;
    return f;
}

// The 39 nodes nearest each edge come from the recurrence, O(n) each; the
// expansion that would make them O(1) above 2^20 is not built yet.
constexpr std::string_view kHermiteLimit =
    "the nodes nearest the edges are computed by the recurrence, O(n) each, up to this order";

Family hermite() {
    Family f =
        node_family("hermite", "Gauss–Hermite", Domain::real_line, "e^(−x²)", "w·e^(x²)",
                    &hermite::hermite_physicists_pair, &hermite::hermite_physicists_evaluator,
                    &hermite::hermite_physicists_node);
    f.mirrored = true;
    f.largest_order = &hermite::hermite_largest_order;
    f.largest_order_reason = kHermiteLimit;
    return f;
}

Family hermite_probabilists() {
    Family f =
        node_family("hermite-prob", "Gauss–Hermite (probabilists')", Domain::real_line, "e^(−x²/2)",
                    "w·e^(x²/2)", &hermite::hermite_probabilists_pair,
                    &hermite::hermite_probabilists_evaluator, &hermite::hermite_probabilists_node);
    f.mirrored = true;
    f.largest_order = &hermite::hermite_largest_order;
    f.largest_order_reason = kHermiteLimit;
    return f;
}

// α up to 170: every weight is at most Γ(α + 1), a finite double up to α ≈ 170.6.
Family laguerre() {
    Family f = node_family("laguerre", "Gauss–Laguerre", Domain::half_line, "x^α e^(−x)", "w·e^x",
                           &laguerre::laguerre_pair, &laguerre::laguerre_evaluator,
                           &laguerre::laguerre_node_from_top);
    f.barycentric = {1, 0};  // the factor x of the half-line's end
    f.parameters = {{"alpha", -1.0, true, 170.0, false, 0.0}};
    f.exponents = {{0.0, 0}};
    f.largest_order = &laguerre::laguerre_largest_order;
    f.largest_order_reason =
        "the recurrence, O(n) per node, keeps its accuracy at the smallest nodes up to this "
        "order";
    return f;
}

// The Gauss–Jacobi family, (1 − x)^α (1 + x)^β on [−1, 1], and its members
// with names of their own: their rules come from one choice of evaluator by
// (α, β) (jacobi/rules.hpp), so each member has the bits of "jacobi" at its
// parameters.
constexpr std::string_view kJacobiOrderReason =
    "Newton's method on the three-term recurrence, O(n) per node, is verified up to this order";

Family jacobi_member(std::string_view name, std::string_view title, std::string_view weight,
                     std::vector<Exponent> exponents, PairFunction pair,
                     engine::EvaluatorFactory evaluator) {
    Family f{};
    f.name = name;
    f.title = title;
    f.min_order = 1;
    f.domain = Domain::interval;
    f.weight = weight;
    f.exponents = std::move(exponents);
    f.barycentric = {1, 1};  // v_k ∝ (−1)^k √((1 − x_k²) w_k)
    f.rounded_pair = pair;
    f.rounded_evaluator = evaluator;
    f.weight_forms = {engine::WeightForm::log};  // no exponential factor to scale by
    return f;
}

// A required exponent in (lower, upper].
Parameter exponent_parameter(std::string_view name, double lower, double upper) {
    return {name, lower, true, upper, false, std::nullopt};
}

Family jacobi_rule() {
    Family f = jacobi_member("jacobi", "Gauss–Jacobi", "(1 − x)^α (1 + x)^β", {{0.0, 0}, {0.0, 1}},
                             &jacobi::jacobi_pair, &jacobi::jacobi_evaluator);
    f.parameters = {exponent_parameter("alpha", -1.0, jacobi::kGeneralMaxParameter),
                    exponent_parameter("beta", -1.0, jacobi::kGeneralMaxParameter)};
    f.largest_order = &jacobi::jacobi_largest_order;
    f.largest_order_reason = kJacobiOrderReason;
    return f;
}

Family gegenbauer() {
    // λ > −½ and α = β = λ − ½ ≤ the general evaluator's largest parameter
    Family f =
        jacobi_member("gegenbauer", "Gauss–Gegenbauer", "(1 − x²)^(α − ½)", {{-0.5, 0}, {-0.5, 0}},
                      &jacobi::gegenbauer_pair, &jacobi::gegenbauer_evaluator);
    f.parameters = {exponent_parameter("alpha", -0.5, jacobi::kGeneralMaxParameter + 0.5)};
    f.largest_order = &jacobi::gegenbauer_largest_order;
    f.largest_order_reason = kJacobiOrderReason;
    f.mirrored = true;
    return f;
}

Family chebyshev(std::string_view name, std::string_view title, std::string_view weight,
                 double alpha, double beta, PairFunction pair, engine::EvaluatorFactory evaluator) {
    Family f = jacobi_member(name, title, weight, {{alpha, -1}, {beta, -1}}, pair, evaluator);
    f.mirrored = alpha == beta;
    return f;
}

}  // namespace

std::string_view domain_name(Domain domain) noexcept {
    switch (domain) {
        case Domain::half_line: return "half-line";
        case Domain::real_line: return "real-line";
        default: return "interval";
    }
}

double total_weight(const Family& family, engine::Parameters parameters) noexcept {
    if (family.domain != Domain::interval) {
        // The one-point rule integrates the constants: its weight is the total.
        return family.rounded_pair(1, 1, parameters).weight;
    }
    // exponents: of (1 − x), then of (1 + x)
    return jacobi::total_weight(family.exponents[0].value(parameters),
                                family.exponents[1].value(parameters));
}

const std::vector<Family>& all() {
    static const std::vector<Family> table = {
        legendre(),
        lobatto(),
        radau_left(),
        radau_right(),
        jacobi_rule(),
        gegenbauer(),
        chebyshev("chebyshev-t", "Gauss–Chebyshev (first kind)", "(1 − x²)^(−½)", -0.5, -0.5,
                  &jacobi::chebyshev_t_pair, &jacobi::chebyshev_t_evaluator),
        chebyshev("chebyshev-u", "Gauss–Chebyshev (second kind)", "(1 − x²)^½", 0.5, 0.5,
                  &jacobi::chebyshev_u_pair, &jacobi::chebyshev_u_evaluator),
        chebyshev("chebyshev-v", "Gauss–Chebyshev (third kind)", "(1 − x)^(−½) (1 + x)^½", -0.5,
                  0.5, &jacobi::chebyshev_v_pair, &jacobi::chebyshev_v_evaluator),
        chebyshev("chebyshev-w", "Gauss–Chebyshev (fourth kind)", "(1 − x)^½ (1 + x)^(−½)", 0.5,
                  -0.5, &jacobi::chebyshev_w_pair, &jacobi::chebyshev_w_evaluator),
        hermite(),
        hermite_probabilists(),
        laguerre(),
    };
    return table;
}

const Family* find(std::string_view name) {
    for (const Family& family : all()) {
        if (family.name == name) return &family;
        for (std::string_view alias : family.aliases) {
            if (alias == name) return &family;
        }
    }
    return nullptr;
}

}  // namespace kelvor::families
