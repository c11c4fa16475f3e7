// _kelvor_bench: the measuring aids of the benchmark suite, built only with
// KELVOR_BUILD_BENCH. Never installed with the package.
//
//   floor(x, w)        one libm cos and one libm sin per element, two stores, into
//                      the caller's preallocated float64 arrays (floor_kernel.hpp);
//   floor_fresh(n)     the same into two new zero-filled vectors handed to NumPy
//                      like roots_legendre's result: the floor on the same memory path;
//   empty_rule(n)      two zero-filled vectors of n doubles handed to NumPy, no
//                      computation: the cost of a pybind11 call returning two arrays;
//   set_threads(t)     omp_set_num_threads for the regions that follow (also _kelvor's);
//   lane_width()       the SIMD lane width that the whole-rule loop uses here.
#include <omp.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "families/rules.hpp"
#include "floor_kernel.hpp"
#include "python/numpy_handoff.hpp"
#include "simd/cpu.hpp"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style>;

void floor_into(Array x, Array w) {
    if (x.ndim() != 1 || w.ndim() != 1 || x.shape(0) != w.shape(0)) {
        throw py::value_error("floor(x, w) needs two 1-d float64 arrays of the same length");
    }
    kelvor_bench::floor_kernel(static_cast<unsigned long>(x.shape(0)), x.mutable_data(),
                               w.mutable_data());
}

py::tuple floor_fresh(unsigned long n) {
    kelvor_py::Rule rule{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    kelvor_bench::floor_kernel(n, rule.first.data(), rule.second.data());
    return kelvor_py::hand_to_numpy(std::move(rule));
}

py::tuple empty_rule(unsigned long n) {
    return kelvor_py::hand_to_numpy(
        kelvor_py::Rule{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)});
}

}  // namespace

PYBIND11_MODULE(_kelvor_bench, m) {
    m.doc() = "Measuring aids of kelvor's benchmark suite (not part of the package).";
    m.def("floor", &floor_into, py::arg("x"), py::arg("w"));
    m.def("floor_fresh", &floor_fresh, py::arg("n"));
    m.def("empty_rule", &empty_rule, py::arg("n"));
    m.def(
        "set_threads", [](int t) { omp_set_num_threads(t); }, py::arg("threads"));
    m.def("max_threads", [] { return omp_get_max_threads(); });
    m.def("lane_width", [] { return kelvor::simd::widest_lanes(); });
}
