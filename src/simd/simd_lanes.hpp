// Lane types for pair_formula.hpp: doubles side by side, with +, −, ×, ÷ as
// the plain IEEE instructions (addpd, subpd, mulpd, divpd and their VEX/EVEX
// forms on x86-64, fadd, fsub, fmul, fdiv on two-lane NEON registers on
// aarch64, or the scalar ones), each rounded to nearest lane by lane exactly like
// the scalar operation. No multiply–add is ever formed: the intrinsics below
// are separate instructions, and the build keeps -ffp-contract=off so the
// compiler may not fuse them either.
//
// Each SIMD type exists only in a translation unit compiled for its
// instruction set (see CMakeLists.txt); internal linkage keeps those copies apart.
#ifndef KELVOR_SIMD_SIMD_LANES_HPP
#define KELVOR_SIMD_SIMD_LANES_HPP

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace kelvor {
namespace {

// One double: the plain scalar operations.
struct ScalarLanes {
    static constexpr int width = 1;
    double r;
    ScalarLanes() noexcept = default;
    explicit ScalarLanes(double c) noexcept : r(c) {}
    static ScalarLanes load(const double* p) noexcept { return ScalarLanes(*p); }
    void store(double* p) const noexcept { *p = r; }
};
inline ScalarLanes operator+(ScalarLanes a, ScalarLanes b) noexcept {
    return ScalarLanes(a.r + b.r);
}
inline ScalarLanes operator-(ScalarLanes a, ScalarLanes b) noexcept {
    return ScalarLanes(a.r - b.r);
}
inline ScalarLanes operator*(ScalarLanes a, ScalarLanes b) noexcept {
    return ScalarLanes(a.r * b.r);
}
inline ScalarLanes operator/(ScalarLanes a, ScalarLanes b) noexcept {
    return ScalarLanes(a.r / b.r);
}

#define KELVOR_DEFINE_LANES(Name, Reg, Width, Prefix)                                          \
    struct Name {                                                                              \
        static constexpr int width = Width;                                                    \
        Reg r;                                                                                 \
        Name() noexcept = default;                                                             \
        explicit Name(Reg reg) noexcept : r(reg) {}                                            \
        /* the same constant in every lane */                                                  \
        explicit Name(double c) noexcept : r(Prefix##_set1_pd(c)) {}                           \
        static Name load(const double* p) noexcept { return Name(Prefix##_loadu_pd(p)); }      \
        void store(double* p) const noexcept { Prefix##_storeu_pd(p, r); }                     \
    };                                                                                         \
    inline Name operator+(Name a, Name b) noexcept { return Name(Prefix##_add_pd(a.r, b.r)); } \
    inline Name operator-(Name a, Name b) noexcept { return Name(Prefix##_sub_pd(a.r, b.r)); } \
    inline Name operator*(Name a, Name b) noexcept { return Name(Prefix##_mul_pd(a.r, b.r)); } \
    inline Name operator/(Name a, Name b) noexcept { return Name(Prefix##_div_pd(a.r, b.r)); }

#if defined(__SSE2__)
KELVOR_DEFINE_LANES(Sse2Lanes, __m128d, 2, _mm)
#endif
#if defined(__AVX2__)
KELVOR_DEFINE_LANES(Avx2Lanes, __m256d, 4, _mm256)
#endif
#if defined(__AVX512F__)
KELVOR_DEFINE_LANES(Avx512Lanes, __m512d, 8, _mm512)
#endif

#undef KELVOR_DEFINE_LANES

#if defined(__aarch64__)
// Two doubles in a NEON register (every aarch64 CPU has Advanced SIMD).
struct NeonLanes {
    static constexpr int width = 2;
    float64x2_t r;
    NeonLanes() noexcept = default;
    explicit NeonLanes(float64x2_t reg) noexcept : r(reg) {}
    explicit NeonLanes(double c) noexcept : r(vdupq_n_f64(c)) {}
    static NeonLanes load(const double* p) noexcept { return NeonLanes(vld1q_f64(p)); }
    void store(double* p) const noexcept { vst1q_f64(p, r); }
};
inline NeonLanes operator+(NeonLanes a, NeonLanes b) noexcept {
    return NeonLanes(vaddq_f64(a.r, b.r));
}
inline NeonLanes operator-(NeonLanes a, NeonLanes b) noexcept {
    return NeonLanes(vsubq_f64(a.r, b.r));
}
inline NeonLanes operator*(NeonLanes a, NeonLanes b) noexcept {
    return NeonLanes(vmulq_f64(a.r, b.r));
}
inline NeonLanes operator/(NeonLanes a, NeonLanes b) noexcept {
    return NeonLanes(vdivq_f64(a.r, b.r));
}
#endif

// U registers of lanes V handled as one wider lane type: every operation is
// applied to each register in turn. The registers' dependency chains (the
// Horner steps, the divisions) are independent, so the CPU overlaps them
// instead of waiting out each chain's latency.
template <typename V, int U>
struct Unrolled {
    static constexpr int width = U * V::width;
    V part[U];
    Unrolled() noexcept = default;
    explicit Unrolled(double c) noexcept {
        for (int u = 0; u < U; ++u) part[u] = V(c);
    }
    static Unrolled load(const double* p) noexcept {
        Unrolled d;
        for (int u = 0; u < U; ++u) d.part[u] = V::load(p + u * V::width);
        return d;
    }
    void store(double* p) const noexcept {
        for (int u = 0; u < U; ++u) part[u].store(p + u * V::width);
    }
};

#define KELVOR_UNROLLED_OPERATOR(op)                                                 \
    template <typename V, int U>                                                     \
    inline Unrolled<V, U> operator op(Unrolled<V, U> a, Unrolled<V, U> b) noexcept { \
        Unrolled<V, U> d;                                                            \
        for (int u = 0; u < U; ++u) d.part[u] = a.part[u] op b.part[u];              \
        return d;                                                                    \
    }
KELVOR_UNROLLED_OPERATOR(+)
KELVOR_UNROLLED_OPERATOR(-)
KELVOR_UNROLLED_OPERATOR(*)
KELVOR_UNROLLED_OPERATOR(/)
#undef KELVOR_UNROLLED_OPERATOR

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_SIMD_SIMD_LANES_HPP
