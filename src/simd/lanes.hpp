// W doubles side by side: the one lane type of every vector kernel. The
// arithmetic of a kernel is written once over a value type T, which is either
// `double` (one node) or Lanes<W> (W consecutive nodes, one per lane): the
// double-double kernels (numeric/double_double.hpp and the evaluators built
// on it) and the Legendre formula path (families/legendre/pair_formula.hpp).
//
// Every operation acts lane by lane exactly as the scalar one: + − × ÷ are the
// plain IEEE instructions on whole registers (GCC vector extensions, rounded to
// nearest, never fused: the build keeps -ffp-contract=off), negation flips the
// sign bit, and a double operand on either side stands for the same value in
// every lane. So lane l of a block goes through the very operations of its
// node evaluated alone, and gives the same bits.
//
// A Lanes<W> is W / kRegisterWidth registers of the widest vectors the
// translation unit is compiled for (AVX-512, AVX2 or SSE2 on x86-64, NEON on
// aarch64), operated on one
// after another: their dependency chains are independent, so the CPU overlaps
// them instead of waiting out the latency of each.
#ifndef KELVOR_SIMD_LANES_HPP
#define KELVOR_SIMD_LANES_HPP

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include <cmath>

// Everything on the path of one node is forced inline, so that a block of
// nodes is one straight-line loop body the compiler can vectorise.
#define KELVOR_LANES_INLINE inline __attribute__((always_inline))

namespace kelvor::simd {
namespace {

#if defined(__AVX512F__)
constexpr int kRegisterWidth = 8;
#elif defined(__AVX__)
constexpr int kRegisterWidth = 4;
#else
constexpr int kRegisterWidth = 2;
#endif

using Register = double __attribute__((vector_size(kRegisterWidth * sizeof(double))));
using RegisterBits = long long __attribute__((vector_size(kRegisterWidth * sizeof(double))));

// Nodes per block of the evaluators: four registers per value. One alone would
// leave the CPU waiting on the latency of each step, while the dependency
// chains of four are independent and fill its pipelines (measured here: 16,
// 24, 32 and 48 lanes of AVX-512 take 0.78, 0.72, 0.68 and 0.66 of the time of
// 8). More registers gain little and risk code that spills badly: 64 lanes of
// AVX-512, or 24 of AVX2, took three times as long.
constexpr int kBlockWidth = 4 * kRegisterWidth;

// c in every lane of a register, by the instruction made for it: built lane
// by lane, GCC moves c through a scalar register first.
KELVOR_LANES_INLINE Register broadcast(double c) noexcept {
#if defined(__AVX512F__)
    return _mm512_set1_pd(c);
#elif defined(__AVX__)
    return _mm256_set1_pd(c);
#elif defined(__SSE2__)
    return _mm_set1_pd(c);
#elif defined(__aarch64__)
    return vdupq_n_f64(c);
#else
    Register v;
    for (int l = 0; l < kRegisterWidth; ++l) v[l] = c;
    return v;
#endif
}

template <int W>
struct Lanes {
    static_assert(W % kRegisterWidth == 0, "whole registers only");
    static constexpr int kRegisters = W / kRegisterWidth;
    static constexpr int width = W;
    Register r[kRegisters];

