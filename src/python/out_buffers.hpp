// Caller-provided output of a rule: the `out=(x, w)` keyword. The two arrays
// are checked completely before anything is written, so that a refused pair
// is left as it was: each must be a NumPy array of native float64, 1-D, of
// exactly the rule's length, C-contiguous, aligned and writeable, and the two
// must not share any byte (the rule writes every element of both).
#ifndef KELVOR_PYTHON_OUT_BUFFERS_HPP
#define KELVOR_PYTHON_OUT_BUFFERS_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace kelvor_py {

struct OutBuffers {
    pybind11::array x;  // keep both arrays alive (and unresizable) while the rule is written
    pybind11::array w;
};

inline pybind11::array checked_out_array(const pybind11::handle& item, const char* name,
                                         unsigned long length) {
    namespace py = pybind11;
    if (!py::isinstance<py::array>(item)) {
        throw py::type_error(std::string("out: ") + name +
                             " must be a numpy.ndarray of float64, got " +
                             std::string(py::str(py::type::of(item).attr("__name__"))));
    }
    py::array a = py::reinterpret_borrow<py::array>(item);
    if (!a.dtype().equal(py::dtype::of<double>())) {
        throw py::type_error(std::string("out: ") + name +
                             " must have dtype float64 (native byte order), got " +
                             std::string(py::str(a.dtype())));
    }
    if (a.ndim() != 1) {
        throw py::value_error(std::string("out: ") + name + " must be 1-D, got " +
                              std::to_string(a.ndim()) + " dimensions");
    }
    if (static_cast<unsigned long>(a.shape(0)) != length) {
        throw py::value_error(std::string("out: ") + name + " must have length " +
                              std::to_string(length) + ", got " + std::to_string(a.shape(0)));
    }
    if (length > 1 && (a.flags() & py::array::c_style) == 0) {
        throw py::value_error(std::string("out: ") + name + " must be C-contiguous");
    }
    if (!a.writeable()) throw py::value_error(std::string("out: ") + name + " is read-only");
    if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) {
        throw py::value_error(std::string("out: ") + name + " is not aligned for float64");
    }
    return a;
}

// The checked pair (x, w) of a rule of `length` positions; throws TypeError
// or ValueError naming the problem otherwise.
inline OutBuffers checked_out(const pybind11::object& out, unsigned long length) {
    namespace py = pybind11;
    if (!py::isinstance<py::tuple>(out)) {
        throw py::type_error("out must be a tuple (x, w) of two float64 arrays, got " +
                             std::string(py::str(py::type::of(out).attr("__name__"))));
    }
    if (py::len(out) != 2) {
        throw py::type_error(
            "out must be a tuple (x, w) of two float64 arrays, "
            "got a tuple of length " +
            std::to_string(py::len(out)));
    }
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(out);
    OutBuffers b{checked_out_array(pair[0], "x", length), checked_out_array(pair[1], "w", length)};
    const auto xb = reinterpret_cast<std::uintptr_t>(b.x.data());
    const auto wb = reinterpret_cast<std::uintptr_t>(b.w.data());
    const std::uintptr_t bytes = length * sizeof(double);
    if (bytes > 0 && xb < wb + bytes && wb < xb + bytes) {
        throw py::value_error("out: x and w overlap in memory; they must be two separate arrays");
    }
    return b;
}

}  // namespace kelvor_py

#endif  // KELVOR_PYTHON_OUT_BUFFERS_HPP
