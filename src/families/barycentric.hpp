// The barycentric interpolation weights of a rule, from its nodes and weights
// and the family's registry row. Internal, not installed.
#ifndef KELVOR_FAMILIES_BARYCENTRIC_HPP
#define KELVOR_FAMILIES_BARYCENTRIC_HPP

#include "families/registry.hpp"

namespace kelvor::families {

// v_k = (−1)^k √(r(x_k)·w_k), scaled so that max |v_k| = 1, for the n nodes x
// and weights w of a rule of `family` on its standard domain, in ascending
// order of x; written over w (x is left as it was). r is the product of the
// distances to the domain's finite ends that the row's barycentric rule names:
// 1 − x and 1 + x on the interval, formed as (1 − x)(1 + x) for its full
// relative accuracy, x on the half-line, none on the real line. Each v_k is
// then 1/ℓ'(x_k) up to one common factor, ℓ the node polynomial, whose
// derivative at the nodes follows from the weights. Each step rounded once,
// in this order: the factors, times w, the square root, the sign, the division.
void barycentric_weights(const Family& family, unsigned long n, const double* x,
                         double* w) noexcept;

// The same from ln w (`log_w`, written over): v_k = (−1)^k e^{(ln r(x_k) + ln w_k)/2 − m},
// m the largest exponent, so that max |v_k| = 1. For the rules whose weights
// underflow (Hermite, Laguerre): every v_k stays the nearest thing to its
// exact value that a double holds, where √(r·w) would be 0 for the outer nodes.
void barycentric_weights_from_logs(const Family& family, unsigned long n, const double* x,
                                   double* log_w) noexcept;

}  // namespace kelvor::families

#endif  // KELVOR_FAMILIES_BARYCENTRIC_HPP
