#!/usr/bin/env bash
# The benchmark suite in one command:
#   bash bench/run.sh            # everything; writes bench/results/{results.md,results.json,timings.png}
#   bash bench/run.sh --quick    # small sizes only, a check that the suite works;
#                                # writes bench/results/quick/ (ignored by git)
#   bash bench/run.sh --no-huge  # skip the rule of order 10^9 (16 GB)
#   bash bench/run.sh --targets [--before PYTHON] [--huge]
#                                # the correctly rounded rule against the floors
#                                # (bench/speed_targets.py; installs kelvor into bench/.venv)
# Builds _kelvor, _kelvor_bench and the Google Benchmark program into bench/build
# with the project's release flags, in a venv of its own (bench/.venv: numpy,
# scipy and matplotlib for the peers and the plot; not dependencies of kelvor).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/common.sh
need_apt /usr/include/benchmark/benchmark.h libbenchmark-dev

py=bench/.venv/bin/python
if [ ! -x "$py" ]; then
  "$(find_python)" -m venv bench/.venv
fi
{ "$py" -m pip install -q --upgrade pip
  "$py" -m pip install -q numpy scipy matplotlib "pybind11>=2.13.6,<3"; } 2>&1 | { grep -v '^WARNING: Location' || true; }

cmake -S . -B bench/build -DCMAKE_BUILD_TYPE=Release -DKELVOR_BUILD_BENCH=ON -DKELVOR_BUILD_PYTHON=ON \
      -DPython_EXECUTABLE="$PWD/$py" -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" >/dev/null
cmake --build bench/build -j 2 --target _kelvor _kelvor_bench kelvor_bench_pairs 2>&1 |
  { grep -E 'error|warning' | grep -v LTRANS || true; }

if [ "${1:-}" = "--targets" ]; then
  shift
  "$py" -m pip install -q scikit-build-core 2>&1 | { grep -v '^WARNING: Location' || true; }
  "$py" -m pip install -q --no-build-isolation . 2>&1 | { grep -v '^WARNING: Location' || true; }
  exec "$py" bench/speed_targets.py --build bench/build "$@"
fi
exec "$py" bench/run_bench.py --build bench/build "$@"
