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
#include "families/registry.hpp"
#include "kelvor/faithful.hpp"
#include "numeric/limits.hpp"
#include "python/interrupt.hpp"
#include "python/numpy_handoff.hpp"
#include "python/out_buffers.hpp"
#include "python/strict_index.hpp"

namespace py = pybind11;

namespace {

using kelvor::kMaxRuleLength;

// Up to this many positions a slice takes about 20 µs (measured) and keeps the
// GIL: every node costs O(1) on both paths.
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

// The smallest order's message, in the Python layer's words.
void check_order(const Family& family, unsigned long n) {
    if (family.accepts_order(n)) return;
    std::string reason;
    if (!family.min_order_reason.empty())
        reason = " (" + std::string(family.min_order_reason) + ")";
    throw py::value_error("a " + std::string(family.title) + " rule has at least " +
                          std::to_string(family.min_order) + " points" + reason +
                          ", got n=" + std::to_string(n));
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

kelvor::engine::SliceFunction slice_function(const Family& family, bool faithful) noexcept {
    return faithful ? family.rounded_slice : family.formula_slice;
}

// ---- the map onto an interval ---------------------------------------------
//
// t = mid + half·x maps [−1, 1] onto [lo, hi], the interval from a to b in
// ascending order; the weights scale by sign·half (sign −1 when a > b, the
// oriented integral). mid and half are each rounded once (halving is exact for
// normal numbers); mid does not overflow even when a + b does. [−1, 1] maps to
// itself with mid = 0 and half = 1 and is left untouched, so its nodes and
// weights keep every bit (−0.0 included).
struct AffineMap {
    double mid;
    double half;
    double lo;
    double hi;
    double scale;  // sign·half
    bool identity() const noexcept { return mid == 0.0 && half == 1.0 && scale == 1.0; }
};

// The map onto the interval from a to b, both finite. Refused (ValueError): an
// interval whose width overflows (its weights could not be represented), and
// one so narrow that half its width is subnormal (halving, and the weights,
// would lose bits).
AffineMap affine_map(double a, double b) {
    const double lo = a <= b ? a : b;
    const double hi = a <= b ? b : a;
    const double total = lo + hi;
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
    // (lo + hi)·0.5, or lo·0.5 + hi·0.5 when the sum overflows: each step rounded once.
    const double mid = std::isfinite(total) ? total * 0.5 : lo * 0.5 + hi * 0.5;
    return {mid, half, lo, hi, a > b ? -half : half};
}

// Maps `length` positions of a rule on [−1, 1], the first at position
// `start`, in place. Elementwise, so slices agree with the whole rule: x·half,
// then + mid, each rounded once, in that order (deliberately: the bits do not
// depend on the evaluation order), then held within [lo, hi], which the rounded
// mid and half can miss by a hair (a value equal to an end stays as it is, so
// −0.0 stays). The fixed nodes of the end-point rules are the ends themselves,
// exactly: mid ∓ half rounded need not be (on [0.1, 0.3], mid − half
// rounds to 0.10000000000000002).
void map_positions(const AffineMap& m, const Family& family, unsigned long n, unsigned long start,
                   unsigned long length, double* x, double* w) noexcept {
    if (m.identity() || length == 0) return;
    for (unsigned long i = 0; i < length; ++i) {
        double t = x[i] * m.half;
        t = t + m.mid;
        if (t < m.lo) {
            t = m.lo;
        } else if (t > m.hi) {
            t = m.hi;
        }
        x[i] = t;
        w[i] = w[i] * m.scale;
    }
    if (start == 0 && family.fixed_lower) x[0] = m.lo;
    if (start + length == n && family.fixed_upper) x[length - 1] = m.hi;
}

py::tuple rule_slice(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                     const Family& family, const py::object& out, const AffineMap* onto = nullptr) {
    if (n > kMaxRuleLength) {
        throw py::value_error("order n=" + std::to_string(n) +
                              " exceeds the largest rule, 2**60 - 1");
    }
    if (start > n || stop > n) {
        throw py::value_error("slice [" + std::to_string(start) + ", " + std::to_string(stop) +
                              ") lies outside the rule of order " + std::to_string(n) +
                              " (positions 0 … " + std::to_string(n) + ")");
    }
    check_order(family, n);
    const unsigned long length = stop > start ? stop - start : 0;
    const kelvor::engine::SliceFunction slice = slice_function(family, faithful);
    if (!out.is_none()) {  // into the caller's arrays: checked whole before anything is written
        kelvor_py::OutBuffers b = kelvor_py::checked_out(out, length);
        double* const x = static_cast<double*>(b.x.mutable_data());
        double* const w = static_cast<double*>(b.w.mutable_data());
        const auto compute = [&](const kelvor::engine::Options& options) {
            const auto status = slice(n, start, start + length, x, w, options);
            if (onto != nullptr && status == kelvor::engine::Status::complete) {
                map_positions(*onto, family, n, start, length, x, w);
            }
            return status;
        };
        kelvor_py::compute_keeping_gil_up_to(kLargestHeldSlice, length, compute);
        return py::make_tuple(b.x, b.w);
    }
    kelvor::engine::FreshRule rule;
    const auto compute = [&](const kelvor::engine::Options& options) {
        const auto status =
            kelvor::engine::fresh_rule(slice, n, start, start + length, rule, options);
        if (onto != nullptr && status == kelvor::engine::Status::complete) {
            map_positions(*onto, family, n, start, length, rule.x.get(), rule.w.get());
        }
        return status;
    };
    kelvor_py::compute_keeping_gil_up_to(kLargestHeldSlice, length, compute);
    return kelvor_py::hand_to_numpy(std::move(rule));
}

// Positions [start, stop) of the rule of `kind` mapped onto the interval from
// a to b, into fresh arrays or `out`. None when an argument needs the Python
// layer's checks and messages (an unknown kind or one without this `faithful`,
// an order below the family's smallest, parameters that do not fit, a bound
// that is not finite, positions beyond the rule or the largest rule); an
// interval too wide or too narrow is refused here (affine_map).
py::object mapped_rule(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                       const std::string& kind_name, double a, double b, const py::object& out,
                       const std::vector<double>& params) {
    const Family* family = known_family(kind_name, faithful);
    if (family == nullptr || !family->accepts_order(n) || !parameters_fit(*family, params) ||
        !std::isfinite(a) || !std::isfinite(b) || n > kMaxRuleLength || start > n || stop > n) {
        return py::none();
    }
    const AffineMap onto = affine_map(a, b);
    return rule_slice(n, start, stop, faithful, *family, out, &onto);
}

// (θ, x, w) of node k (1 ≤ k ≤ n, counted from x = +1) of the n-point rule.
py::tuple pair(unsigned long n, unsigned long k, bool faithful, const std::string& name,
               const std::vector<double>& params) {
    const Family& family = family_of(name, faithful);
    check_parameters(family, params);
    if (n == 0 || k == 0 || k > n) {
        throw py::value_error("pair(n, k) needs n >= 1 and 1 <= k <= n; got n=" +
                              std::to_string(n) + ", k=" + std::to_string(k));
    }
    check_order(family, n);
    const kelvor::FaithfulPair p =
        (faithful ? family.rounded_pair : family.formula_pair)(n, k, params.data());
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
    d["mirrored"] = f.mirrored;
    d["domain"] = py::str(std::string(kelvor::families::domain_name(f.domain)));
    d["fixed_lower"] = f.fixed_lower;
    d["fixed_upper"] = f.fixed_upper;
    d["formula_path"] = f.has_formula_path();
    d["weight"] = py::str(std::string(f.weight));
    return d;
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
          "min_order and min_order_reason, mirrored, domain ('interval', 'half-line' or\n"
          "'real-line'), fixed_lower, fixed_upper, formula_path (faithful=False exists) and\n"
          "weight (the weight function).");
    m.def(
        "pair",
        [](Index n, Index k, bool faithful, const std::string& kind,
           const std::vector<double>& params) {
            return pair(n.value, k.value, faithful, kind, params);
        },
        py::arg("n"), py::arg("k"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre", py::arg("params") = py::tuple(),
        "(theta, x, weight) of node k (1 <= k <= n, counted from x = +1) of the n-point rule.\n\n"
        "kind='legendre' (Gauss-Legendre): faithful=False gives GLPair's values, with x = "
        "cos(theta);\n"
        "faithful=True each of theta, x and weight within 1 ulp of the exact value and almost "
        "always\n"
        "correctly rounded (x from the angle in double-double, accurate next to x = 0 as well).\n"
        "kind='lobatto' (Gauss-Lobatto, n >= 2, both ends), 'radau-left' or 'radau-right'\n"
        "(Gauss-Radau with the fixed node at x = -1 or x = +1): correctly rounded likewise, and\n"
        "only with faithful=True. params: the family's parameter values, in the order of\n"
        "families()'s row (none for these families).");
    m.def(
        "rule_slice",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind,
           const py::object& out, const std::vector<double>& params) {
            const Family& family = family_of(kind, faithful);
            check_parameters(family, params);
            return rule_slice(n.value, start.value, stop.value, faithful, family, out);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre", py::arg("out") = py::none(), py::arg("params") = py::tuple(),
        "Positions [start, stop) of the n-point rule in ascending x: (x, w), zero-copy.\n\n"
        "The same bits as the corresponding elements of _kelvor.roots_legendre(n), or with\n"
        "faithful=True the faithful rule (x and weight as pair(n, n - position, faithful=True)\n"
        "gives them); kind and params as for pair. An empty range (start >= stop) gives empty\n"
        "arrays; positions beyond n raise ValueError.\n\n"
        "out=(x, w): write into these two arrays instead and return them (1-D float64,\n"
        "C-contiguous, writeable, of length stop - start, not overlapping; TypeError or\n"
        "ValueError otherwise, before anything is written). An interrupted call leaves them\n"
        "partly written.");
    // The user layer's rules on an interval, without keywords (see legendre_rule).
    m.def(
        "mapped_rule",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind, double a,
           double b, const py::object& out, const std::vector<double>& params) {
            return mapped_rule(n.value, start.value, stop.value, faithful, kind, a, b, out, params);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::arg("faithful"), py::arg("kind"),
        py::arg("a"), py::arg("b"), py::arg("out"), py::arg("params") = py::tuple(), py::pos_only(),
        "Positions [start, stop) of the n-point rule mapped onto the interval from a to b:\n"
        "nodes mid + half*x (each step rounded once), held within the interval, the fixed nodes\n"
        "of Lobatto and Radau rules exactly a or b; weights times (b - a)/2. Into out=(x, w) when\n"
        "it is not None (checked as rule_slice checks it). None when the Python layer must check\n"
        "the arguments (unknown kind, order or parameters the family refuses, non-finite bound,\n"
        "positions beyond the rule); ValueError for\n"
        "an interval whose width overflows or whose half-width is subnormal.");
    m.def(
        "affine_map",
        [](double a, double b) {
            const AffineMap m = affine_map(a, b);
            return py::make_tuple(m.mid, m.half, m.lo, m.hi, m.scale);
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
            return rule_slice(n.value, 0, n.value, faithful, kelvor::families::all().front(),
                              py::none());
        },
        py::arg("n"), py::arg("faithful"), py::pos_only(),
        "The whole n-point Gauss-Legendre rule in ascending x: (x, w), zero-copy; the same as\n"
        "rule_slice(n, 0, n, faithful=faithful), arguments by position only.");
}
