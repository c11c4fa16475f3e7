#!/usr/bin/env bash
# Builds the core, its C++ tests and the Python modules with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report aborts) in build dirs of their own, and
# runs both test suites against them.
#
#   bash tools/sanitize.sh [cpp|python|all]     (default: all)
#
# The Python part needs the interpreter of tools/dev.sh's .venv (or $KELVOR_VENV_PYTHON)
# with the test requirements installed. The interpreter itself is not instrumented,
# so the ASan runtime is preloaded and leak checking is off (CPython keeps objects
# alive until exit on purpose). KELVOR_SANITIZED=1 is set for the run: tests that
# measure resident memory or limit the address space skip themselves then, because
# ASan's shadow memory, quarantine and allocator change exactly what they measure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-all}
jobs=${KELVOR_JOBS:-2}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_common=abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1

sanitized_cpp() {
  cmake -S . -B build/sanitize -DKELVOR_SANITIZE=ON -DKELVOR_BUILD_TESTS=ON -DKELVOR_BUILD_PYTHON=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ASAN_OPTIONS=$asan_common:detect_leaks=1 cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=$asan_common:detect_leaks=1 ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
}

sanitized_python() {
  local py=${KELVOR_VENV_PYTHON:-$root/.venv/bin/python}
  local stage=$root/build/sanitize-py/stage
  # pip builds the wheel in isolation, so the venv itself may lack pybind11's CMake files.
  "$py" -c 'import pybind11' 2>/dev/null || "$py" -m pip install -q "pybind11>=2.13.6,<3"
  cmake -S . -B build/sanitize-py -DKELVOR_SANITIZE=ON -DKELVOR_BUILD_TESTS=OFF -DKELVOR_BUILD_PYTHON=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$py" \
        -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" >/dev/null
  cmake --build build/sanitize-py -j "$jobs"
  # The same layout as the wheel: _kelvor at the top, the package beside it.
  rm -rf "$stage"
  mkdir -p "$stage"
  cp -r python/kelvor "$stage/"
  cmake --install build/sanitize-py --prefix "$stage" >/dev/null

  # The ASan runtime must be loaded first, and libstdc++ with it: the interpreter
  # does not link libstdc++, and ASan's __cxa_throw interceptor aborts at the
  # first C++ exception if the real one was not there when ASan started.
  local cxx=${CXX:-c++} preload
  preload="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libstdc++.so)"
  # Prove that the staged, instrumented modules are the ones imported.
  PYTHONPATH=$stage LD_PRELOAD=$preload ASAN_OPTIONS=$asan_common:detect_leaks=0 "$py" - "$stage" <<'EOF'
import sys, _kelvor, kelvor._ext
stage = sys.argv[1]
for m in (_kelvor, kelvor._ext):
    assert m.__file__.startswith(stage), f"{m.__name__} imported from {m.__file__}, not {stage}"
EOF
  PYTHONPATH=$stage LD_PRELOAD=$preload ASAN_OPTIONS=$asan_common:detect_leaks=0 KELVOR_SANITIZED=1 \
    "$py" -m pytest -q -p no:cacheprovider --capture=sys  # fd 2 stays free for sanitizer reports
}

case "$what" in
  cpp) sanitized_cpp ;;
  python) sanitized_python ;;
  all) sanitized_cpp; sanitized_python ;;
  *) echo "usage: bash tools/sanitize.sh [cpp|python|all]" >&2; exit 2 ;;
esac
