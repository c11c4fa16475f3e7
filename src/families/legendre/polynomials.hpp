// Horner's rule over a lane type D, and the six correction polynomials of the
// asymptotic formula, for every evaluator: the fast one in `double` and in
// SIMD lanes (simd_lanes.hpp), the faithful one in `double`.
//
// D provides + and × as single IEEE double operations lane by lane (rounded to
// nearest, never fused into a multiply–add) and construction from a double.
// Forced inline: the callers' loops are straight-line code over the lanes.
#ifndef KELVOR_FAMILIES_LEGENDRE_POLYNOMIALS_HPP
#define KELVOR_FAMILIES_LEGENDRE_POLYNOMIALS_HPP

#include <array>
#include <cstddef>
#include <utility>

#include "families/legendre/asymptotic_coefficients.hpp"

namespace kelvor {
namespace {

#define KELVOR_POLY_INLINE inline __attribute__((always_inline))

// t ← t·z + c over the first Count coefficients of c, from the highest power
// down; each step is a rounded product followed by a rounded sum (never a fused
// multiply–add). The fold unrolls into straight-line code.
template <typename D, std::size_t N, std::size_t... I>
KELVOR_POLY_INLINE D horner_steps(D z, const std::array<double, N>& c,
                                  std::index_sequence<I...>) noexcept {
    D t = D(c[0]);
    ((t = t * z + D(c[I + 1])), ...);
    return t;
}
template <std::size_t Count, typename D, std::size_t N>
KELVOR_POLY_INLINE D horner(D z, const std::array<double, N>& c) noexcept {
    static_assert(Count >= 1 && Count <= N);
    return horner_steps(z, c, std::make_index_sequence<Count - 1>{});
}
template <typename D, std::size_t N>
KELVOR_POLY_INLINE D horner(D z, const std::array<double, N>& c) noexcept {
    return horner<N>(z, c);
}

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