    Lanes() noexcept = default;
    // The same value in every lane.
    KELVOR_LANES_INLINE explicit Lanes(double c) noexcept {
        const Register v = broadcast(c);
        for (int i = 0; i < kRegisters; ++i) r[i] = v;
    }
    // Lanes from W consecutive doubles, and back.
    KELVOR_LANES_INLINE static Lanes load(const double* p) noexcept {
        Lanes a;
        __builtin_memcpy(a.r, p, sizeof a.r);
        return a;
    }
    KELVOR_LANES_INLINE void store(double* p) const noexcept { __builtin_memcpy(p, r, sizeof r); }
    // The lanes in reverse order: for the side of a rule whose positions
    // descend as the node index rises.
    KELVOR_LANES_INLINE Lanes reversed() const noexcept {
        RegisterBits backwards;
        for (int l = 0; l < kRegisterWidth; ++l) backwards[l] = kRegisterWidth - 1 - l;
        Lanes a;
        for (int i = 0; i < kRegisters; ++i) {
            a.r[kRegisters - 1 - i] = __builtin_shuffle(r[i], backwards);
        }
        return a;
    }
    // 0, 1, …, W − 1.
    KELVOR_LANES_INLINE static Lanes iota() noexcept {
        Lanes a;
        for (int i = 0; i < kRegisters; ++i) {
            for (int l = 0; l < kRegisterWidth; ++l) a.r[i][l] = i * kRegisterWidth + l;
        }
        return a;
    }
};

// A value type's lanes, loaded and stored: `double` is the one-lane case, so
// that a kernel written over T also runs one node at a time.
template <typename T>
inline constexpr int kWidth = T::width;
template <>
inline constexpr int kWidth<double> = 1;
template <typename T>
KELVOR_LANES_INLINE T load(const double* p) noexcept {
    return T::load(p);
}
template <>
KELVOR_LANES_INLINE double load<double>(const double* p) noexcept {
    return *p;
}
KELVOR_LANES_INLINE void store(double v, double* p) noexcept { *p = v; }
template <int W>
KELVOR_LANES_INLINE void store(const Lanes<W>& v, double* p) noexcept {
    v.store(p);
}

// Covers the indices [begin, end), at least `width` of them, with blocks of
// `width` consecutive indices: block(k0) for whole blocks from begin, then one
// last block ending at end, overlapping the one before instead of running past
// the end (its overlapping indices are computed twice and stored twice, with
// the same bits).
template <typename Block>
KELVOR_LANES_INLINE void cover_with_blocks(unsigned long begin, unsigned long end,
                                           unsigned long width, Block&& block) noexcept {
    unsigned long k0 = begin;
    for (; k0 + width <= end; k0 += width) block(k0);
    if (k0 < end) block(end - width);
}

// Applies a register operation to every register of its operands.
#define KELVOR_LANES_BINARY(op)                                                   \
    template <int W>                                                              \
    KELVOR_LANES_INLINE Lanes<W> operator op(Lanes<W> a, Lanes<W> b) noexcept {   \
        for (int i = 0; i < Lanes<W>::kRegisters; ++i) a.r[i] = a.r[i] op b.r[i]; \
        return a;                                                                 \
    }                                                                             \
    template <int W>                                                              \
    KELVOR_LANES_INLINE Lanes<W> operator op(Lanes<W> a, double b) noexcept {     \
        for (int i = 0; i < Lanes<W>::kRegisters; ++i) a.r[i] = a.r[i] op b;      \
        return a;                                                                 \
    }                                                                             \
    template <int W>                                                              \
    KELVOR_LANES_INLINE Lanes<W> operator op(double a, Lanes<W> b) noexcept {     \
        for (int i = 0; i < Lanes<W>::kRegisters; ++i) b.r[i] = a op b.r[i];      \
        return b;                                                                 \
    }
KELVOR_LANES_BINARY(+)
KELVOR_LANES_BINARY(-)
KELVOR_LANES_BINARY(*)
KELVOR_LANES_BINARY(/)
#undef KELVOR_LANES_BINARY

template <int W>
KELVOR_LANES_INLINE Lanes<W> operator-(Lanes<W> a) noexcept {
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) a.r[i] = -a.r[i];
    return a;
}

// ±1 with the sign of each lane of a (copysign(1, a)).
KELVOR_LANES_INLINE double unit_with_sign_of(double a) noexcept { return std::copysign(1.0, a); }
template <int W>
KELVOR_LANES_INLINE Lanes<W> unit_with_sign_of(Lanes<W> a) noexcept {
    const RegisterBits sign_bit = (RegisterBits)(-Register{});  // −0.0: the sign bit alone
    const RegisterBits one = (RegisterBits)(Register{} + 1.0);
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) {
        a.r[i] = (Register)((((RegisterBits)a.r[i]) & sign_bit) | one);
    }
    return a;
}

