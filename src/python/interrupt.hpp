// Long native calls without the interpreter lock, stoppable by Ctrl-C.
//
// without_gil() releases the GIL for the computation, so that other Python
// threads run (and compute rules of their own) meanwhile. The driver's poll
// (core/rule_engine.hpp), asked on the calling thread every few milliseconds,
// takes the GIL back for a moment and runs the signal handlers
// (PyErr_CheckSignals). When one raises, KeyboardInterrupt for SIGINT, the
// computation stops, the caller releases what it allocated, and that
// exception is raised: the next call starts afresh.
#ifndef KELVOR_PYTHON_INTERRUPT_HPP
#define KELVOR_PYTHON_INTERRUPT_HPP

#include <pybind11/pybind11.h>

#include "core/rule_engine.hpp"

namespace kelvor_py {

// Python's handlers have asked to stop: the exception they raised is pending
// in this thread's state.
inline bool signal_raised(void*) noexcept {
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

// Runs compute(options) with the GIL released and the poll above; raises the
// pending Python exception if it was cancelled. compute may throw C++
// exceptions (std::bad_alloc, std::length_error), which pybind11 translates
// once the GIL is back.
template <typename Compute>
void without_gil(Compute&& compute) {
    kelvor::engine::Options options;
    options.poll = &signal_raised;
    kelvor::engine::Status status;
    {
        pybind11::gil_scoped_release release;
        status = compute(static_cast<const kelvor::engine::Options&>(options));
    }
    if (status == kelvor::engine::Status::cancelled) {
        if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw pybind11::error_already_set();
    }
}

}  // namespace kelvor_py

#endif  // KELVOR_PYTHON_INTERRUPT_HPP
