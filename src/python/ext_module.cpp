// kelvor._ext: additions beside the exact low-level module _kelvor, which stays
// as it is. Here: any slice [start, stop) of a rule, with the same bits as the
// whole rule, and single pairs; each of them also as a faithful rule
// (faithful=True: every value within 1 ulp of the exact one).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/barycentric.hpp"
#include "families/domain_map.hpp"
#include "families/registry.hpp"
#include "kelvor/faithful.hpp"
#include "numeric/gauss_node.hpp"
#include "numeric/limits.hpp"
#include "python/interrupt.hpp"
#include "python/numpy_handoff.hpp"
#include "python/out_buffers.hpp"
#include "python/strict_index.hpp"

namespace py = pybind11;

namespace {

using kelvor::kMaxRuleLength;

// Up to this many positions a slice takes about 20 µs (measured) and keeps the
// GIL, where every node costs O(1); work_of scales it for the families whose
// nodes cost more.
constexpr unsigned long kLargestHeldSlice = 1024;

using kelvor::families::Family;

std::string repr(double v) { return py::repr(py::float_(v)); }
std::string repr(const std::string& s) { return py::repr(py::str(s)); }
std::string repr(std::string_view s) { return repr(std::string(s)); }

// 'a', 'b' or 'c': the names of the families that `has` picks, for messages.
template <class Predicate>
std::string quoted_names(Predicate has, const char* last_joint) {
    std::vector<std::string> names;
    for (const Family& family : kelvor::families::all()) {
        if (has(family)) names.push_back(repr(family.name));
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? last_joint : ", ";
        text += names[i];
    }
    return text;
}

// The family named `name`, if it exists with this `faithful` (no error: the
// Python layer words those).
const Family* known_family(const std::string& name, bool faithful) {
    const Family* family = kelvor::families::find(name);
    if (family == nullptr || (!faithful && !family->has_formula_path())) return nullptr;
    return family;
}

// The family named `name` with this `faithful`; ValueError otherwise, in the
// Python layer's words.
const Family& family_of(const std::string& name, bool faithful) {
    if (const Family* family = known_family(name, faithful)) return *family;
    if (kelvor::families::find(name) == nullptr) {
        throw py::value_error("kind must be one of " +
                              quoted_names([](const Family&) { return true; }, ", ") + ", got " +
                              repr(name));
    }
    throw py::value_error(
        "kind=" + repr(name) +
        " has only its correctly rounded rule; faithful=False (the formula path) exists for "
        "kind=" +
        quoted_names([](const Family& f) { return f.has_formula_path(); }, " or ") + " only");
}

kelvor::engine::Parameters parameters_of(const std::vector<double>& params) noexcept {
    return {params.data(), params.size()};
}

// The family's least and largest orders' messages, in the Python layer's words.
void check_order(const Family& family, unsigned long n, const std::vector<double>& params) {
    if (!family.accepts_order(n)) {
        std::string reason;
        if (!family.min_order_reason.empty())
            reason = " (" + std::string(family.min_order_reason) + ")";
        throw py::value_error("a " + std::string(family.title) + " rule has at least " +
                              std::to_string(family.min_order) + " points" + reason +
                              ", got n=" + std::to_string(n));
    }
    const unsigned long largest = family.max_order(parameters_of(params));
    if (n <= largest) return;
    std::string with;
    for (std::size_t i = 0; i < params.size(); ++i) {
        with += (i == 0 ? " for " : ", ") + std::string(family.parameters[i].name) + "=" +
                repr(params[i]);
    }
    throw py::value_error("a " + std::string(family.title) + " rule has at most " +
                          std::to_string(largest) + " points" + with + " (" +
                          std::string(family.largest_order_reason) +
                          "), got n=" + std::to_string(n));
}

// Whether `params` holds one value per parameter of the family, each within
// its range.
bool parameters_fit(const Family& family, const std::vector<double>& params) noexcept {
    if (params.size() != family.parameters.size()) return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!family.parameters[i].accepts(params[i])) return false;
    }
    return true;
}

