// Horner's rule over a value type D: a double, or lanes of doubles.
//
// D provides + and × as single IEEE double operations lane by lane (rounded to
// nearest, never fused into a multiply–add) and construction from a double.
// Forced inline: the callers' loops are straight-line code over the lanes.
#ifndef KELVOR_NUMERIC_HORNER_HPP
#define KELVOR_NUMERIC_HORNER_HPP

#include <array>
#include <cstddef>
#include <utility>

namespace kelvor::numeric {
namespace {

// t ← t·z + c over the first Count coefficients of c, from the highest power
// down; each step is a rounded product followed by a rounded sum (never a fused
// multiply–add). The fold unrolls into straight-line code.
template <typename D, std::size_t N, std::size_t... I>
inline __attribute__((always_inline)) D horner_steps(D z, const std::array<double, N>& c,
                                                     std::index_sequence<I...>) noexcept {
    D t = D(c[0]);
    ((t = t * z + D(c[I + 1])), ...);
    return t;
}
template <std::size_t Count, typename D, std::size_t N>
inline __attribute__((always_inline)) D horner(D z, const std::array<double, N>& c) noexcept {
    static_assert(Count >= 1 && Count <= N);
    return horner_steps(z, c, std::make_index_sequence<Count - 1>{});
}
template <typename D, std::size_t N>
inline __attribute__((always_inline)) D horner(D z, const std::array<double, N>& c) noexcept {
    return horner<N>(z, c);
}

}  // namespace
}  // namespace kelvor::numeric

#endif  // KELVOR_NUMERIC_HORNER_HPP
