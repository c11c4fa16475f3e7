// The CPU probe (cpu.hpp).
#include "simd/cpu.hpp"

namespace kelvor::simd {

bool runs_fused_multiply_add() noexcept {
#if defined(__x86_64__)
    // GCC's __builtin_cpu_supports needs __builtin_cpu_init first when it may run before static
    // constructors, as in the static initialisers below.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
    return true;  // fused multiply–add is part of every aarch64 CPU
#else
    return false;
#endif
}

bool runs_avx2() noexcept {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool runs_avx512() noexcept {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

bool runs_lanes(int width) noexcept {
#if defined(__x86_64__)
    switch (width) {
        case 1:
        // SSE2 is part of every x86-64 CPU, so scalar and two-lane kernels need no probe.
        case 2: return true;
        case 4: return runs_avx2();
        case 8: return runs_avx512();
        default: return false;
    }
#elif defined(__aarch64__)
    return width == 1 || width == 2;
#else
    return width == 1;
#endif
}

int widest_lanes() noexcept {
    // Asked once and cached by a function-local static, tried widest first: with AVX2 but no
    // AVX-512, 8 fails and 4 passes, giving 4.
    static const int widest = runs_lanes(8) ? 8 : runs_lanes(4) ? 4 : runs_lanes(2) ? 2 : 1;
    return widest;
}

DoubleDoubleBuild fastest_double_double_build() noexcept {
    // The AVX-512 build is chosen only when fused multiply–add is also present; otherwise Dekker
    // wins even on an AVX-512 CPU.
    static const DoubleDoubleBuild fastest = !runs_fused_multiply_add() ? DoubleDoubleBuild::dekker
                                             : runs_avx512()            ? DoubleDoubleBuild::avx512
                                                                        : DoubleDoubleBuild::fma;
    return fastest;
}

}  // namespace kelvor::simd
