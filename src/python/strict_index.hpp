// An order or index passed from Python to kelvor._ext: a Python int, a bool or
// any object with __index__, in 0 … 2^64 − 1. pybind11's own unsigned converter
// falls back to int() in its converting pass, which silently truncates
// non-integral numbers (a 0-d float array 2.5, Fraction(5, 2), Decimal("2.5")
// all become 2); an order of a quadrature rule must never be rounded, so only
// __index__ is honoured here and everything else is refused with TypeError.
#ifndef KELVOR_STRICT_INDEX_HPP
#define KELVOR_STRICT_INDEX_HPP

#include <pybind11/pybind11.h>

namespace kelvor_py {

struct Index {
    unsigned long value;
};

}  // namespace kelvor_py

namespace pybind11::detail {

template <>
struct type_caster<kelvor_py::Index> {
    PYBIND11_TYPE_CASTER(kelvor_py::Index, const_name("int"));

    bool load(handle src, bool /*convert*/) {
        if (!src || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
        const object as_int = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!as_int) {
            PyErr_Clear();
            return false;
        }
        const unsigned long long v = PyLong_AsUnsignedLongLong(as_int.ptr());
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();  // negative or 2^64 and above
            return false;
        }
        value.value = static_cast<unsigned long>(v);
        return true;
    }

    static handle cast(kelvor_py::Index src, return_value_policy, handle) {
        return PyLong_FromUnsignedLong(src.value);
    }
};

}  // namespace pybind11::detail

#endif  // KELVOR_STRICT_INDEX_HPP
