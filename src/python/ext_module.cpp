// kelvor._ext: additions beside the exact low-level module _kelvor, which stays
// as it is. Here: any slice [start, stop) of a rule, with the same bits as the
// whole rule, and single pairs; each of them also as a faithful rule
// (faithful=True: every value within 1 ulp of the exact one).
#include <pybind11/pybind11.h>

#include <limits>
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

Kind kind_of(const std::string& name, bool faithful) {
    Kind kind;
    if (name == "legendre") {
        return Kind::legendre;
    } else if (name == "lobatto") {
        kind = Kind::lobatto;
    } else if (name == "radau-left") {
        kind = Kind::radau_left;
    } else if (name == "radau-right") {
        kind = Kind::radau_right;
    } else {
        throw py::value_error(
            "kind must be 'legendre', 'lobatto', 'radau-left' or 'radau-right', got '" + name +
            "'");
    }
    if (!faithful) {
        throw py::value_error(
            "kind='" + name +
            "' has only its correctly rounded rule (faithful=True); faithful=False, the "
            "formula path, exists for kind='legendre' only");
    }
    return kind;
}

void check_order(Kind kind, unsigned long n) {
    if (kind == Kind::lobatto && n == 1) {
        throw py::value_error("a Gauss-Lobatto rule has at least 2 points (both ends), got n=1");
    }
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

py::tuple rule_slice(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                     Kind kind, const py::object& out) {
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
            return slice(n, start, start + length, x, w, options);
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
        return kelvor::engine::fresh_rule(slice, n, start, start + length, rule, options);
    };
    if (keeps_gil(length)) {
        compute(kelvor::engine::Options{});
    } else {
        kelvor_py::without_gil(compute);
    }
    return kelvor_py::hand_to_numpy(std::move(rule));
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