// Lane by lane, whether a and b differ: all bits set where they do. The
// scalar form is a bool.
template <int W>
struct LaneMask {
    RegisterBits r[Lanes<W>::kRegisters];
};

KELVOR_LANES_INLINE bool differs(double a, double b) noexcept { return a != b; }
template <int W>
KELVOR_LANES_INLINE LaneMask<W> differs(Lanes<W> a, Lanes<W> b) noexcept {
    LaneMask<W> m;
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) m.r[i] = a.r[i] != b.r[i];
    return m;
}
template <int W>
KELVOR_LANES_INLINE LaneMask<W> operator|(LaneMask<W> a, LaneMask<W> b) noexcept {
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) a.r[i] |= b.r[i];
    return a;
}
// Whether any lane is set, and which.
template <int W>
KELVOR_LANES_INLINE bool any(LaneMask<W> m) noexcept {
    RegisterBits all = m.r[0];
    for (int i = 1; i < Lanes<W>::kRegisters; ++i) all |= m.r[i];
    long long set = 0;
    for (int l = 0; l < kRegisterWidth; ++l) set |= all[l];
    return set != 0;
}
template <int W>
KELVOR_LANES_INLINE bool lane_set(const LaneMask<W>& m, int lane) noexcept {
    return m.r[lane / kRegisterWidth][lane % kRegisterWidth] != 0;
}

// |a| with the sign of b, lane by lane, for a ≥ 0 (copysign).
template <int W>
KELVOR_LANES_INLINE Lanes<W> with_sign_of(Lanes<W> a, Lanes<W> b) noexcept {
    const RegisterBits sign_bit = (RegisterBits)(-Register{});  // −0.0: the sign bit alone
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) {
        a.r[i] = (Register)(((RegisterBits)a.r[i]) | (((RegisterBits)b.r[i]) & sign_bit));
    }
    return a;
}

// table[4·i + offset] for each lane's integer i (an exact double, 0 ≤ i < 2^31).
template <int W>
KELVOR_LANES_INLINE Lanes<W> gather(const double* table, Lanes<W> i, int offset) noexcept {
    using Rows = int __attribute__((vector_size(kRegisterWidth * sizeof(int))));
    Lanes<W> a;
    for (int k = 0; k < Lanes<W>::kRegisters; ++k) {
        const Rows row = __builtin_convertvector(i.r[k], Rows) * 4;
#if defined(__AVX512F__)
        a.r[k] =
            _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)row, table + offset, 8);
#elif defined(__AVX2__)
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        a.r[k] =
            _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + offset, (__m128i)row, all, 8);
#else
        for (int l = 0; l < kRegisterWidth; ++l) a.r[k][l] = table[row[l] + offset];
#endif
    }
    return a;
}

// a·b + c rounded once, lane by lane: for the exact products of two_prod, in
// the builds for CPUs that fuse (the only callers).
KELVOR_LANES_INLINE double fused_multiply_add(double a, double b, double c) noexcept {
    return std::fma(a, b, c);
}
#if defined(__FMA__) || defined(__AVX512F__) || defined(__aarch64__)
template <int W>
KELVOR_LANES_INLINE Lanes<W> fused_multiply_add(Lanes<W> a, Lanes<W> b, Lanes<W> c) noexcept {
    for (int i = 0; i < Lanes<W>::kRegisters; ++i) {
#if defined(__AVX512F__)
        a.r[i] = _mm512_fmadd_pd(a.r[i], b.r[i], c.r[i]);
#elif defined(__FMA__)
        a.r[i] = _mm256_fmadd_pd(a.r[i], b.r[i], c.r[i]);
#elif defined(__aarch64__)
        a.r[i] = vfmaq_f64(c.r[i], a.r[i], b.r[i]);  // NEON's operand order: c + a·b
#endif
    }
    return a;
}
#endif

}  // namespace
}  // namespace kelvor::simd

#endif  // KELVOR_SIMD_LANES_HPP