// The parameters' message when they do not fit, in the Python layer's words.
void check_parameters(const Family& family, const std::vector<double>& params) {
    if (parameters_fit(family, params)) return;
    const std::size_t want = family.parameters.size();
    if (params.size() != want) {
        throw py::value_error("kind=" + repr(family.name) + " takes " + std::to_string(want) +
                              " parameter" + (want == 1 ? "" : "s") + ", got " +
                              std::to_string(params.size()));
    }
    for (std::size_t i = 0; i < want; ++i) {
        const kelvor::families::Parameter& p = family.parameters[i];
        if (p.accepts(params[i])) continue;
        throw py::value_error(std::string(p.name) + " must lie in " + (p.lower_open ? "(" : "[") +
                              repr(p.lower) + ", " + repr(p.upper) + (p.upper_open ? ")" : "]") +
                              ", got " + repr(params[i]));
    }
}

// ---- the form of the weights ------------------------------------------------

using kelvor::engine::WeightForm;

// weights="plain" (w), "log" (ln w) or "scaled" (w times the reciprocal of the
// weight function's exponential factor); ValueError naming the family's forms
// when it has not this one.
WeightForm weight_form_of(const Family& family, const std::string& name) {
    WeightForm form;
    if (name == "plain") {
        form = WeightForm::plain;
    } else if (name == "log") {
        form = WeightForm::log;
    } else if (name == "scaled") {
        form = WeightForm::scaled;
    } else {
        throw py::value_error("weights must be 'plain', 'log' or 'scaled', got " + repr(name));
    }
    if (family.has_weight_form(form)) return form;
    std::string forms = "'plain'";
    if (family.has_weight_form(WeightForm::log)) forms += ", 'log'";
    const std::string which = form == WeightForm::log ? "ln w" : "scaled";
    throw py::value_error(
        "kind=" + repr(family.name) + " has no " + which + " weights (weights=" + repr(name) +
        "); its forms: " + forms + ". weights='log' exists for kind=" +
        quoted_names([](const Family& f) { return f.has_weight_form(WeightForm::log); }, " or ") +
        ", weights='scaled' for kind=" +
        quoted_names([](const Family& f) { return f.has_weight_form(WeightForm::scaled); },
                     " or "));
}

// ---- the map onto the family's domain ---------------------------------------
//
// The arithmetic is families/domain_map.hpp's; here the checks and their
// messages.

using kelvor::families::DomainMap;

// The map onto the interval from a to b, both finite, the weights scaled by
// sign·((b − a)/2)^power. Refused (ValueError): an interval whose width
// overflows (its weights could not be represented), one so narrow that half
// its width is subnormal (halving, and the weights, would lose bits), and one
// whose weight factor overflows or vanishes.
DomainMap affine_map(double a, double b, double power = 1.0) {
    const double lo = a <= b ? a : b;
    const double hi = a <= b ? b : a;
    const double width = hi - lo;
    if (!std::isfinite(width)) {
        throw py::value_error("the interval from a=" + repr(a) + " to b=" + repr(b) +
                              " is too wide: b - a overflows a double");
    }
    const double half = width * 0.5;
    if (width > 0.0 && half < std::numeric_limits<double>::min()) {
        throw py::value_error("the interval from a=" + repr(a) + " to b=" + repr(b) +
                              " is too narrow: its width, " + repr(width) +
                              ", is below twice the smallest normal double (" +
                              repr(2 * std::numeric_limits<double>::min()) +
                              "); half of it, and the weights, would lose their precision");
    }
    const DomainMap map = kelvor::families::interval_map(a, b, power);
    if (width > 0.0 && (!std::isfinite(map.weight_factor) || map.weight_factor == 0.0)) {
        throw py::value_error("the interval from a=" + repr(a) + " to b=" + repr(b) +
                              " scales the weights by ((b - a)/2)**" + repr(power) + ", which " +
                              (map.weight_factor == 0.0 ? "underflows" : "overflows") +
                              " a double");
    }
    return map;
}

