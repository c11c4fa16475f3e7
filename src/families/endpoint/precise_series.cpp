// The precise path of the Lobatto and Radau rules above the recurrence's
// orders (precise_path.hpp): f = P_{N−1} − x·P_N or P_{N−1} + P_N from
// P_N and P_{N−1} by the series of numeric/big_legendre_series.hpp, in a
// number of operations that does not grow with N (the pair, reflection and
// weight in numeric/big_gauss_weight.hpp).
//
// θ, π − θ, x: f's sign at the midpoint, against the sign it has just above
// its zero i in θ, (−1)^i (f > 0 between x = 1 and the first interior zero:
// f(1) = 2 for Radau, and f = (1 − x²)P_N'/N with P_N' > 0 there for Lobatto),
// decides which side the zero lies on. w: from the values at θ0 carried to the
// zero, enclosed by Taylor's theorem or by two signs (weight_side).
#include <cmath>

#include "families/endpoint/precise_path.hpp"
#include "numeric/big_gauss_weight.hpp"

namespace kelvor::endpoint_detail {
namespace {

using faithful_detail::big_unit;
using faithful_detail::BigFloat;
using faithful_detail::cosine_of;
using faithful_detail::decided_sign;
using faithful_detail::degree_of;
using faithful_detail::f_of;
using faithful_detail::legendre_pair;
using faithful_detail::LegendrePair;
using faithful_detail::Point;
using faithful_detail::ZeroOf;

template <int L>
Point<L> point_at_angle(const BigFloat<L>& theta, bool reflected) noexcept {
    if (!reflected) return {faithful_detail::from_angle(theta, 0.0), false};
    const BigFloat<L> psi = faithful_detail::pi<L>() - theta;
    const double e = faithful_detail::pi_error<L>() + 4.0 * big_unit<L>();
    return {faithful_detail::from_angle(psi, e), true};
}

// f's sign at θ or 0 if undecided.
template <int L>
int f_sign_at_angle(ZeroOf kind, unsigned long big_n, const BigFloat<L>& theta,
                    bool reflected) noexcept {
    const Point<L> at = point_at_angle(theta, reflected);
    const LegendrePair<L> q = legendre_pair(big_n, at);
    if (!q.ok) return 0;
    double x_error = 0.0;
    const BigFloat<L> x = cosine_of(at, x_error);
    return decided_sign(f_of(kind, q, x, x_error));
}

// Which side of the midpoint the zero i lies on, in θ, from f's sign there:
// +1 above, −1 below, 0 undecided.
int zero_side(int f_sign, unsigned long i) noexcept {
    if (f_sign == 0) return 0;
    const int above_zero = i % 2 == 0 ? 1 : -1;
    return f_sign == above_zero ? -1 : 1;
}

constexpr double kHalfPi = 1.5707963267948966;  // below π/2

template <int L>
int theta_side(ZeroOf kind, unsigned long big_n, unsigned long i, double a, double b) noexcept {
    const BigFloat<L> m = faithful_detail::midpoint_of<L>(a, b);
    return zero_side(f_sign_at_angle(kind, big_n, m, a >= kHalfPi), i);
}

// π − θ against m: θ against π − m, which is ψ = m reflected where m < π/2,
// and ψ = π − m (π's error) otherwise.
template <int L>
int theta_mirror_side(ZeroOf kind, unsigned long big_n, unsigned long i, double a,
                      double b) noexcept {
    const BigFloat<L> m = faithful_detail::midpoint_of<L>(a, b);
    const bool reflected = b < kHalfPi;
    const Point<L> at = reflected
                            ? Point<L>{faithful_detail::from_angle(m, 0.0), true}
                            : Point<L>{faithful_detail::from_angle(
                                           faithful_detail::pi<L>() - m,
                                           faithful_detail::pi_error<L>() + 4.0 * big_unit<L>()),
                                       false};
    const LegendrePair<L> q = legendre_pair(big_n, at);
    if (!q.ok) return 0;
    double x_error = 0.0;
    const BigFloat<L> x = cosine_of(at, x_error);
    return -zero_side(decided_sign(f_of(kind, q, x, x_error)), i);
}

// x above the midpoint ⇔ the zero lies below it in θ. The point is exact.
template <int L>
int x_side(ZeroOf kind, unsigned long big_n, unsigned long i, double a, double b) noexcept {
    const BigFloat<L> m = faithful_detail::midpoint_of<L>(a, b);
    const bool reflected = m.sign < 0;
    const Point<L> at{faithful_detail::from_cosine(reflected ? negated(m) : m), reflected};
    const LegendrePair<L> q = legendre_pair(big_n, at);
    if (!q.ok) return 0;
    return -zero_side(decided_sign(f_of(kind, q, m, 0.0)), i);
}

template <int L>
int side_at(ZeroOf kind, unsigned long n, unsigned long i, unsigned value, double theta0, double a,
            double b) noexcept {
    const unsigned long big_n = degree_of(kind, n);
    switch (value) {
        case 0: return theta_side<L>(kind, big_n, i, a, b);
        case 1: return theta_mirror_side<L>(kind, big_n, i, a, b);
        case 2: return x_side<L>(kind, big_n, i, a, b);
        default: return faithful_detail::weight_side<L>(kind, n, theta0, a, b);
    }
}

// Whether a sign at a midpoint (or Newton's method from θ0) can only concern
// zero i: consecutive zeros of f, and the first and last from θ = 0 and π,
// lie more than 1/(N + 1) apart in θ (measured: (N + 1) times the smallest
// gap is 2.41 for Radau, its first zero, and 3.14 for Lobatto over every order
// 3 … 400 and every 37th to 3000; π/(N + ½) in the bulk asymptotically). The
// midpoint lies within 1.5 spacings of the zero; twice the spacing must fit,
// in x after dividing by sin θ (which changes by less than half over the gap,
// θ0 being at least two gaps from 0 and π).
bool zero_is_isolated(unsigned long big_n, unsigned value, double theta0, double spacing) noexcept {
    const double apart = 1.0 / (static_cast<double>(big_n) + 1.0);
    if (value == 2) return 4.0 * spacing < apart * std::sin(theta0);
    if (value == 3) return 4.0 * (std::nextafter(theta0, 10.0) - theta0) < apart;
    return 2.0 * spacing < apart;
}

}  // namespace

int series_value_side(bool lobatto, unsigned long n, unsigned long i, unsigned value, double theta0,
                      double a, double b) noexcept {
    const ZeroOf kind = lobatto ? ZeroOf::lobatto : ZeroOf::radau;
    const unsigned long big_n = degree_of(kind, n);
    if (!zero_is_isolated(big_n, value, theta0, b - a)) return 0;
    int s = side_at<2>(kind, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<4>(kind, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<8>(kind, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<16>(kind, n, i, value, theta0, a, b);
    return s;
}

}  // namespace kelvor::endpoint_detail
