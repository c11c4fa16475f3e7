#!/usr/bin/env bash
# Developer entry point: `demo` builds kelvor into .venv and prints a rule with the
# `kelvor` command, `test` builds it and runs the C++ and the Python test suites.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

find_python() {
  local c
  for c in "${KELVOR_PYTHON:-}" python3.13 /root/.pyenv/versions/3.13*/bin/python3.13 \
           /usr/local/bin/python3.13 /usr/bin/python3.13; do
    [ -n "$c" ] || continue
    if command -v "$c" >/dev/null 2>&1 &&
       "$c" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
      command -v "$c"; return 0
    fi
  done
  echo "dev.sh: CPython 3.13 not found (set KELVOR_PYTHON)" >&2
  return 1
}

venv() {
  if [ ! -x .venv/bin/python ]; then
    "$(find_python)" -m venv .venv
  fi
  .venv/bin/python -m pip install -q --upgrade pip
  .venv/bin/python -m pip install -q ".[test]"
}

need_gtest() {
  [ -f /usr/include/gtest/gtest.h ] && return 0
  if [ "$(id -u)" = 0 ]; then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q libgtest-dev
  else
    echo "dev.sh: GoogleTest missing; install libgtest-dev" >&2; return 1
  fi
}

cpp_tests() {
  need_gtest
  cmake -S . -B build/cpp -DKELVOR_BUILD_TESTS=ON -DKELVOR_BUILD_PYTHON=OFF >/dev/null
  cmake --build build/cpp -j 2
  ctest --test-dir build/cpp --output-on-failure
}

# The C++ package as a user gets it: install the core built for the tests into a
# scratch prefix, then configure, build and run the example consumer against it.
cpp_consumer() {
  local prefix=build/cpp-prefix
  rm -rf "$prefix" build/cpp-consumer
  cmake --install build/cpp --prefix "$prefix" >/dev/null
  cmake -S examples/cpp-consumer -B build/cpp-consumer -DCMAKE_PREFIX_PATH="$root/$prefix" >/dev/null
  cmake --build build/cpp-consumer >/dev/null
  build/cpp-consumer/consumer
}

# mypy --strict over the package and its tests (settings in pyproject.toml), and the
# stubs of both extension modules held against the installed modules.
typecheck() {
  .venv/bin/python -m mypy
  .venv/bin/python -m mypy.stubtest _kelvor kelvor._ext
}

case "${1:-}" in
  demo)
    venv
    .venv/bin/kelvor rule 5
    ;;
  test)
    venv
    cpp_tests
    cpp_consumer
    typecheck
    .venv/bin/python -m pytest
    # ASan + UBSan builds of the core, its C++ tests and the modules, both suites
    # run against them (a few minutes); KELVOR_SKIP_SANITIZERS=1 skips this locally.
    if [ "${KELVOR_SKIP_SANITIZERS:-0}" != 1 ]; then bash tools/sanitize.sh; fi
    ;;
  *)
    echo "usage: bash tools/dev.sh demo|test" >&2; exit 2 ;;
esac
