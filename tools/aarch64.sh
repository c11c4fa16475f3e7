#!/usr/bin/env bash
# 64-bit ARM Linux: cross-builds the C++ library and its C++ tests with Debian's
# cross compiler, runs them under user-mode emulation, and compares the digests
# of the rules that do not depend on the C library (tests/cpp/rule_digests.cpp)
# with this x86-64 machine's. Needs the native C++ build of `tools/dev.sh test`
# (build/cpp) for the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/common.sh

jobs=${KELVOR_JOBS:-2}
toolchain=$root/cmake/aarch64-linux-gnu.cmake
sysroot=/usr/aarch64-linux-gnu

need_apt /usr/bin/aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
need_apt /usr/bin/qemu-aarch64 qemu-user
need_apt /usr/src/googletest/CMakeLists.txt libgtest-dev

# GoogleTest for the target, from the sources Debian ships, built once.
gtest=build/aarch64-gtest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B build/aarch64-gtest-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$root/$gtest" -Wno-dev >/dev/null
  cmake --build build/aarch64-gtest-build -j "$jobs" >/dev/null
  cmake --install build/aarch64-gtest-build >/dev/null
fi

cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKELVOR_BUILD_TESTS=ON \
      -DKELVOR_BUILD_PYTHON=OFF -DGTest_DIR="$root/$gtest/lib/cmake/GTest" >/dev/null
cmake --build build/aarch64 -j "$jobs"
ctest --test-dir build/aarch64 --output-on-failure -j "$jobs"

# The same rules on both machines: every "exact" line must agree; the "libm"
# lines (the fast path, through the C library's cosine) are only reported.
native=build/cpp/tests/cpp/kelvor_rule_digests
[ -x "$native" ] || { echo "$native missing: run the C++ tests of tools/dev.sh test first" >&2; exit 1; }
"$native" >build/aarch64/digests-x86_64.txt
qemu-aarch64 -L "$sysroot" build/aarch64/tests/cpp/kelvor_rule_digests >build/aarch64/digests-aarch64.txt
if ! diff <(grep '^exact ' build/aarch64/digests-x86_64.txt) <(grep '^exact ' build/aarch64/digests-aarch64.txt); then
  echo "aarch64: correctly rounded rules differ from x86-64's (lines above)" >&2
  exit 1
fi
exact=$(grep -c '^exact ' build/aarch64/digests-x86_64.txt)
libm_same=$(comm -12 <(grep '^libm ' build/aarch64/digests-x86_64.txt | sort) \
                     <(grep '^libm ' build/aarch64/digests-aarch64.txt | sort) | wc -l)
libm=$(grep -c '^libm ' build/aarch64/digests-x86_64.txt)
echo "aarch64: $exact of $exact digests of correctly rounded rules and pairs equal to x86-64's;" \
     "fast path (C library cosine): $libm_same of $libm equal"
