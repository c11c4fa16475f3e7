// Lane types for pair_formula.hpp: a few doubles side by side in one SIMD
// register, with +, −, ×, ÷ as the plain IEEE instructions (addpd, subpd,
// mulpd, divpd and their VEX/EVEX forms), each rounded to nearest lane by lane
// exactly like the scalar operation. No multiply–add is ever formed: the
// intrinsics below are separate instructions, and the build keeps
// -ffp-contract=off so the compiler may not fuse them either.
//
// Each type exists only in a translation unit compiled for its instruction set
// (see CMakeLists.txt); internal linkage keeps those copies apart.
#ifndef KELVOR_SIMD_LANES_HPP
#define KELVOR_SIMD_LANES_HPP

#include <immintrin.h>

namespace kelvor {
namespace {

// The scalar case: one lane.
template <typename D>
constexpr int lane_count = 1;
template <typename D>
inline D load_lanes(const double* p) noexcept;
template <>
inline double load_lanes<double>(const double* p) noexcept { return *p; }
inline void store_lanes(double* p, double d) noexcept { *p = d; }

#define KELVOR_DEFINE_LANES(Name, Reg, Width, Suffix)                                              \
    struct Name {                                                                                  \
        Reg r;                                                                                     \
        Name() noexcept = default;                                                                 \
        Name(Reg reg) noexcept : r(reg) {}                                                         \
        /* the same constant in every lane */                                                      \
        explicit Name(double c) noexcept : r(Suffix##_set1_pd(c)) {}                               \
    };                                                                                             \
    template <>                                                                                    \
    constexpr int lane_count<Name> = Width;                                                        \
    template <>                                                                                    \
    inline Name load_lanes<Name>(const double* p) noexcept { return Name(Suffix##_loadu_pd(p)); }  \
    inline void store_lanes(double* p, Name d) noexcept { Suffix##_storeu_pd(p, d.r); }            \
    inline Name operator+(Name a, Name b) noexcept { return Name(Suffix##_add_pd(a.r, b.r)); }     \
    inline Name operator-(Name a, Name b) noexcept { return Name(Suffix##_sub_pd(a.r, b.r)); }     \
    inline Name operator*(Name a, Name b) noexcept { return Name(Suffix##_mul_pd(a.r, b.r)); }     \
    inline Name operator/(Name a, Name b) noexcept { return Name(Suffix##_div_pd(a.r, b.r)); }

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

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_SIMD_LANES_HPP
