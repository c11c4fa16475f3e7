// The map of a rule onto the caller's domain (domain_map.hpp).
#include "families/domain_map.hpp"

#include <cmath>
#include <limits>

namespace kelvor::families {

double weight_scale(double stretch, double power) noexcept {
    // Power 1 returns stretch itself, so the weights take one rounding rather than a pow call.
    return power == 1.0 ? stretch : std::pow(stretch, power);
}

DomainMap interval_map(double a, double b, double power) noexcept {
    const double lo = a <= b ? a : b;
    const double hi = a <= b ? b : a;
    const double total = lo + hi;
    const double half = (hi - lo) * 0.5;
    // When lo + hi overflows, each end is halved first: a = b = 1e308 gives total = ∞, then
    // 0.5e308 + 0.5e308 = 1e308.
    const double mid = std::isfinite(total) ? total * 0.5 : lo * 0.5 + hi * 0.5;
    const double factor = weight_scale(half, power);
    // A reversed interval (a > b) carries a negative factor, giving the oriented integral.
    return {mid, half, lo, hi, a > b ? -factor : factor};
}

DomainMap location_scale_map(Domain domain, double loc, double scale, double power) noexcept {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The half-line's image starts at loc; the real line's is unbounded below.
    const double lo = domain == Domain::half_line ? loc : -kInfinity;
    return {loc, scale, lo, kInfinity, weight_scale(scale, power)};
}

void map_positions(const DomainMap& map, const Family& family, unsigned long n, unsigned long start,
                   unsigned long length, double* x, double* w, engine::WeightForm form) noexcept {
    // The identity map and an empty slice leave every bit as it was.
    if (map.identity() || length == 0) return;
    const bool logarithmic = form == engine::WeightForm::log;
    // The log form drops the sign of a reversed interval's factor, since only ln |factor| can be
    // added.
    const double log_factor = logarithmic ? std::log(std::fabs(map.weight_factor)) : 0.0;
    for (unsigned long i = 0; i < length; ++i) {
        double t = x[i] * map.stretch;
        t = t + map.shift;
        // The rounded stretch and shift can step past an end of the image; each node is held
        // inside [lo, hi].
        if (t < map.lo) {
            t = map.lo;
        } else if (t > map.hi) {
            t = map.hi;
        }
        x[i] = t;
        w[i] = logarithmic ? w[i] + log_factor : w[i] * map.weight_factor;
    }
    // The fixed ends are set only when the slice contains position 0 or position n − 1.
    if (start == 0 && family.fixed_lower) x[0] = map.lo;
    if (start + length == n && family.fixed_upper) x[length - 1] = map.hi;
}

}  // namespace kelvor::families
