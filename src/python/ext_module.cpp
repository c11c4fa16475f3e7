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

py::tuple rule_slice(unsigned long n, unsigned long start, unsigned long stop, bool faithful,
                     const py::object& out) {
    if (n > kMaxRuleLength) {
        throw py::value_error("order n=" + std::to_string(n) +
                              " exceeds the largest rule, 2**60 - 1");
    }
    if (start > n || stop > n) {
        throw py::value_error("slice [" + std::to_string(start) + ", " + std::to_string(stop) +
                              ") lies outside the rule of order " + std::to_string(n) +
                              " (positions 0 … " + std::to_string(n) + ")");
    }
    const unsigned long length = stop > start ? stop - start : 0;
    const kelvor::engine::SliceFunction slice = faithful
                                                    ? &kelvor::detail::roots_legendre_faithful_slice
                                                    : &kelvor::detail::roots_legendre_slice;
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
py::tuple pair(unsigned long n, unsigned long k, bool faithful) {
    if (n == 0 || k == 0 || k > n) {
        throw py::value_error("pair(n, k) needs n >= 1 and 1 <= k <= n; got n=" +
                              std::to_string(n) + ", k=" + std::to_string(k));
    }
    if (faithful) {
        const kelvor::FaithfulPair p = kelvor::faithful_pair(n, k);
        return py::make_tuple(p.theta, p.x, p.weight);
    }
    kelvor::QuadPair p = kelvor::GLPair(n, k);
    return py::make_tuple(p.theta, p.x(), p.weight);
}

}  // namespace

PYBIND11_MODULE(_ext, m) {
    m.doc() = "Additions to _kelvor: single pairs and slices of rules, fast or faithful.";
    // The limits, for the Python layer to name in its messages.
    m.attr("MAX_RULE_LENGTH") = kMaxRuleLength;
    m.attr("MAX_ORDER") = std::numeric_limits<unsigned long>::max();
    using kelvor_py::Index;
    m.def(
        "pair", [](Index n, Index k, bool faithful) { return pair(n.value, k.value, faithful); },
        py::arg("n"), py::arg("k"), py::kw_only(), py::arg("faithful") = false,
        "(theta, x, weight) of node k (1 <= k <= n, counted from x = +1) of the n-point rule.\n\n"
        "faithful=False: GLPair's values, with x = cos(theta). faithful=True: each of theta, x\n"
        "and weight within 1 ulp of the exact value and almost always correctly rounded; x is\n"
        "computed from the angle in double-double, so it is accurate next to x = 0 as well.");
    m.def(
        "rule_slice",
        [](Index n, Index start, Index stop, bool faithful, const py::object& out) {
            return rule_slice(n.value, start.value, stop.value, faithful, out);
        },
        py::arg("n"), py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("faithful") = false,
        py::arg("out") = py::none(),
        "Positions [start, stop) of the n-point rule in ascending x: (x, w), zero-copy.\n\n"
        "The same bits as the corresponding elements of _kelvor.roots_legendre(n), or with\n"
        "faithful=True the faithful rule (x and weight as pair(n, n - position, faithful=True)\n"
        "gives them). An empty range (start >= stop) gives empty arrays; positions beyond n\n"
        "raise ValueError.\n\n"
        "out=(x, w): write into these two arrays instead and return them (1-D float64,\n"
        "C-contiguous, writeable, of length stop - start, not overlapping; TypeError or\n"
        "ValueError otherwise, before anything is written). An interrupted call leaves them\n"
        "partly written.");
}
