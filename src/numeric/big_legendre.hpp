// P_n(x) and P_{n−1}(x) in BigFloat arithmetic (big_float.hpp) by the three-term
// recurrence, with a bound on its error, and the cosine and the midpoints the
// sign tests need: shared by the precise paths of the Gauss–Legendre rule and
// of the Gauss–Lobatto and Gauss–Radau rules. O(n) per evaluation.
#ifndef KELVOR_NUMERIC_BIG_LEGENDRE_HPP
#define KELVOR_NUMERIC_BIG_LEGENDRE_HPP

#include "numeric/big_float.hpp"

namespace kelvor::faithful_detail {
namespace {

// Bits of n: 2^bits > n.
inline int bit_length(unsigned long n) noexcept { return 64 - __builtin_clzl(n); }

// p_j = j!·P_j(x) satisfies p_{j+1} = (2j + 1)·x·p_j − j²·p_{j−1} without
// divisions. Each step injects at most 8 units u = 2^(2 − 64L) relative to
// j!·max(|P_j|, |P_{j−1}|) ≤ j! (|x| ≤ 1), and a perturbation at step j
// reaches step n multiplied by at most about 2n (the recurrence's Green's
// function, below 1/sin θ ≤ n for the zeros), so
//   |p_n − n!·P_n(x)| ≤ 16 n² u · n!;
// the bound used is 64 n² u · n!, and another 64 n² u · n! covers an error of up
// to 128 u in x itself (|P_n'| ≤ n(n + 1)/2 on [−1, 1]).
template <int L>
struct ScaledLegendre {
    BigFloat<L> p;          // n!·P_n(x)
    BigFloat<L> p_prev;     // (n − 1)!·P_{n−1}(x)
    BigFloat<L> norm;       // n!
    BigFloat<L> norm_prev;  // (n − 1)!
};

template <int L>
ScaledLegendre<L> scaled_legendre(unsigned long n, const BigFloat<L>& x) noexcept {
    BigFloat<L> prev = big_from_integer<L>(1);
    BigFloat<L> cur = x;
    BigFloat<L> norm = big_from_integer<L>(1);
    BigFloat<L> norm_prev = norm;
    for (unsigned long j = 1; j < n; ++j) {
        const BigFloat<L> next = times(x * cur, 2 * j + 1) - times(prev, j * j);
        prev = cur;
        cur = next;
        norm_prev = norm;
        norm = times(norm, j + 1);
    }
    return {cur, prev, norm, norm_prev};
}

// log2 of the bound 128 n² u, rounded up: 7 + 2·bits(n) + 2 − 64L.
template <int L>
long log2_error_factor(unsigned long n) noexcept {
    return 7 + 2L * bit_length(n) + 2 - 64L * L;
}

// cos t for 0 ≤ t ≤ π by its Taylor series; the terms' roundings (term i
// within 3i units) sum to below 60 u absolute, the truncation to below 2^-(64L).
template <int L>
BigFloat<L> cosine(const BigFloat<L>& t) noexcept {
    const BigFloat<L> t2 = t * t;
    BigFloat<L> term = big_from_integer<L>(1);
    BigFloat<L> sum = term;
    for (Word i = 1; i < 200; ++i) {
        term = divided(term * t2, (2 * i - 1) * (2 * i));
        sum = i % 2 == 1 ? sum - term : sum + term;
        if (term.sign == 0 || (i > 2 && term.exponent < -64L * L - 8)) break;
    }
    return sum;
}

// (a + b)/2 exactly, for adjacent doubles.
template <int L>
BigFloat<L> midpoint_of(double a, double b) noexcept {
    return scaled(big_from_double<L>(a) + big_from_double<L>(b), -1);
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_NUMERIC_BIG_LEGENDRE_HPP
