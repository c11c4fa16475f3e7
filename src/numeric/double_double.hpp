// Double-double arithmetic for the faithful evaluator: error-free sums and
// products of doubles and the compound operations on hi + lo pairs built from
// them.
//
// KELVOR_FAITHFUL_FMA selects how the exact product is formed (1: a fused
// multiply–add, in the translation unit built for CPUs that have it; 0:
// Dekker's splitting). Both produce the same exact products, so every build
// gives the same bits. Everything else is plain IEEE double arithmetic in the
// order written (-ffp-contract=off): no product is fused unless asked for.
// Internal linkage: each build has its own copy.
#ifndef KELVOR_NUMERIC_DOUBLE_DOUBLE_HPP
#define KELVOR_NUMERIC_DOUBLE_DOUBLE_HPP

#ifndef KELVOR_FAITHFUL_FMA
#error "define KELVOR_FAITHFUL_FMA before including the faithful evaluator"
#endif

#include <cmath>

#include "simd/lanes.hpp"

#define KELVOR_FAITHFUL_INLINE KELVOR_LANES_INLINE

namespace kelvor::faithful_detail {
// The lane type and its operations, for every kernel built on this arithmetic.
using namespace ::kelvor::simd;
namespace {

// --- double-double arithmetic ---------------------------------------------------
//
// A DD is the unevaluated sum hi + lo with |lo| ≤ ulp(hi)/2. The error-free
// transformations below are exact; the compound operations lose at most a few
// units of 2^-104 relative, the additions only when their operands do not
// nearly cancel, which no caller below lets them do.

// T is `double`, or Lanes<W> (lanes.hpp) for W nodes at once: every function
// below is the same sequence of operations on either.
template <typename T>
struct DDT {
    T hi;
    T lo;
};
using DD = DDT<double>;

// A constant in every lane.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> splat(DD a) noexcept {
    return {T(a.hi), T(a.lo)};
}

// a + b = s + e exactly (Knuth), for any a, b.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> two_sum(T a, T b) noexcept {
    const T s = a + b;
    const T bb = s - a;
    const T e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b = s + e exactly when a = 0 or |a| ≥ |b| (Dekker).
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> fast_two_sum(T a, T b) noexcept {
    const T s = a + b;
    return {s, b - (s - a)};
}

#if KELVOR_FAITHFUL_FMA
// a·b = p + e exactly: the fused multiply–add rounds a·b − p only once, and
// that difference is a double.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> two_prod(T a, T b) noexcept {
    const T p = a * b;
    return {p, fused_multiply_add(a, b, -p)};
}
#else
// a = hi + lo with both halves of at most 26 significant bits (Veltkamp), so
// that their products are exact.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> veltkamp_split(T a) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const T t = kSplitter * a;
    const T hi = t - (t - a);
    return {hi, a - hi};
}

// a·b = p + e exactly (Dekker), for products far from overflow and underflow.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> two_prod(T a, T b) noexcept {
    const T p = a * b;
    const DDT<T> x = veltkamp_split(a);
    const DDT<T> y = veltkamp_split(b);
    const T e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}
#endif

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> neg(DDT<T> a) noexcept {
    return {-a.hi, -a.lo};
}

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> add(DDT<T> a, DDT<T> b) noexcept {
    const DDT<T> s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> add(DDT<T> a, T b) noexcept {
    const DDT<T> s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

// The same sums when |a| ≥ |b| or a = 0, which the caller knows: Dekker's
// error-free sum is then exact too, so the results are those of add(), bit for
// bit, for three operations fewer.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> add_dominant(DDT<T> a, DDT<T> b) noexcept {
    const DDT<T> s = fast_two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> add_dominant(DDT<T> a, T b) noexcept {
    const DDT<T> s = fast_two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> mul(DDT<T> a, DDT<T> b) noexcept {
    const DDT<T> p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> mul(DDT<T> a, T b) noexcept {
    const DDT<T> p = two_prod(a.hi, b);
    return fast_two_sum(p.hi, p.lo + a.lo * b);
}

// 1/b: one division, then the residual 1 − q·b (exact up to b.lo's share)
// corrects the quotient.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> recip(DDT<T> b) noexcept {
    const T q = 1.0 / b.hi;
    const DDT<T> p = two_prod(q, b.hi);
    const T r = ((1.0 - p.hi) - p.lo) - q * b.lo;  // 1 − p.hi is exact: p.hi ≈ 1
    return fast_two_sum(q, r * q);
}

// a/b for a double b.
KELVOR_FAITHFUL_INLINE DD div(DD a, double b) noexcept {
    const double q = a.hi / b;
    const DD p = two_prod(q, b);
    const double r = ((a.hi - p.hi) - p.lo) + a.lo;
    return fast_two_sum(q, r / b);
}

// An integer below 2^64 exactly, plus a small offset that is a multiple of ¼:
// the bits from 2^11 up have at most 53 significant bits, the rest is tiny.
KELVOR_FAITHFUL_INLINE DD exact_integer_plus(unsigned long m, double offset) noexcept {
    const unsigned long high = m & ~0x7FFUL;
    return two_sum(static_cast<double>(high), static_cast<double>(m - high) + offset);
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_NUMERIC_DOUBLE_DOUBLE_HPP
