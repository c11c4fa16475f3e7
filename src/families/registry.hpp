// The rule families, one row each: everything the rest of kelvor needs to know
// about a family (its name, parameters and their ranges, smallest order,
// symmetry, domain, weight function, fixed ends) and the functions that
// compute it. The Python layer, the command line and the build read this
// table; nothing outside a family's folder names a family except this
// registry. Internal, not installed.
#ifndef KELVOR_FAMILIES_REGISTRY_HPP
#define KELVOR_FAMILIES_REGISTRY_HPP

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/node_evaluator.hpp"
#include "engine/rule_engine.hpp"
#include "kelvor/faithful.hpp"

namespace kelvor::families {

// A real parameter of a family (Jacobi's α and β, Laguerre's α): the values it
// accepts lie between `lower` and `upper`, each end excluded when open.
struct Parameter {
    std::string_view name;
    double lower;
    bool lower_open;
    double upper;
    bool upper_open;
    std::optional<double> default_value;

    bool accepts(double value) const noexcept {
        return (lower_open ? value > lower : value >= lower) &&
               (upper_open ? value < upper : value <= upper);
    }
};

// Where a family's rule lives, and how it is moved elsewhere:
// - interval: [−1, 1], mapped onto a finite [a, b]; the weights scale by
//   ((b − a)/2)^(1 + the sum of the weight function's exponents);
// - half_line: [0, ∞), mapped onto [loc, ∞) with a scale;
// - real_line: (−∞, ∞), mapped by a location and a scale.
enum class Domain { interval, half_line, real_line };

// The name the Python layer uses for each domain.
std::string_view domain_name(Domain domain) noexcept;

// Node k (1 ≤ k ≤ n, counted from the upper end) of the rule of order n, with
// the family's parameters (as many as it has; none today): (θ, x, w). A
// request outside the family's orders and indices gives quiet NaNs.
using PairFunction = FaithfulPair (*)(unsigned long n, unsigned long k,
                                      engine::Parameters parameters) noexcept;

// The largest order a family answers with the given parameters, where it is
// less than the engine's (an evaluator whose cost or accuracy is proven only
// up to some order).
using LargestOrder = unsigned long (*)(engine::Parameters parameters) noexcept;

// An exponent of the weight function: a fixed number, or the value of one of
// the family's parameters (its index in `parameters`) plus the fixed number
// (Gegenbauer's λ − ½).
struct Exponent {
    double fixed;
    int parameter;  // −1: the fixed number alone

    double value(engine::Parameters values) const noexcept {
        return parameter < 0 ? fixed : values[static_cast<std::size_t>(parameter)] + fixed;
    }
};

// The barycentric interpolation weights of a rule, from its nodes and weights:
// v_k ∝ (−1)^k √((1 + x_k)^lower_power · (1 − x_k)^upper_power · w_k), k in
// ascending order of x.
struct BarycentricRule {
    int lower_power;
    int upper_power;
};

struct Family {
    std::string_view name;   // the `kind=` string
    std::string_view title;  // for messages: "Gauss–Lobatto"
    std::vector<std::string_view> aliases;
    std::vector<Parameter> parameters;
    // The smallest order, and why it is not 1 ("both ends"; empty when it is 1).
    unsigned long min_order;
    std::string_view min_order_reason;
    // The largest order, where the family has one of its own (null: none), and
    // why, for messages ("the recurrence's cost grows with n").
    LargestOrder largest_order;
    std::string_view largest_order_reason;
    // Node n + 1 − m is the reflection of node m.
    bool mirrored;
    Domain domain;
    // Whether x = −1 (x = +1) is a node: a map puts it exactly on the lower
    // (upper) end.
    bool fixed_lower;
    bool fixed_upper;
    // The weight function on the domain, in one line: "1", "(1 − x)^α (1 + x)^β".
    std::string_view weight;
    // Its exponents: of (1 − x) and (1 + x) on the interval, of x on the
    // half-line (x^α e^(−x)), none on the real line (e^(−x²)).
    std::vector<Exponent> exponents;
    BarycentricRule barycentric;
    // The correctly rounded rule (faithful=True): its pairs, and the factory of
    // the evaluator the driver runs for a whole rule or a slice.
    PairFunction rounded_pair;
    engine::EvaluatorFactory rounded_evaluator;
    // The formula path (faithful=False), where the family has one; null otherwise.
    PairFunction formula_pair;
    engine::EvaluatorFactory formula_evaluator;
    // The forms its rules store besides the plain weight (ln w, the scaled
    // weight): its evaluators honour Options::weights for each of them.
    std::vector<engine::WeightForm> weight_forms;
    // A node with its weight in every form, k counted from the upper end and
    // the first parameter (if any) passed as a number, for a family with at
    // most one parameter; null otherwise (a single node in another form then
    // comes from its evaluator).
    engine::NodeFunction node;
    // The scaled weight, in one line ("w·e^(x²)"); empty for none.
    std::string_view scaled_weight;

    bool has_formula_path() const noexcept { return formula_evaluator != nullptr; }
    bool has_weight_form(engine::WeightForm form) const noexcept {
        return form == engine::WeightForm::plain ||
               std::find(weight_forms.begin(), weight_forms.end(), form) != weight_forms.end();
    }
    // The power of the map's stretch that scales the weights: 1 + the sum of
    // the weight function's exponents (1 for the weight function 1).
    double weight_power(engine::Parameters values) const noexcept {
        double power = 1.0;
        for (const Exponent& e : exponents) power += e.value(values);
        return power;
    }
    engine::EvaluatorFactory evaluator(bool faithful) const noexcept {
        return faithful ? rounded_evaluator : formula_evaluator;
    }
    // Order 0, the empty rule, exists for every family.
    bool accepts_order(unsigned long n) const noexcept { return n == 0 || n >= min_order; }
    // The largest order with these parameters; the largest unsigned long when
    // the family has no limit of its own.
    unsigned long max_order(engine::Parameters values) const noexcept {
        return largest_order == nullptr ? static_cast<unsigned long>(-1) : largest_order(values);
    }
};

// The integral of the family's weight function over its standard domain (the
// sum of the weights of every rule), the double nearest it: for an interval
// family with exponents a and b, 2^(a+b+1) B(a+1, b+1) (inf beyond the double
// range); on the real line and the half-line, the weight of the one-point
// rule (√π, √(2π), Γ(α + 1)); NaN for parameters outside the family's range.
double total_weight(const Family& family, engine::Parameters parameters) noexcept;

// Every family, in a fixed order: "legendre", "lobatto", "radau-left",
// "radau-right", "jacobi", "gegenbauer", "chebyshev-t", "chebyshev-u",
// "chebyshev-v", "chebyshev-w", "hermite", "hermite-prob", "laguerre".
const std::vector<Family>& all();

// The family whose name or one of whose aliases is `name`; null for none.
const Family* find(std::string_view name);

}  // namespace kelvor::families

#endif  // KELVOR_FAMILIES_REGISTRY_HPP
