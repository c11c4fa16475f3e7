// What this CPU runs, asked once per question, and the choice among a
// kernel's instruction-set builds that every kernel makes the same way
// (the builds themselves: kelvor_kernel_builds in CMakeLists.txt). Internal.
#ifndef KELVOR_SIMD_CPU_HPP
#define KELVOR_SIMD_CPU_HPP

namespace kelvor::simd {

// Fused multiply–add with 4-lane registers: FMA and AVX2 on x86-64, part of
// every aarch64 CPU, absent elsewhere.
bool runs_fused_multiply_add() noexcept;
// AVX2 registers on x86-64 (false elsewhere).
bool runs_avx2() noexcept;
// AVX-512 registers on x86-64 (false elsewhere).
bool runs_avx512() noexcept;

// Whether this CPU runs kernels in lanes of `width` doubles: 1 (scalar)
// everywhere; on x86-64 2 (SSE2 is part of it) and 4 or 8 where it reports
// AVX2 or AVX-512; on aarch64 2 (NEON is part of it).
bool runs_lanes(int width) noexcept;
// The widest of them.
int widest_lanes() noexcept;

// The builds of a double-double kernel, with the same bits: exact products by
// Dekker's splitting (any CPU), by fused multiply–add in AVX2 or NEON
// registers, or in AVX-512 registers.
enum class DoubleDoubleBuild { dekker, fma, avx512 };
// The fastest of them this CPU runs.
DoubleDoubleBuild fastest_double_double_build() noexcept;

// The builds of one double-double kernel; `avx512` exists on x86-64 only
// (null elsewhere).
template <class Kernel>
struct DoubleDoubleBuilds {
    const Kernel& (*dekker)() noexcept;
    const Kernel& (*fma)() noexcept;
    const Kernel& (*avx512)() noexcept;
};

// A kernel's AVX-512 build, `&avx512_kernel`, where it exists (x86-64), null
// elsewhere.
#if defined(__x86_64__)
#define KELVOR_AVX512_BUILD(avx512_kernel) (&avx512_kernel)
#else
#define KELVOR_AVX512_BUILD(avx512_kernel) nullptr
#endif

// The build of `builds` to run on this CPU.
template <class Kernel>
const Kernel& fastest(const DoubleDoubleBuilds<Kernel>& builds) noexcept {
    switch (fastest_double_double_build()) {
        case DoubleDoubleBuild::avx512:
            if (builds.avx512 != nullptr) return builds.avx512();
            return builds.fma();
        case DoubleDoubleBuild::fma: return builds.fma();
        default: return builds.dekker();
    }
}

}  // namespace kelvor::simd

#endif  // KELVOR_SIMD_CPU_HPP
