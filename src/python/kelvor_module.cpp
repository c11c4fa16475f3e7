// The Python module _kelvor: the pair record, single pairs and whole rules.
//
// Whole rules from roots_legendre reach NumPy without a copy (numpy_handoff.hpp);
// roots_legendre_brute returns arrays that own copies of its buffers. Both
// compute without the interpreter lock and stop on Ctrl-C (interrupt.hpp),
// except for rules so small that releasing the lock would cost more than it frees.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/legendre/rules.hpp"
#include "kelvor/kelvor.hpp"
#include "python/interrupt.hpp"
#include "python/numpy_handoff.hpp"

namespace py = pybind11;

namespace {

const char* const kModuleDoc = "Python bindings for Kelvor (Gauss-Legendre utilities)";

const char* const kQuadPairDoc =
    "\nA single Gauss\u2013Legendre node/weight pair.\n\nAttributes\n----------\n"
    "theta : float   \u2013 angle in radians  (0 <= theta <= pi)\n"
    "weight: float   \u2013 quadrature weight\n";

const char* const kGLPairDoc =
    "\nReturn the *k*-th Gauss\u2013Legendre node/weight pair for *n* points.\n\n"
    "Parameters\n----------\nn : int\n    Quadrature order (number of nodes).\n"
    "k : int\n    1-based index of the desired node (1 \u2264 k \u2264 n).\n\n"
    "Returns\n-------\nQuadPair\n";

const char* const kRootsLegendreDoc =
    "\nReturn all Gauss\u2013Legendre nodes and weights for order *n*.\n\n"
    "Returns\n-------\n(theta, weight) : tuple(ndarray, ndarray)\n"
    "    Two 1\u2011D NumPy arrays of length *n* (zero\u2011copy).\n";

const char* const kRootsLegendreBruteDoc =
    "Return (x, w) as NumPy arrays for Gauss\u2013Legendre rule of order n.";

std::string repr(const kelvor::QuadPair& p) {
    // std::to_string(double) is printf's "%f".
    return "<QuadPair theta=" + std::to_string(p.theta) + ", weight=" + std::to_string(p.weight) +
           ">";
}

kelvor::QuadPair checked_pair(unsigned long n, unsigned long k) {
    if (n == 0 || k == 0 || k > n) {
        throw py::value_error("GLPair(n, k) needs n >= 1 and 1 <= k <= n; got n=" +
                              std::to_string(n) + ", k=" + std::to_string(k));
    }
    return kelvor::GLPair(n, k);
}

// Up to these orders a call takes about 20 µs (measured) and keeps the GIL.
constexpr unsigned long kLargestHeldRule = 1024;
constexpr unsigned long kLargestHeldNewtonRule = 32;

py::tuple roots_legendre(unsigned long n) {
    kelvor::engine::FreshRule rule;
    const auto compute = [&](const kelvor::engine::Options& options) {
        return kelvor::engine::fresh_rule(&kelvor::detail::legendre_formula_evaluator, {}, n, 0, n,
                                          rule, options);
    };
    kelvor_py::compute_keeping_gil_up_to(kLargestHeldRule, n, compute);
    return kelvor_py::hand_to_numpy(std::move(rule));
}

py::tuple roots_legendre_brute(int n) {
    kelvor_py::Rule buffers;
    // A negative n is an order beyond the largest rule: zeroed_rule throws
    // std::length_error (→ ValueError), as a vector of n elements would.
    const unsigned long order = static_cast<unsigned long>(n);
    kelvor_py::compute_keeping_gil_up_to(
        kLargestHeldNewtonRule, order, [&](const kelvor::engine::Options& options) {
            if (kelvor::engine::zeroed_rule(order, buffers, options) ==
                kelvor::engine::Status::cancelled) {
                return kelvor::engine::Status::cancelled;
            }
            return kelvor::detail::roots_legendre_brute_slice(order, 0, order, buffers.first.data(),
                                                              buffers.second.data(), options);
        });
    // Without a base, the arrays copy the buffers into storage of their own.
    py::array_t<double> x(n, buffers.first.data());
    py::array_t<double> w(n, buffers.second.data());
    return py::make_tuple(x, w);
}

}  // namespace

PYBIND11_MODULE(_kelvor, m) {
    kelvor_py::guard_interpreter_exit();
    m.doc() = kModuleDoc;

    py::class_<kelvor::QuadPair>(m, "QuadPair", kQuadPairDoc)
        .def(py::init<double, double>(), py::arg("theta"), py::arg("weight"),
             "Create a QuadPair from (theta, weight).")
        .def(py::init<>())
        .def_readonly("theta", &kelvor::QuadPair::theta, "Angle theta of the node (radians).")
        .def_readonly("weight", &kelvor::QuadPair::weight, "Quadrature weight for this node.")
        // Through a reference, not the member pointer: pybind11 turns a None self into a
        // null object pointer, which the member call would dereference; a reference
        // refuses it with TypeError.
        .def(
            "x", [](kelvor::QuadPair& p) { return p.x(); },
            "Return cos(theta): the node mapped to x-space.")
        .def("__repr__", &repr);

    m.def("GLPair", &checked_pair, py::arg("n"), py::arg("k"), kGLPairDoc);
    m.def("roots_legendre", &roots_legendre, py::arg("n"), kRootsLegendreDoc);
    m.def("roots_legendre_brute", &roots_legendre_brute, py::arg("n"), kRootsLegendreBruteDoc);
}
