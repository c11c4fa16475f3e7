// The barycentric interpolation weights of a rule (barycentric.hpp).
#include "families/barycentric.hpp"

#include <algorithm>
#include <cmath>

namespace kelvor::families {

// Two passes: the first forms each |v_k| = √(r(x_k)·w_k), stores it with the sign (−1)^k over w
// and tracks the largest; the second divides every entry by that largest, so the largest magnitude
// becomes exactly 1.
void barycentric_weights(const Family& family, unsigned long n, const double* x,
                         double* w) noexcept {
    // The interval's ends are −1 and 1; the half-line's finite end is 0
    // (its factor x, its `upper_power` 0); the real line has none.
    const bool interval = family.domain == Domain::interval;
    const bool upper = interval && family.barycentric.upper_power != 0;
    // The upper end 1 − x exists only on the interval; the lower end (1 + x, or x on the
    // half-line) exists on both finite domains.
    const bool lower = family.domain != Domain::real_line && family.barycentric.lower_power != 0;
    double largest = 0.0;
    for (unsigned long k = 0; k < n; ++k) {
        double v = w[k];
        if (upper || lower) {
            const double above = interval ? x[k] + 1.0 : x[k];
            // With both factors on the interval, x = 0.5 gives (1 − 0.5)(1.5) = 0.75. Upper alone
            // gives 1 − x; lower alone gives x + 1, or x on the half-line.
            const double factors = upper ? (lower ? (1.0 - x[k]) * above : 1.0 - x[k]) : above;
            v = factors * w[k];
        }
        v = std::sqrt(v);
        w[k] = k % 2 == 1 ? -v : v;
        largest = std::max(largest, v);
    }
    // When n is 0 or every √ is zero, the division is skipped, so no 0/0 NaN is written.
    if (largest == 0.0) return;
    for (unsigned long k = 0; k < n; ++k) w[k] = w[k] / largest;
}

void barycentric_weights_from_logs(const Family& family, unsigned long n, const double* x,
                                   double* log_w) noexcept {
    const bool interval = family.domain == Domain::interval;
    const bool upper = interval && family.barycentric.upper_power != 0;
    const bool lower = family.domain != Domain::real_line && family.barycentric.lower_power != 0;
    // Starting from −∞ lets any finite exponent replace it.
    double largest = -INFINITY;
    for (unsigned long k = 0; k < n; ++k) {
        double e = log_w[k];
        if (lower) e = e + std::log(interval ? x[k] + 1.0 : x[k]);
        if (upper) e = e + std::log(1.0 - x[k]);
        log_w[k] = 0.5 * e;
        largest = std::max(largest, log_w[k]);
    }
    for (unsigned long k = 0; k < n; ++k) {
        // Subtracting the largest exponent makes the top value e^0 = 1 and every other at most 1,
        // so exp never overflows.
        const double v = std::exp(log_w[k] - largest);
        log_w[k] = k % 2 == 1 ? -v : v;
    }
}

}  // namespace kelvor::families
