// Double-double arithmetic for the faithful evaluator: error-free sums and
// products of doubles and the compound operations on hi + lo pairs built from
// them.
//
// KELVOR_FAITHFUL_FMA selects how the exact product is formed (1: a fused
// multiply–add, in the translation unit built for CPUs that have it; 0:
// Dekker's splitting). Both produce the same exact products, so both builds
// give the same bits. Everything else is plain IEEE double arithmetic in the
// order written (-ffp-contract=off): no product is fused unless asked for.
// Internal linkage: each build has its own copy.
#ifndef KELVOR_FAITHFUL_DOUBLE_DOUBLE_HPP
#define KELVOR_FAITHFUL_DOUBLE_DOUBLE_HPP

#ifndef KELVOR_FAITHFUL_FMA
#error "define KELVOR_FAITHFUL_FMA before including the faithful evaluator"
#endif

#include <cmath>

// Everything on the path of one node is forced inline, so that a block of
// nodes is one straight-line loop body the compiler can vectorise.
#define KELVOR_FAITHFUL_INLINE inline __attribute__((always_inline))

namespace kelvor::faithful_detail {
namespace {

// --- double-double arithmetic ---------------------------------------------------
//
// A DD is the unevaluated sum hi + lo with |lo| ≤ ulp(hi)/2. The error-free
// transformations below are exact; the compound operations lose at most a few
// units of 2^-104 relative, the additions only when their operands do not
// nearly cancel, which no caller below lets them do.

struct DD {
    double hi;
    double lo;
};

// a + b = s + e exactly (Knuth), for any a, b.
KELVOR_FAITHFUL_INLINE DD two_sum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b = s + e exactly when a = 0 or |a| ≥ |b| (Dekker).
KELVOR_FAITHFUL_INLINE DD fast_two_sum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

#if KELVOR_FAITHFUL_FMA
// a·b = p + e exactly: the fused multiply–add rounds a·b − p only once, and
// that difference is a double.
KELVOR_FAITHFUL_INLINE DD two_prod(double a, double b) noexcept {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}
#else
// a = hi + lo with both halves of at most 26 significant bits (Veltkamp), so
// that their products are exact.
KELVOR_FAITHFUL_INLINE DD veltkamp_split(double a) noexcept {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double t = kSplitter * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a·b = p + e exactly (Dekker), for products far from overflow and underflow.
KELVOR_FAITHFUL_INLINE DD two_prod(double a, double b) noexcept {
    const double p = a * b;
    const DD x = veltkamp_split(a);
    const DD y = veltkamp_split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}
#endif

KELVOR_FAITHFUL_INLINE DD neg(DD a) noexcept { return {-a.hi, -a.lo}; }

KELVOR_FAITHFUL_INLINE DD add(DD a, DD b) noexcept {
    const DD s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

KELVOR_FAITHFUL_INLINE DD add(DD a, double b) noexcept {
    const DD s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

KELVOR_FAITHFUL_INLINE DD mul(DD a, DD b) noexcept {
    const DD p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

KELVOR_FAITHFUL_INLINE DD mul(DD a, double b) noexcept {
    const DD p = two_prod(a.hi, b);
    return fast_two_sum(p.hi, p.lo + a.lo * b);
}

// 1/b: one division, then the residual 1 − q·b (exact up to b.lo's share)
// corrects the quotient.
KELVOR_FAITHFUL_INLINE DD recip(DD b) noexcept {
    const double q = 1.0 / b.hi;
    const DD p = two_prod(q, b.hi);
    const double r = ((1.0 - p.hi) - p.lo) - q * b.lo;  // 1 − p.hi is exact: p.hi ≈ 1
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

#endif  // KELVOR_FAITHFUL_DOUBLE_DOUBLE_HPP
