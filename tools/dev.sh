#!/usr/bin/env bash
# Developer entry point: `demo` builds kelvor into .venv and prints a rule with the
# `kelvor` command, `test` builds it and runs the C++ and the Python test suites and the
# documentation's checks, `docs` builds the documentation site into docs/_build/html.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source tools/common.sh

# Parallel jobs for builds and test runners (these machines have 2 cores).
jobs=${KELVOR_JOBS:-2}

venv() {
  if [ ! -x .venv/bin/python ]; then
    "$(find_python)" -m venv .venv
  fi
  .venv/bin/python -m pip install -q --upgrade pip
  .venv/bin/python -m pip install -q ".[test]"
}

# The documentation site, warnings as errors: Sphinx with the figures drawn and the gallery
# run at build time (docs/conf.py), into docs/_build/html.
docs() {
  # The docs extra's own requirements, without reinstalling kelvor (venv has just built it)
  .venv/bin/python -c 'import tomllib; print("\n".join(r for r in tomllib.load(open("pyproject.toml", "rb"))["project"]["optional-dependencies"]["docs"] if not r.startswith("kelvor")))' |
    xargs .venv/bin/python -m pip install -q
  rm -rf docs/_build docs/gallery docs/api/generated docs/sg_execution_times.rst
  MPLBACKEND=Agg .venv/bin/python -m sphinx -W --keep-going -q -b html -d docs/_build/doctrees docs docs/_build/html
}

# The built site in a real browser: Debian's chromium driven by Playwright (never a
# downloaded browser) loads every page and checks links, anchors, images, search and the
# width of a phone's screen (tests/docs/test_site.py).
docs_browser() {
  need_apt /usr/bin/chromium chromium
  .venv/bin/python -m pytest -p no:cacheprovider tests/docs
}

# Formatting and lint, checked, never rewritten: clang-format over the hand-written
# C++ (.clang-format) and ruff over the Python (pyproject.toml). Fix with
# `clang-format -i FILES` and `ruff format . && ruff check --fix .`.
style() {
  need_apt /usr/bin/clang-format clang-format
  git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror
  .venv/bin/python -m ruff format --check --quiet .
  .venv/bin/python -m ruff check --quiet .
}

cpp_tests() {
  need_apt /usr/include/gtest/gtest.h libgtest-dev
  cmake -S . -B build/cpp -DKELVOR_BUILD_TESTS=ON -DKELVOR_BUILD_PYTHON=OFF >/dev/null
  cmake --build build/cpp -j "$jobs"
  ctest --test-dir build/cpp --output-on-failure -j "$jobs"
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

# Where users run kelvor: the C++ library and its tests cross-built for aarch64 and
# run under emulation (tools/aarch64.sh), and a manylinux wheel per supported
# CPython, installed and tested without a compiler (tools/wheels.sh).
platforms() {
  bash tools/aarch64.sh
  bash tools/wheels.sh
}

# mypy --strict over the package and its tests (settings in pyproject.toml), and the
# stubs of both extension modules held against the installed modules.
typecheck() {
  .venv/bin/python -m mypy
  .venv/bin/python -m mypy.stubtest _kelvor kelvor._ext
}

case "${1:-}" in
  demo)
    compiler_cache
    venv
    .venv/bin/kelvor rule 5
    ;;
  docs)
    compiler_cache
    venv
    docs
    ;;
  test)
    need_apt /usr/bin/ccache ccache
    compiler_cache
    venv
    style
    cpp_tests
    cpp_consumer
    typecheck
    # Two processes, each taking whole files: the Dask tests of one file start their
    # clusters one after the other.
    .venv/bin/python -m pytest -n "$jobs" --dist loadfile
    docs
    docs_browser
    # The aarch64 build and the wheels (about 15 minutes on a fresh machine);
    # KELVOR_SKIP_PLATFORMS=1 skips them locally.
    if [ "${KELVOR_SKIP_PLATFORMS:-0}" != 1 ]; then platforms; fi
    # ASan + UBSan builds of the core, its C++ tests and the modules, both suites
    # run against them (a few minutes); KELVOR_SKIP_SANITIZERS=1 skips this locally.
    if [ "${KELVOR_SKIP_SANITIZERS:-0}" != 1 ]; then bash tools/sanitize.sh; fi
    ;;
  *)
    echo "usage: bash tools/dev.sh demo|test|docs" >&2; exit 2 ;;
esac