// The work of `length` positions of the rule of order n, in units of one
// fast-formula pair (about 20 ns): the evaluator's own cost per index, which
// is O(n) for the recurrence families and tens of pairs for an expansion. A
// slice of kLargestHeldSlice positions or more is released whatever its cost,
// so the evaluator is built only for shorter ones.
unsigned long work_of(kelvor::engine::EvaluatorFactory make, kelvor::engine::Parameters parameters,
                      unsigned long n, unsigned long length) noexcept {
    if (length == 0 || length >= kLargestHeldSlice) return length;
    kelvor::engine::EvaluatorSlot slot;
    const unsigned long cost = make(n, parameters, kelvor::engine::Options{}, slot).cost;
    unsigned long work = 0;
    return __builtin_mul_overflow(length, cost, &work) ? static_cast<unsigned long>(-1) : work;
}

py::tuple rule_slice(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                     const Family& family, const std::vector<double>& params, const py::object& out,
                     const DomainMap* onto = nullptr, WeightForm form = WeightForm::plain) {
    if (n > kMaxRuleLength) {
        throw py::value_error("order n=" + std::to_string(n) +
                              " exceeds the largest rule, 2**60 - 1");
    }
    if (start > n || stop > n) {
        throw py::value_error("slice [" + std::to_string(start) + ", " + std::to_string(stop) +
                              ") lies outside the rule of order " + std::to_string(n) +
                              " (positions 0 … " + std::to_string(n) + ")");
    }
    check_order(family, n, params);
    const unsigned long length = stop > start ? stop - start : 0;
    const kelvor::engine::EvaluatorFactory make = family.evaluator(faithful);
    const kelvor::engine::Parameters parameters = parameters_of(params);
    if (!out.is_none()) {  // into the caller's arrays: checked whole before anything is written
        kelvor_py::OutBuffers b = kelvor_py::checked_out(out, length);
        double* const x = static_cast<double*>(b.x.mutable_data());
        double* const w = static_cast<double*>(b.w.mutable_data());
        const auto compute = [&](const kelvor::engine::Options& options) {
            kelvor::engine::Options with_form = options;
            with_form.weights = form;
            const auto status =
                kelvor::engine::run(make, parameters, n, start, start + length, x, w, with_form);
            if (onto != nullptr && status == kelvor::engine::Status::complete) {
                kelvor::families::map_positions(*onto, family, n, start, length, x, w, form);
            }
            return status;
        };
        kelvor_py::compute_keeping_gil_up_to(kLargestHeldSlice,
                                             work_of(make, parameters, n, length), compute);
        return py::make_tuple(b.x, b.w);
    }
    kelvor::engine::FreshRule rule;
    const auto compute = [&](const kelvor::engine::Options& options) {
        kelvor::engine::Options with_form = options;
        with_form.weights = form;
        const auto status =
            kelvor::engine::fresh_rule(make, parameters, n, start, start + length, rule, with_form);
        if (onto != nullptr && status == kelvor::engine::Status::complete) {
            kelvor::families::map_positions(*onto, family, n, start, length, rule.x.get(),
                                            rule.w.get(), form);
        }
        return status;
    };
    kelvor_py::compute_keeping_gil_up_to(kLargestHeldSlice, work_of(make, parameters, n, length),
                                         compute);
    return kelvor_py::hand_to_numpy(std::move(rule));
}

// The barycentric interpolation weights of the whole rule of order n on the
// family's standard domain (families/barycentric.hpp), into fresh storage.
py::object barycentric_weights(unsigned long n, bool faithful, const std::string& kind_name,
                               const std::vector<double>& params) {
    const Family& family = family_of(kind_name, faithful);
    check_parameters(family, params);
    if (n > kMaxRuleLength) {
        throw py::value_error("order n=" + std::to_string(n) +
                              " exceeds the largest rule, 2**60 - 1");
    }
    check_order(family, n, params);
    const kelvor::engine::EvaluatorFactory make = family.evaluator(faithful);
    // From ln w for the families with a node function (infinite domains):
    // their outer weights underflow.
    const bool from_logs = family.node != nullptr;
    kelvor::engine::FreshRule rule;
    const auto compute = [&](const kelvor::engine::Options& options) {
        kelvor::engine::Options with_form = options;
        with_form.weights = from_logs ? WeightForm::log : WeightForm::plain;
        const auto status =
            kelvor::engine::fresh_rule(make, parameters_of(params), n, 0, n, rule, with_form);
        if (status == kelvor::engine::Status::complete) {
            if (from_logs) {
                kelvor::families::barycentric_weights_from_logs(family, n, rule.x.get(),
                                                                rule.w.get());
            } else {
                kelvor::families::barycentric_weights(family, n, rule.x.get(), rule.w.get());
            }
        }
        return status;
    };
    kelvor_py::compute_keeping_gil_up_to(kLargestHeldSlice,
                                         work_of(make, parameters_of(params), n, n), compute);
    return kelvor_py::hand_weights_to_numpy(std::move(rule));
}

