// Binary floating point with a mantissa of L 64-bit words, for the precise
// path (precise.cpp): integer arithmetic only, so the same bits on every
// machine, no floating-point environment, no library.
//
// A BigFloat is sign · M · 2^(exponent − 64L) with M an integer of 64L bits
// whose top bit is set (or M = 0 with sign 0): its value lies in
// [2^(exponent − 1), 2^exponent). Every operation below truncates its exact
// result to 64L bits, so each result is within one unit of its last place,
// that is 2^(1 − 64L) of its value (the sum within that of the larger operand:
// the smaller one is shifted into place and truncated first).
#ifndef KELVOR_NUMERIC_BIG_FLOAT_HPP
#define KELVOR_NUMERIC_BIG_FLOAT_HPP

#include <cmath>
#include <cstdint>

namespace kelvor::faithful_detail {
namespace {

using Word = std::uint64_t;
using Wide = unsigned __int128;

template <int L>
struct BigFloat {
    int sign = 0;       // −1, 0 or +1
    long exponent = 0;  // the value lies in [2^(exponent − 1), 2^exponent)
    Word m[L] = {};     // little-endian: m[L − 1] holds the top bit
};

// The unit 2^(2 − 64L) bounding the relative error of every operation,
// doubled for safety margin, as a double.
template <int L>
inline double big_unit() noexcept {
    return std::ldexp(1.0, 2 - 64 * L);
}

// Shifts the words of m left until the top bit is set, adjusting the exponent.
template <int L>
inline void normalize(BigFloat<L>& a) noexcept {
    int top = L - 1;
    while (top >= 0 && a.m[top] == 0) --top;
    if (top < 0) {
        a.sign = 0;
        a.exponent = 0;
        return;
    }
    const int words = L - 1 - top;
    const int bits = __builtin_clzll(a.m[top]);
    for (int i = L - 1; i >= 0; --i) {
        const int from = i - words;
        const Word high = from >= 0 ? a.m[from] : 0;
        const Word low = from - 1 >= 0 ? a.m[from - 1] : 0;
        a.m[i] = bits == 0 ? high : (high << bits) | (low >> (64 - bits));
    }
    a.exponent -= 64L * words + bits;
}

template <int L>
inline BigFloat<L> big_from_double(double d) noexcept {
    BigFloat<L> a;
    if (d == 0.0) return a;
    int e = 0;
    const double f = std::frexp(std::fabs(d), &e);  // f in [½, 1), exact
    a.sign = d < 0 ? -1 : 1;
    a.exponent = e;
    a.m[L - 1] = static_cast<Word>(std::ldexp(f, 64));  // 53 bits, exact
    return a;
}

template <int L>
inline BigFloat<L> big_from_integer(Word v) noexcept {
    BigFloat<L> a;
    if (v == 0) return a;
    a.sign = 1;
    a.exponent = 64 * L;
    a.m[0] = v;
    normalize(a);
    return a;
}

template <int L>
inline BigFloat<L> negated(BigFloat<L> a) noexcept {
    a.sign = -a.sign;
    return a;
}

// |a| against |b|: −1, 0 or 1.
template <int L>
inline int compare_magnitude(const BigFloat<L>& a, const BigFloat<L>& b) noexcept {
    if (a.sign == 0 || b.sign == 0) return (a.sign != 0) - (b.sign != 0);
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    for (int i = L - 1; i >= 0; --i) {
        if (a.m[i] != b.m[i]) return a.m[i] < b.m[i] ? -1 : 1;
    }
    return 0;
}

// The mantissa of b shifted right by `shift` bits, into L + 1 words (one guard
// word below), truncated.
template <int L>
inline void shifted_mantissa(const BigFloat<L>& b, long shift, Word out[L + 1]) noexcept {
    Word wide[L + 1];
    wide[0] = 0;
    for (int i = 0; i < L; ++i) wide[i + 1] = b.m[i];
    const long words = shift / 64;
    const int bits = static_cast<int>(shift % 64);
    for (int i = 0; i <= L; ++i) {
        const long from = i + words;
        const Word low = from <= L ? wide[from] : 0;
        const Word high = from + 1 <= L ? wide[from + 1] : 0;
        out[i] = bits == 0 ? low : (low >> bits) | (high << (64 - bits));
    }
}

// a + b, within one unit of the last place of the larger operand.
template <int L>
inline BigFloat<L> operator+(BigFloat<L> a, BigFloat<L> b) noexcept {
    if (b.sign == 0) return a;
    if (a.sign == 0) return b;
    if (compare_magnitude(a, b) < 0) {
        const BigFloat<L> t = a;
        a = b;
        b = t;
    }
    const long shift = a.exponent - b.exponent;
    if (shift > 64L * (L + 1)) return a;
    Word x[L + 1];
    x[0] = 0;
    for (int i = 0; i < L; ++i) x[i + 1] = a.m[i];
    Word y[L + 1];
    shifted_mantissa(b, shift, y);
    BigFloat<L> r;
    r.sign = a.sign;
    r.exponent = a.exponent;
    Word carry = 0;
    if (a.sign == b.sign) {
        for (int i = 0; i <= L; ++i) {
            const Wide s = static_cast<Wide>(x[i]) + y[i] + carry;
            x[i] = static_cast<Word>(s);
            carry = static_cast<Word>(s >> 64);
        }
        if (carry) {  // one bit more: shift right by one, the carry on top
            for (int i = 0; i < L; ++i) {
                const Word above = i + 2 <= L ? x[i + 2] : 1;
                r.m[i] = (x[i + 1] >> 1) | (above << 63);
            }
            r.exponent += 1;
            return r;
        }
    } else {
        for (int i = 0; i <= L; ++i) {
            const Wide d = static_cast<Wide>(x[i]) - y[i] - carry;
            x[i] = static_cast<Word>(d);
            carry = static_cast<Word>(d >> 64) & 1;
        }
    }
    // Normalize over the L + 1 words, then drop the guard word.
    BigFloat<L + 1> wide;
    wide.sign = r.sign;
    wide.exponent = r.exponent;
    for (int i = 0; i <= L; ++i) wide.m[i] = x[i];
    normalize(wide);
    if (wide.sign == 0) return BigFloat<L>{};
    r.exponent = wide.exponent;
    for (int i = 0; i < L; ++i) r.m[i] = wide.m[i + 1];
    return r;
}

template <int L>
inline BigFloat<L> operator-(const BigFloat<L>& a, const BigFloat<L>& b) noexcept {
    return a + negated(b);
}

// a·b, the exact 128L-bit product truncated.
template <int L>
inline BigFloat<L> operator*(const BigFloat<L>& a, const BigFloat<L>& b) noexcept {
    if (a.sign == 0 || b.sign == 0) return BigFloat<L>{};
    Word p[2 * L] = {};
    for (int i = 0; i < L; ++i) {
        Word carry = 0;
        for (int j = 0; j < L; ++j) {
            const Wide t = static_cast<Wide>(a.m[i]) * b.m[j] + p[i + j] + carry;
            p[i + j] = static_cast<Word>(t);
            carry = static_cast<Word>(t >> 64);
        }
        p[i + L] = carry;
    }
    BigFloat<L> r;
    r.sign = a.sign * b.sign;
    r.exponent = a.exponent + b.exponent;
    if ((p[2 * L - 1] >> 63) == 0) {  // the product of two mantissas in [½, 1) is in [¼, 1)
        for (int i = 2 * L - 1; i > 0; --i) p[i] = (p[i] << 1) | (p[i - 1] >> 63);
        p[0] <<= 1;
        r.exponent -= 1;
    }
    for (int i = 0; i < L; ++i) r.m[i] = p[i + L];
    return r;
}

// a·s for an integer s > 0: L + 1 words, the top L of them kept after
// shifting the leading bit into place.
template <int L>
inline BigFloat<L> times(const BigFloat<L>& a, Word s) noexcept {
    if (a.sign == 0) return a;
    Word p[L + 1];
    Word carry = 0;
    for (int i = 0; i < L; ++i) {
        const Wide t = static_cast<Wide>(a.m[i]) * s + carry;
        p[i] = static_cast<Word>(t);
        carry = static_cast<Word>(t >> 64);
    }
    p[L] = carry;
    BigFloat<L> r;
    r.sign = a.sign;
    if (carry == 0) {  // s = 1
        for (int i = 0; i < L; ++i) r.m[i] = p[i];
        r.exponent = a.exponent;
        return r;
    }
    const int c = __builtin_clzll(carry);
    for (int i = 0; i < L; ++i) r.m[i] = c == 0 ? p[i + 1] : (p[i + 1] << c) | (p[i] >> (64 - c));
    r.exponent = a.exponent + 64 - c;
    return r;
}

// a/s for an integer s > 0: long division from the top word, truncated.
template <int L>
inline BigFloat<L> divided(const BigFloat<L>& a, Word s) noexcept {
    if (a.sign == 0) return a;
    Word q[L + 1];
    Wide rest = 0;
    for (int i = L - 1; i >= 0; --i) {
        const Wide t = (rest << 64) | a.m[i];
        q[i + 1] = static_cast<Word>(t / s);
        rest = t % s;
    }
    q[0] = static_cast<Word>((rest << 64) / s);
    BigFloat<L + 1> wide;
    wide.sign = a.sign;
    wide.exponent = a.exponent;
    for (int i = 0; i <= L; ++i) wide.m[i] = q[i];
    normalize(wide);
    BigFloat<L> r;
    r.sign = wide.sign;
    r.exponent = wide.exponent;
    for (int i = 0; i < L; ++i) r.m[i] = wide.m[i + 1];
    return r;
}

// a·2^e, exact.
template <int L>
inline BigFloat<L> scaled(BigFloat<L> a, long e) noexcept {
    if (a.sign != 0) a.exponent += e;
    return a;
}

// The nearest double (ties to even), for values in the normal range.
template <int L>
inline double to_double(const BigFloat<L>& a) noexcept {
    if (a.sign == 0) return 0.0;
    const Word top = a.m[L - 1];
    Word mantissa = top >> 11;  // 53 bits
    const Word rest = top & 0x7FF;
    bool sticky = false;
    for (int i = 0; i < L - 1; ++i) sticky |= a.m[i] != 0;
    const Word half = 0x400;
    if (rest > half || (rest == half && (sticky || (mantissa & 1)))) ++mantissa;
    const double magnitude =
        std::ldexp(static_cast<double>(mantissa), static_cast<int>(a.exponent) - 53);
    return a.sign < 0 ? -magnitude : magnitude;
}

// 1/a by Newton's iteration r ← r + r(1 − a·r) from the double quotient, each
// step doubling the correct bits (53, 106, …) up to the precision's own.
template <int L>
BigFloat<L> reciprocal(const BigFloat<L>& a) noexcept {
    const long e = a.exponent;
    const BigFloat<L> a_unit = scaled(a, -e);  // in [½, 1)
    BigFloat<L> r = big_from_double<L>(1.0 / to_double(a_unit));
    const BigFloat<L> one = big_from_integer<L>(1);
    for (int bits = 50; bits < 64 * L + 64; bits *= 2) r = r + r * (one - a_unit * r);
    return scaled(r, -e);
}

// A double approximation of log2 |a|, for error bounds: exponent − 1 plus the
// top word's share, within 1e-3.
template <int L>
inline double log2_magnitude(const BigFloat<L>& a) noexcept {
    return static_cast<double>(a.exponent) - 64.0 + std::log2(static_cast<double>(a.m[L - 1]));
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_NUMERIC_BIG_FLOAT_HPP
