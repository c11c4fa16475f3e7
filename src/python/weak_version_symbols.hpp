// Force-included into both extension modules (CMakeLists.txt): the CPython
// C-API functions that the binding layer's headers call under some minor
// versions and that other minor versions do not export are referenced weakly.
//
// Why: the interpreter loads a module with every symbol bound at once, so a
// module built for 3.12 under 3.13 (or 3.13 under 3.12) would fail in the
// dynamic loader with "undefined symbol", before its initialisation function
// could run the import-time version check and refuse with its own message. A
// weak reference lets the load succeed; the check then refuses every other
// minor version before any of these functions could be called, and under the
// version the module was built for each of them is defined and bound as usual.
//
// The list is every such name among CPython 3.10 to 3.13 for pybind11 2.13;
// tests/release/test_wheels.py loads each version's module under every other
// version and expects the message, so a missing name shows there.
#ifndef KELVOR_PYTHON_WEAK_VERSION_SYMBOLS_HPP
#define KELVOR_PYTHON_WEAK_VERSION_SYMBOLS_HPP

#include <patchlevel.h>  // PY_VERSION_HEX alone, before Python.h

// A function from 3.11 on; 3.10 has it inline in its headers and exports none.
#if PY_VERSION_HEX >= 0x030B0000
#pragma weak PyObject_Vectorcall
#endif
// Removed in 3.13.
#pragma weak _PyThreadState_UncheckedGet
// New in 3.13.
#pragma weak PyThreadState_GetUnchecked
#pragma weak PyDict_GetItemStringRef
#pragma weak PyObject_ClearManagedDict
#pragma weak PyObject_VisitManagedDict

#endif  // KELVOR_PYTHON_WEAK_VERSION_SYMBOLS_HPP