// Positions [start, stop) of the rule of `kind` mapped onto the interval from
// a to b, into fresh arrays or `out`. None when an argument needs the Python
// layer's checks and messages (an unknown kind or one without this `faithful`,
// an order below the family's smallest, parameters that do not fit, a bound
// that is not finite, positions beyond the rule or the largest rule); an
// interval too wide or too narrow is refused here (affine_map).
py::object mapped_rule(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                       const std::string& kind_name, double a, double b, const py::object& out,
                       const std::vector<double>& params, const std::string& weights) {
    const Family* family = known_family(kind_name, faithful);
    if (family == nullptr || !family->accepts_order(n) || !parameters_fit(*family, params) ||
        !std::isfinite(a) || !std::isfinite(b) || n > kMaxRuleLength || start > n || stop > n) {
        return py::none();
    }
    if (family->domain != kelvor::families::Domain::interval) return py::none();
    const DomainMap onto = affine_map(a, b, family->weight_power(parameters_of(params)));
    return rule_slice(n, start, stop, faithful, *family, params, out, &onto,
                      weight_form_of(*family, weights));
}

// Positions [start, stop) of the rule of `kind`, a family on the half-line or
// the real line, placed by t = loc + scale·x; None as for mapped_rule, and for
// a family on an interval, a location that is not finite or a scale that is
// not finite and above 0. A weight factor scale^(1 + α) that overflows or
// vanishes is refused (ValueError).
py::object placed_rule(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                       const std::string& kind_name, double loc, double scale,
                       const py::object& out, const std::vector<double>& params,
                       const std::string& weights) {
    const Family* family = known_family(kind_name, faithful);
    if (family == nullptr || family->domain == kelvor::families::Domain::interval ||
        !family->accepts_order(n) || !parameters_fit(*family, params) || !std::isfinite(loc) ||
        !std::isfinite(scale) || !(scale > 0.0) || n > kMaxRuleLength || start > n || stop > n) {
        return py::none();
    }
    const double power = family->weight_power(parameters_of(params));
    const DomainMap onto = kelvor::families::location_scale_map(family->domain, loc, scale, power);
    if (!std::isfinite(onto.weight_factor) || onto.weight_factor == 0.0) {
        throw py::value_error(
            "scale=" + repr(scale) + " scales the weights by scale**" + repr(power) + ", which " +
            (onto.weight_factor == 0.0 ? "underflows" : "overflows") + " a double");
    }
    return rule_slice(n, start, stop, faithful, *family, params, out, &onto,
                      weight_form_of(*family, weights));
}

// (θ, x, w) of node k (1 ≤ k ≤ n, counted from x = +1) of the n-point rule.
py::tuple pair(unsigned long n, unsigned long k, bool faithful, const std::string& name,
               const std::vector<double>& params, const std::string& weights) {
    const Family& family = family_of(name, faithful);
    check_parameters(family, params);
    const WeightForm form = weight_form_of(family, weights);
    if (n == 0 || k == 0 || k > n) {
        throw py::value_error("pair(n, k) needs n >= 1 and 1 <= k <= n; got n=" +
                              std::to_string(n) + ", k=" + std::to_string(k));
    }
    check_order(family, n, params);
    if (family.node != nullptr) {
        // One node costs O(n) by the recurrence (0.15 s at the largest Hermite
        // order): computed without the GIL. θ has no meaning off the interval.
        const double parameter = params.empty() ? 0.0 : params.front();
        kelvor::GaussNode node;
        {
            py::gil_scoped_release release;
            node = family.node(n, k, parameter);
        }
        return py::make_tuple(std::numeric_limits<double>::quiet_NaN(), node.x,
                              kelvor::engine::weight_in_form(node, form));
    }
    // A node whose evaluator costs more than a held slice (Newton on the
    // recurrence, O(n)) is computed without the GIL.
    const kelvor::engine::Parameters parameters = parameters_of(params);
    const auto one_pair = faithful ? family.rounded_pair : family.formula_pair;
    kelvor::FaithfulPair p;
    // ln w of a family without a node function: its evaluator at the node's
    // one position, n − k (the pair gives θ).
    const auto log_weight_of_node = [&] {
        kelvor::engine::Options options;
        options.weights = WeightForm::log;
        double x = 0.0;
        kelvor::engine::run(family.evaluator(faithful), parameters, n, n - k, n - k + 1, &x,
                            &p.weight, options);
    };
    if (work_of(family.evaluator(faithful), parameters, n, 1) > kLargestHeldSlice) {
        py::gil_scoped_release release;
        p = one_pair(n, k, parameters);
        if (form == WeightForm::log) log_weight_of_node();
    } else {
        p = one_pair(n, k, parameters);
        if (form == WeightForm::log) log_weight_of_node();
    }
    return py::make_tuple(p.theta, p.x, p.weight);
}

