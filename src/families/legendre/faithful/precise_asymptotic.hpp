// The precise path above kPreciseMaxOrder (precise.hpp): the same decisions,
// which side of a rounding midpoint θ, π − θ, x and w lie on, in a number of
// operations that does not grow with the order.
//
// P_n(cos φ) is evaluated in BigFloat arithmetic (big_float.hpp) by one of two
// series, each with a bound on its truncation and on its roundings:
//   - away from the ends, Stieltjes' expansion
//       P_n(cos φ) = (2/√π)·Γ(n + 1)/Γ(n + 3/2)
//                    · Σ_{m<M} c_m·cos((n + m + ½)φ − (m + ½)π/2)/(2 sin φ)^(m+½) + R_M,
//       c_m = ((½)_m)²/(m!·(n + 3/2)_m),
//     whose remainder is below twice its first omitted term with the cosine
//     replaced by 1, for every 0 < φ < π; its terms fall like m!/(2n sin φ)^m,
//     so it reaches 2^-b once 2n·sin φ·log2(e) exceeds b;
//   - next to φ = 0, the terminating hypergeometric series
//       P_n(cos φ) = Σ_j (−n)_j (n + 1)_j/(j!)² · sin²(φ/2)^j,
//     exact, with about nφ terms and the cancellation of e^(nφ).
// The angle's half sine and cosine come from Taylor series (θ, π − θ) or
// square roots of (1 ∓ x)/2 (x), with their error, and the powers
// e^(i(n+½)φ) from repeated squaring. θ, π − θ and x are zeros: the sign at the
// midpoint decides. The weight w = 2(1 − x²)/(n·P_{n−1}(x))² needs the node
// itself: from P_n and P_{n−1} at θ0, carried to the zero enclosed by Taylor's
// theorem (numeric/big_gauss_weight.hpp, shared with the Lobatto and Radau
// rules), with Γ(n + ½)/Γ(n) from Stirling's series (stirling_coefficients.inc).
// Every decision is repeated at 128, 256, 512 and 1024 bits until made. A
// sign speaks of node k only while its neighbouring zeros lie farther than the
// doubles' spacing; where they do not (x next to 1 above order 10^8; θ, π − θ
// and w beyond about 2^51) the value is left undecided.
#ifndef KELVOR_FAITHFUL_PRECISE_ASYMPTOTIC_HPP
#define KELVOR_FAITHFUL_PRECISE_ASYMPTOTIC_HPP

namespace kelvor::faithful_detail {

// Which side of the midpoint between the adjacent doubles a < b value `value`
// (a NodeValue) of node k ≤ (n + 1)/2 of order n > 100 lies on: +1 above, −1
// below, 0 undecided at 1024 bits. theta0 is θ_k within an ulp or so (the
// Newton start for the weight). Not for the centre of an odd order.
// Thread-safe; O(1) in n (O(log n) for the powers).
int asymptotic_value_side(unsigned long n, unsigned long k, unsigned value, double theta0, double a,
                          double b) noexcept;

}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAITHFUL_PRECISE_ASYMPTOTIC_HPP
