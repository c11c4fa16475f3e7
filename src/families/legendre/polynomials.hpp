// The six correction polynomials of the asymptotic formula, by Horner's rule
// over a lane type D (numeric/horner.hpp), for every evaluator: the fast one in
// `double` and in SIMD lanes (simd/lanes.hpp), the faithful one in `double`.
#ifndef KELVOR_FAMILIES_LEGENDRE_POLYNOMIALS_HPP
#define KELVOR_FAMILIES_LEGENDRE_POLYNOMIALS_HPP

#include "families/legendre/asymptotic_coefficients.hpp"
#include "numeric/horner.hpp"

namespace kelvor {
namespace {

#define KELVOR_POLY_INLINE inline __attribute__((always_inline))

using numeric::horner;

// The six correction polynomials in a = α² (asymptotic_coefficients.hpp),
// used exactly as stored: A1..A3 for the angle, W1..W3 for the weight.
template <typename D>
KELVOR_POLY_INLINE D poly_A1(D a) noexcept {
    return horner(a, coefficients::kA1);
}
template <typename D>
KELVOR_POLY_INLINE D poly_A2(D a) noexcept {
    return horner(a, coefficients::kA2);
}
template <typename D>
KELVOR_POLY_INLINE D poly_A3(D a) noexcept {
    return horner(a, coefficients::kA3);
}
template <typename D>
KELVOR_POLY_INLINE D poly_W1(D a) noexcept {
    return horner(a, coefficients::kW1);
}
template <typename D>
KELVOR_POLY_INLINE D poly_W2(D a) noexcept {
    return horner(a, coefficients::kW2);
}
template <typename D>
KELVOR_POLY_INLINE D poly_W3(D a) noexcept {
    return horner(a, coefficients::kW3);
}

#undef KELVOR_POLY_INLINE

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_FAMILIES_LEGENDRE_POLYNOMIALS_HPP