// The registry as Python sees it: one dict per family.
py::dict parameter_dict(const kelvor::families::Parameter& p) {
    py::dict d;
    d["name"] = py::str(std::string(p.name));
    d["lower"] = p.lower;
    d["lower_open"] = p.lower_open;
    d["upper"] = p.upper;
    d["upper_open"] = p.upper_open;
    d["default"] = p.default_value ? py::object(py::float_(*p.default_value)) : py::none();
    return d;
}

py::dict family_dict(const Family& f) {
    py::list aliases, parameters;
    for (std::string_view alias : f.aliases) aliases.append(py::str(std::string(alias)));
    for (const kelvor::families::Parameter& p : f.parameters) parameters.append(parameter_dict(p));
    py::dict d;
    d["name"] = py::str(std::string(f.name));
    d["title"] = py::str(std::string(f.title));
    d["aliases"] = py::tuple(aliases);
    d["parameters"] = py::tuple(parameters);
    d["min_order"] = f.min_order;
    d["min_order_reason"] = py::str(std::string(f.min_order_reason));
    d["order_limited"] = f.largest_order != nullptr;
    d["mirrored"] = f.mirrored;
    d["domain"] = py::str(std::string(kelvor::families::domain_name(f.domain)));
    d["fixed_lower"] = f.fixed_lower;
    d["fixed_upper"] = f.fixed_upper;
    d["formula_path"] = f.has_formula_path();
    d["weight"] = py::str(std::string(f.weight));
    d["log_weights"] = f.has_weight_form(WeightForm::log);
    d["scaled_weight"] = py::str(std::string(f.scaled_weight));
    return d;
}

// The largest order of a family with these parameters.
unsigned long largest_order(const std::string& name, const std::vector<double>& params) {
    const Family& family = family_of(name, true);
    check_parameters(family, params);
    return family.max_order(parameters_of(params));
}

// The integral of a family's weight function with these parameters.
double total_weight(const std::string& name, const std::vector<double>& params) {
    const Family& family = family_of(name, true);
    check_parameters(family, params);
    return kelvor::families::total_weight(family, parameters_of(params));
}

py::tuple families() {
    py::list rows;
    for (const Family& f : kelvor::families::all()) rows.append(family_dict(f));
    return py::tuple(rows);
}

}  // namespace

