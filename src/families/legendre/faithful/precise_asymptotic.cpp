// The precise path's series for large orders (precise_asymptotic.hpp). Error
// bounds are first order in the unit u = 2^(2 − 64L) of big_float.hpp and in
// the point's own error, each enlarged by 1 % for the neglected products; they
// are accumulated in double, whose own roundings that margin covers.
#include "families/legendre/faithful/precise_asymptotic.hpp"

#include <cmath>

#include "families/legendre/faithful/precise.hpp"
#include "numeric/big_gauss_weight.hpp"
#include "numeric/big_legendre_series.hpp"

namespace kelvor::faithful_detail {
namespace {

// The sign of P_order at the point, or 0 if the bound does not decide it (the
// slope is not needed).
template <int L>
int sign_at(unsigned long order, const HalfAngle<L>& p, const Phase<L>* phase = nullptr) noexcept {
    const Evaluation<L> ev = legendre_at(order, p, phase, false);
    if (!ev.ok || ev.value.sign == 0) return 0;
    return std::fabs(to_double(ev.value)) > ev.error * (1.0 + 0x1p-40) ? ev.value.sign : 0;
}

// --- which side of a midpoint ---------------------------------------------------------

// Between θ_{k−1} and θ_k P_n(cos θ) has the sign (−1)^(k−1).
int sign_below_zero(unsigned long k) noexcept { return k % 2 == 1 ? 1 : -1; }

template <int L>
BigFloat<L> midpoint(double a, double b) noexcept {
    return scaled(big_from_double<L>(a) + big_from_double<L>(b), -1);
}

template <int L>
int theta_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const int s = sign_at(n, from_angle(midpoint<L>(a, b), 0.0));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? 1 : -1);
}

// π − θ against m: θ against π − m.
template <int L>
int theta_mirror_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const BigFloat<L> angle = pi<L>() - midpoint<L>(a, b);
    const double e = pi_error<L>() + big_unit<L>() * 4.0;
    const int s = sign_at(n, from_angle(angle, e));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? -1 : 1);
}

template <int L>
int x_side(unsigned long n, unsigned long k, double a, double b) noexcept {
    const int s = sign_at(n, from_cosine(midpoint<L>(a, b)));
    return s == 0 ? 0 : (s == sign_below_zero(k) ? -1 : 1);
}

template <int L>
int side_at(unsigned long n, unsigned long k, unsigned value, double theta0, double a,
            double b) noexcept {
    switch (value) {
        case kThetaValue: return theta_side<L>(n, k, a, b);
        case kThetaMirrorValue: return theta_mirror_side<L>(n, k, a, b);
        case kXValue: return x_side<L>(n, k, a, b);
        default: return weight_side<L>(ZeroOf::legendre, n, theta0, a, b);
    }
}

// Whether the sign at a midpoint (or Newton's method from θ0) can only concern
// node k: the zeros' angles satisfy (j − ½)π/(n + ½) < θ_j < jπ/(n + ½), so
// neighbours are more than π/(2(n + 1)) apart, and in x more than sin θ_{k−1}
// times that, with θ_{k−1} > 0.4·θ_k. The midpoint lies within 1.5 spacings
// of the value's double (and θ0 within about one of θ_k): twice the spacing
// must fit. Not so at orders beyond about 2^50 near θ = π/2 and π − θ = π, and
// for x next to 1; those values stay undecided.
bool zero_is_isolated(unsigned long n, unsigned value, double theta0, double spacing) noexcept {
    const double apart = 1.5707963267948966 / (static_cast<double>(n) + 1.0);
    if (value == kXValue) return 2.0 * spacing < apart * std::sin(0.4 * theta0);
    if (value == kWeightValue) {
        return 4.0 * (std::nextafter(theta0, 10.0) - theta0) < apart;
    }
    return 2.0 * spacing < apart;
}

}  // namespace

int asymptotic_value_side(unsigned long n, unsigned long k, unsigned value, double theta0, double a,
                          double b) noexcept {
    if (!zero_is_isolated(n, value, theta0, b - a)) return 0;
    int s = side_at<2>(n, k, value, theta0, a, b);
    if (s == 0) s = side_at<4>(n, k, value, theta0, a, b);
    if (s == 0) s = side_at<8>(n, k, value, theta0, a, b);
    if (s == 0) s = side_at<16>(n, k, value, theta0, a, b);
    return s;
}

}  // namespace kelvor::faithful_detail
