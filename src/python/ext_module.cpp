// kelvor._ext: additions beside the exact low-level module _kelvor, which stays
// as it is. Here: any slice [start, stop) of a rule, with the same bits as the
// whole rule, and single pairs; each of them also as a faithful rule
// (faithful=True: every value within 1 ulp of the exact one).
#include <pybind11/pybind11.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/limits.hpp"
#include "core/rule_engine.hpp"
#include "core/rules.hpp"
#include "faithful/detail.hpp"
#include "kelvor/endpoint.hpp"
#include "kelvor/faithful.hpp"
#include "kelvor/kelvor.hpp"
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

bool keeps_gil(unsigned long length) noexcept { return length <= kLargestHeldSlice; }

// The rule families: Gauss–Legendre (fast or faithful) and the correctly
// rounded Gauss–Lobatto and Gauss–Radau rules.
enum class Kind { legendre, lobatto, radau_left, radau_right };

// The kind named `name`, if it exists with this `faithful` (no error: the
// Python layer words those).
std::optional<Kind> known_kind(const std::string& name, bool faithful) noexcept {
    Kind kind;
    if (name == "legendre") return Kind::legendre;
    if (name == "lobatto") {
        kind = Kind::lobatto;
    } else if (name == "radau-left") {
        kind = Kind::radau_left;
    } else if (name == "radau-right") {
        kind = Kind::radau_right;
    } else {
        return std::nullopt;
    }
    if (!faithful) return std::nullopt;
    return kind;
}

Kind kind_of(const std::string& name, bool faithful) {
    if (const std::optional<Kind> kind = known_kind(name, faithful)) return *kind;
    if (!known_kind(name, true)) {
        throw py::value_error(
            "kind must be 'legendre', 'lobatto', 'radau-left' or 'radau-right', got '" + name +
            "'");
    }
    throw py::value_error("kind='" + name +
                          "' has only its correctly rounded rule (faithful=True); faithful=False, "
                          "the formula path, exists for kind='legendre' only");
}

void check_order(Kind kind, unsigned long n) {
    if (kind == Kind::lobatto && n == 1) {
        throw py::value_error("a Gauss-Lobatto rule has at least 2 points (both ends), got n=1");
    }
}

// The end-point rules' fixed nodes: x = −1 at position 0, x = +1 at position n − 1.
bool fixes_lower_end(Kind kind) noexcept {
    return kind == Kind::lobatto || kind == Kind::radau_left;
}
bool fixes_upper_end(Kind kind) noexcept {
    return kind == Kind::lobatto || kind == Kind::radau_right;
}