PYBIND11_MODULE(_ext, m) {
    kelvor_py::guard_interpreter_exit();
    m.doc() =
        "Additions to _kelvor: single pairs and slices of rules, fast or faithful, and the "
        "correctly rounded Gauss-Lobatto and Gauss-Radau rules.";
    // The limits, for the Python layer to name in its messages.
    m.attr("MAX_RULE_LENGTH") = kMaxRuleLength;
    m.attr("MAX_ORDER") = std::numeric_limits<unsigned long>::max();
    using kelvor_py::Index;
    m.def("families", &families,
          "The rule families, one dict per family, in a fixed order: name (the kind= string),\n"
          "title, aliases, parameters (name, lower, lower_open, upper, upper_open, default),\n"
          "min_order and min_order_reason, order_limited (largest_order() says how far),\n"
          "mirrored, domain ('interval', 'half-line' or\n"
          "'real-line'), fixed_lower, fixed_upper, formula_path (faithful=False exists),\n"
          "weight (the weight function), log_weights (weights='log' exists) and scaled_weight\n"
          "(the scaled form, '' when weights='scaled' does not exist).");
    m.def("largest_order", &largest_order, py::arg("kind"), py::arg("params") = py::tuple(),
          "The largest order of the family with these parameter values, where it has a limit of\n"
          "its own (families()'s order_limited); the largest unsigned long otherwise.");
    m.def("total_weight", &total_weight, py::arg("kind"), py::arg("params") = py::tuple(),
          "The integral of the family's weight function over its standard domain (the sum of\n"
          "the weights of every rule): the double nearest it, inf beyond the double range;\n"
          "NaN for a family that does not give it.");
    m.def(
        "check_order",
        [](const std::string& kind, Index n, const std::vector<double>& params) {
            const Family& family = family_of(kind, true);
            check_parameters(family, params);
            check_order(family, n.value, params);
        },
        py::arg("kind"), py::arg("n"), py::arg("params") = py::tuple(),
        "Raise ValueError, in the words rule() and pair() use, when order n lies outside the\n"
        "family's orders with these parameter values.");
    m.def(
        "pair",
        [](Index n, Index k, bool faithful, const std::string& kind,
           const std::vector<double>& params, const std::string& weights) {
            return pair(n.value, k.value, faithful, kind, params, weights);
        },
        py::arg("n"), py::arg("k"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre", py::arg("params") = py::tuple(), py::arg("weights") = "plain",
        "(theta, x, weight) of node k (1 <= k <= n, counted from x = +1) of the n-point rule.\n\n"
        "kind='legendre' (Gauss-Legendre): faithful=False gives GLPair's values, with x = "
        "cos(theta);\n"
        "faithful=True each of theta, x and weight within 1 ulp of the exact value and almost "
        "always\n"
        "correctly rounded (x from the angle in double-double, accurate next to x = 0 as well).\n"
        "kind='lobatto' (Gauss-Lobatto, n >= 2, both ends), 'radau-left' or 'radau-right'\n"
        "(Gauss-Radau with the fixed node at x = -1 or x = +1): correctly rounded likewise, and\n"
        "only with faithful=True. params: the family's parameter values, in the order of\n"
        "families()'s row (none for these families).\n"
        "kind='hermite', 'hermite-prob' (the real line) and 'laguerre' (the half-line, params\n"
        "(alpha,)): theta has no meaning there and is NaN. weights='log' gives ln w and\n"
        "weights='scaled' w times the reciprocal of the weight function's exponential factor\n"
        "(families()'s log_weights and scaled_weight say which families have them).");
    m.def(
        "rule_slice",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind,
           const py::object& out, const std::vector<double>& params, const std::string& weights) {
            const Family& family = family_of(kind, faithful);
            check_parameters(family, params);
            const WeightForm form = weight_form_of(family, weights);
            return rule_slice(n.value, start.value, stop.value, faithful, family, params, out,
                              nullptr, form);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre", py::arg("out") = py::none(), py::arg("params") = py::tuple(),
        py::arg("weights") = "plain",
        "Positions [start, stop) of the n-point rule in ascending x: (x, w), zero-copy.\n\n"
        "The same bits as the corresponding elements of _kelvor.roots_legendre(n), or with\n"
        "faithful=True the faithful rule (x and weight as pair(n, n - position, faithful=True)\n"
        "gives them); kind, params and weights as for pair. An empty range (start >= stop) gives "
        "empty\n"
        "arrays; positions beyond n raise ValueError.\n\n"
        "out=(x, w): write into these two arrays instead and return them (1-D float64,\n"
        "C-contiguous, writeable, of length stop - start, not overlapping; TypeError or\n"
        "ValueError otherwise, before anything is written). An interrupted call leaves them\n"
        "partly written.");
    // The user layer's rules on an interval, without keywords (see legendre_rule).
    m.def(
        "mapped_rule",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind, double a,
           double b, const py::object& out, const std::vector<double>& params,
           const std::string& weights) {
            return mapped_rule(n.value, start.value, stop.value, faithful, kind, a, b, out, params,
                               weights);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::arg("faithful"), py::arg("kind"),
        py::arg("a"), py::arg("b"), py::arg("out"), py::arg("params") = py::tuple(),
        py::arg("weights") = "plain", py::pos_only(),
        "Positions [start, stop) of the n-point rule mapped onto the interval from a to b:\n"
        "nodes mid + half*x (each step rounded once), held within the interval, the fixed nodes\n"
        "of Lobatto and Radau rules exactly a or b; weights times ((b - a)/2)**p, p one plus the\n"
        "sum of the weight function's exponents (1 for the weight 1). Into out=(x, w) when it is\n"
        "not None (checked as rule_slice checks it). None when the Python layer must check the\n"
        "arguments (unknown kind, a family not on an interval, order or parameters the family\n"
        "refuses, non-finite bound,\n"
        "positions beyond the rule); ValueError for\n"
        "an interval whose width overflows or whose half-width is subnormal, or a weights form\n"
        "(as for pair) the family has not.");
    // The rules of the families on the half-line and the real line, placed by loc and scale.
    m.def(
        "placed_rule",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind, double loc,
           double scale, const py::object& out, const std::vector<double>& params,
           const std::string& weights) {
            return placed_rule(n.value, start.value, stop.value, faithful, kind, loc, scale, out,
                               params, weights);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::arg("faithful"), py::arg("kind"),
        py::arg("loc"), py::arg("scale"), py::arg("out"), py::arg("params") = py::tuple(),
        py::arg("weights") = "plain", py::pos_only(),
        "Positions [start, stop) of the n-point rule of a family on the half-line or the real\n"
        "line, placed by t = loc + scale*x (each step rounded once; on the half-line held at or\n"
        "above loc); weights times scale**p, p one plus the weight function's exponent (x**alpha\n"
        "on the half-line; 1 on the real line). out and None as for mapped_rule, None also for\n"
        "a family on an interval, a non-finite loc or a scale not finite and above 0;\n"
        "ValueError when scale**p overflows or vanishes. weights as for pair: ln w moves by\n"
        "ln(scale**p), the scaled form scales as w does.");
    m.def(
        "barycentric_weights",
        [](Index n, bool faithful, const std::string& kind, const std::vector<double>& params) {
            return barycentric_weights(n.value, faithful, kind, params);
        },
        py::arg("n"), py::arg("faithful"), py::arg("kind"), py::arg("params") = py::tuple(),
        py::pos_only(),
        "Barycentric interpolation weights of the n-point rule on its standard domain, in\n"
        "ascending x: v[k] = (-1)**k * sqrt(r(x[k]) * w[k]) scaled to max(abs(v)) == 1, r the\n"
        "product of the distances to the domain's finite ends that are not nodes ((1 - x)(1 + x)\n"
        "for Gauss-Legendre, 1 for Lobatto, 1 - x or 1 + x for Radau); kind and params as for\n"
        "rule_slice.");
    m.def(
        "affine_map",
        [](double a, double b) {
            const DomainMap m = affine_map(a, b);
            return py::make_tuple(m.shift, m.stretch, m.lo, m.hi, m.weight_factor);
        },
        py::arg("a"), py::arg("b"), py::pos_only(),
        "(mid, half, lo, hi, scale) of the map t = mid + half*x of [-1, 1] onto the interval from\n"
        "a to b (finite), weights times scale; ValueError for an interval whose width overflows "
        "or\n"
        "whose half-width is subnormal.");
    // The user layer's most frequent call, a whole Gauss-Legendre rule into fresh
    // arrays, without keywords: pybind11 spends about 0.4 us on each keyword
    // argument, as long as a rule of ten nodes takes to compute.
    m.def(
        "legendre_rule",
        [](Index n, bool faithful) {  // the registry's first family is Gauss-Legendre
            return rule_slice(n.value, 0, n.value, faithful, kelvor::families::all().front(), {},
                              py::none());
        },
        py::arg("n"), py::arg("faithful"), py::pos_only(),
        "The whole n-point Gauss-Legendre rule in ascending x: (x, w), zero-copy; the same as\n"
        "rule_slice(n, 0, n, faithful=faithful), arguments by position only.");
}
