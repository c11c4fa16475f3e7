// Zeros of the Airy function in double, for the starts of Newton's method
// near the soft edge of the Hermite and Laguerre rules.
#ifndef KELVOR_FAMILIES_AIRY_ZERO_HPP
#define KELVOR_FAMILIES_AIRY_ZERO_HPP

#include <cmath>

namespace kelvor {
namespace {

// Zero m (m = 1 the largest) of the Airy function, from its asymptotic series
// in T = 3π(4m − 1)/8: a_m = −T^{2/3} (1 + 5/48 T^−2 − 5/36 T^−4), within 1e−4.
inline double airy_zero(unsigned long m) noexcept {
    const double t = 3.0 * M_PI * (4.0 * static_cast<double>(m) - 1.0) / 8.0;
    const double t2 = 1.0 / (t * t);
    return -std::cbrt(t * t) * (1.0 + t2 * (5.0 / 48.0 - t2 * (5.0 / 36.0)));
}

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_FAMILIES_AIRY_ZERO_HPP