kelvor::engine::SliceFunction slice_function(Kind kind, bool faithful) noexcept {
    switch (kind) {
        case Kind::lobatto: return &kelvor::detail::roots_lobatto_slice;
        case Kind::radau_left: return &kelvor::detail::roots_radau_left_slice;
        case Kind::radau_right: return &kelvor::detail::roots_radau_right_slice;
        default:
            return faithful ? &kelvor::detail::roots_legendre_faithful_slice
                            : &kelvor::detail::roots_legendre_slice;
    }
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

std::string repr(double v) { return py::repr(py::float_(v)); }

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
void map_positions(const AffineMap& m, Kind kind, unsigned long n, unsigned long start,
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
    if (start == 0 && fixes_lower_end(kind)) x[0] = m.lo;
    if (start + length == n && fixes_upper_end(kind)) x[length - 1] = m.hi;
}

py::tuple rule_slice(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                     Kind kind, const py::object& out, const AffineMap* onto = nullptr) {
    if (n > kMaxRuleLength) {
        throw py::value_error("order n=" + std::to_string(n) +
                              " exceeds the largest rule, 2**60 - 1");
    }
    if (start > n || stop > n) {
        throw py::value_error("slice [" + std::to_string(start) + ", " + std::to_string(stop) +
                              ") lies outside the rule of order " + std::to_string(n) +
                              " (positions 0 … " + std::to_string(n) + ")");
    }
    check_order(kind, n);
    const unsigned long length = stop > start ? stop - start : 0;
    const kelvor::engine::SliceFunction slice = slice_function(kind, faithful);
    if (!out.is_none()) {  // into the caller's arrays: checked whole before anything is written
        kelvor_py::OutBuffers b = kelvor_py::checked_out(out, length);
        double* const x = static_cast<double*>(b.x.mutable_data());
        double* const w = static_cast<double*>(b.w.mutable_data());
        const auto compute = [&](const kelvor::engine::Options& options) {
            const auto status = slice(n, start, start + length, x, w, options);
            if (onto != nullptr && status == kelvor::engine::Status::complete) {
                map_positions(*onto, kind, n, start, length, x, w);
            }
            return status;
        };
        if (keeps_gil(length)) {
            compute(kelvor::engine::Options{});
        } else {
            kelvor_py::without_gil(compute);
        }
        return py::make_tuple(b.x, b.w);
    }
    kelvor::engine::FreshRule rule;
    const auto compute = [&](const kelvor::engine::Options& options) {
        const auto status =
            kelvor::engine::fresh_rule(slice, n, start, start + length, rule, options);
        if (onto != nullptr && status == kelvor::engine::Status::complete) {
            map_positions(*onto, kind, n, start, length, rule.x.get(), rule.w.get());
        }
        return status;
    };
    if (keeps_gil(length)) {
        compute(kelvor::engine::Options{});
    } else {
        kelvor_py::without_gil(compute);
    }
    return kelvor_py::hand_to_numpy(std::move(rule));
}

// Positions [start, stop) of the rule of `kind` mapped onto the interval from
// a to b, into fresh arrays or `out`. None when an argument needs the Python
// layer's checks and messages (an unknown kind or one without this `faithful`,
// a Lobatto rule of one point, a bound that is not finite, positions beyond the
// rule or the largest rule); an interval too wide or too narrow is refused
// here (affine_map).
py::object mapped_rule(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                       const std::string& kind_name, double a, double b, const py::object& out) {
    const std::optional<Kind> kind = known_kind(kind_name, faithful);
    if (!kind || (*kind == Kind::lobatto && n == 1) || !std::isfinite(a) || !std::isfinite(b) ||
        n > kMaxRuleLength || start > n || stop > n) {
        return py::none();
    }
    const AffineMap onto = affine_map(a, b);
    return rule_slice(n, start, stop, faithful, *kind, out, &onto);
}

// (θ, x, w) of node k (1 ≤ k ≤ n, counted from x = +1) of the n-point rule.
py::tuple pair(unsigned long n, unsigned long k, bool faithful, const std::string& name) {
    const Kind kind = kind_of(name, faithful);
    if (n == 0 || k == 0 || k > n) {
        throw py::value_error("pair(n, k) needs n >= 1 and 1 <= k <= n; got n=" +
                              std::to_string(n) + ", k=" + std::to_string(k));
    }
    check_order(kind, n);
    kelvor::FaithfulPair p;
    switch (kind) {
        case Kind::lobatto: p = kelvor::lobatto_pair(n, k); break;
        case Kind::radau_left: p = kelvor::radau_pair(n, k, kelvor::RadauEnd::left); break;
        case Kind::radau_right: p = kelvor::radau_pair(n, k, kelvor::RadauEnd::right); break;
        default:
            if (!faithful) {
                kelvor::QuadPair q = kelvor::GLPair(n, k);
                return py::make_tuple(q.theta, q.x(), q.weight);
            }
            p = kelvor::faithful_pair(n, k);
    }
    return py::make_tuple(p.theta, p.x, p.weight);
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
    m.def(
        "pair",
        [](Index n, Index k, bool faithful, const std::string& kind) {
            return pair(n.value, k.value, faithful, kind);
        },
        py::arg("n"), py::arg("k"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre",
        "(theta, x, weight) of node k (1 <= k <= n, counted from x = +1) of the n-point rule.\n\n"
        "kind='legendre' (Gauss-Legendre): faithful=False gives GLPair's values, with x = "
        "cos(theta);\n"
        "faithful=True each of theta, x and weight within 1 ulp of the exact value and almost "
        "always\n"
        "correctly rounded (x from the angle in double-double, accurate next to x = 0 as well).\n"
        "kind='lobatto' (Gauss-Lobatto, n >= 2, both ends), 'radau-left' or 'radau-right'\n"
        "(Gauss-Radau with the fixed node at x = -1 or x = +1): correctly rounded likewise, and\n"
        "only with faithful=True.");
    m.def(
        "rule_slice",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind,
           const py::object& out) {
            return rule_slice(n.value, start.value, stop.value, faithful, kind_of(kind, faithful),
                              out);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("faithful") = false,
        py::arg("kind") = "legendre", py::arg("out") = py::none(),
        "Positions [start, stop) of the n-point rule in ascending x: (x, w), zero-copy.\n\n"
        "The same bits as the corresponding elements of _kelvor.roots_legendre(n), or with\n"
        "faithful=True the faithful rule (x and weight as pair(n, n - position, faithful=True)\n"
        "gives them); kind as for pair. An empty range (start >= stop) gives empty arrays;\n"
        "positions beyond n raise ValueError.\n\n"
        "out=(x, w): write into these two arrays instead and return them (1-D float64,\n"
        "C-contiguous, writeable, of length stop - start, not overlapping; TypeError or\n"
        "ValueError otherwise, before anything is written). An interrupted call leaves them\n"
        "partly written.");
    // The user layer's rules on an interval, without keywords (see legendre_rule).
    m.def(
        "mapped_rule",
        [](Index n, Index start, Index stop, bool faithful, const std::string& kind, double a,
           double b, const py::object& out) {
            return mapped_rule(n.value, start.value, stop.value, faithful, kind, a, b, out);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::arg("faithful"), py::arg("kind"),
        py::arg("a"), py::arg("b"), py::arg("out"), py::pos_only(),
        "Positions [start, stop) of the n-point rule mapped onto the interval from a to b:\n"
        "nodes mid + half*x (each step rounded once), held within the interval, the fixed nodes\n"
        "of Lobatto and Radau rules exactly a or b; weights times (b - a)/2. Into out=(x, w) when\n"
        "it is not None (checked as rule_slice checks it). None when the Python layer must check\n"
        "the arguments (unknown kind, non-finite bound, positions beyond the rule); ValueError "
        "for\n"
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
        [](Index n, bool faithful) {
            return rule_slice(n.value, 0, n.value, faithful, Kind::legendre, py::none());
        },
        py::arg("n"), py::arg("faithful"), py::pos_only(),
        "The whole n-point Gauss-Legendre rule in ascending x: (x, w), zero-copy; the same as\n"
        "rule_slice(n, 0, n, faithful=faithful), arguments by position only.");
}
