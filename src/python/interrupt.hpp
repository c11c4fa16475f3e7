// Long native calls without the interpreter lock, stoppable by Ctrl-C, and
// safe while the interpreter exits.
//
// without_gil() releases the GIL for the computation, so that other Python
// threads run (and compute rules of their own) meanwhile. The driver's poll
// (engine/rule_engine.hpp), asked on the calling thread every few milliseconds,
// takes the GIL back for a moment on the main thread and runs the signal
// handlers (PyErr_CheckSignals; other threads have none to run and never take
// the GIL there). When one raises, KeyboardInterrupt for SIGINT, the
// computation stops, the caller releases what it allocated, and that
// exception is raised: the next call starts afresh.
//
// Interpreter exit: once the interpreter is finalizing, a thread other than
// the main one that asks for the GIL is ended by CPython with a forced unwind
// (pthread_exit), which std::terminate()s the process when it meets the
// noexcept frames of the driver, the OpenMP region, or the destructor that
// gives the GIL back. So no such thread asks for it then: an atexit callback,
// run while the interpreter is still whole, marks the exit and waits (lock
// released) for the threads already asking to get through; from then on a
// daemon thread that finishes a computation stops at once and parks, holding
// nothing Python needs, until the process ends. The main thread is never
// ended that way and always takes the GIL.
#ifndef KELVOR_PYTHON_INTERRUPT_HPP
#define KELVOR_PYTHON_INTERRUPT_HPP

#include <pthread.h>
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "engine/rule_engine.hpp"

namespace kelvor_py {

namespace exit_guard {

// One copy per extension module: each registers its own atexit callback.
inline std::atomic<bool> interpreter_exiting{false};
inline std::atomic<int> threads_taking_gil{0};
inline std::atomic<unsigned long> main_thread{0};

inline bool on_main_thread() noexcept {
    return PyThread_get_thread_ident() == main_thread.load(std::memory_order_relaxed);
}

// Blocks this thread for good, without the GIL: the process is ending.
[[noreturn]] inline void park() noexcept {
    for (;;) pause();
}

// The atexit callback (GIL held): from here on no thread but the main one asks
// for the GIL; those already asking get it first, lock released meanwhile.
inline void mark_exit() {
    interpreter_exiting.store(true);
    if (threads_taking_gil.load() == 0) return;
    pybind11::gil_scoped_release release;
    while (threads_taking_gil.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Takes the GIL back for a thread that released it (`state` from
// PyEval_SaveThread), or parks the thread when the interpreter is exiting.
// The count and the flag are sequentially consistent, so either this thread
// sees the exit or mark_exit() sees it asking and waits for it.
inline void take_gil_or_park(PyThreadState* state) noexcept {
    if (on_main_thread()) {
        PyEval_RestoreThread(state);
        return;
    }
    threads_taking_gil.fetch_add(1);
    if (interpreter_exiting.load()) {
        threads_taking_gil.fetch_sub(1);
        park();
    }
    PyEval_RestoreThread(state);
    threads_taking_gil.fetch_sub(1);
}

}  // namespace exit_guard

// For each extension module's init (GIL held): notes the main thread (the one
// that forks becomes the child's) and registers the atexit callback.
inline void guard_interpreter_exit() {
    namespace py = pybind11;
    exit_guard::main_thread.store(
        py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>());
    static const bool registered = pthread_atfork(nullptr, nullptr, [] {
                                       exit_guard::main_thread.store(PyThread_get_thread_ident());
                                   }) == 0;
    (void)registered;
    py::module_::import("atexit").attr("register")(py::cpp_function(&exit_guard::mark_exit));
}

// Python's handlers have asked to stop: the exception they raised is pending
// in this thread's state. Only the main thread runs them; elsewhere the answer
// is whether the interpreter is exiting (then stop: the thread will park).
inline bool signal_raised(void*) noexcept {
    if (!exit_guard::on_main_thread()) return exit_guard::interpreter_exiting.load();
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
    PyThreadState* const state = PyEval_SaveThread();
    try {
        status = compute(static_cast<const kelvor::engine::Options&>(options));
    } catch (...) {
        exit_guard::take_gil_or_park(state);
        throw;
    }
    exit_guard::take_gil_or_park(state);
    if (status == kelvor::engine::Status::cancelled) {
        if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw pybind11::error_already_set();
    }
}

// Runs compute(options) as without_gil() does, or, when `work` is at most
// `largest_held`, on the calling thread with the GIL kept and no poll: such a
// call is short (the callers' thresholds are measured at about 20 µs), and
// releasing and taking back the lock would cost about as much.
template <typename Compute>
void compute_keeping_gil_up_to(unsigned long largest_held, unsigned long work, Compute&& compute) {
    if (work <= largest_held) {
        compute(static_cast<const kelvor::engine::Options&>(kelvor::engine::Options{}));
        return;
    }
    without_gil(std::forward<Compute>(compute));
}

}  // namespace kelvor_py

#endif  // KELVOR_PYTHON_INTERRUPT_HPP
