// The precise path's series for large orders (precise_asymptotic.hpp). Error
// bounds are first order in the unit u = 2^(2 − 64L) of big_float.hpp and in
// the point's own error, each enlarged by 1 % for the neglected products; they
// are accumulated in double, whose own roundings that margin covers.
#include "families/legendre/faithful/precise_asymptotic.hpp"

#include <cmath>

#include "families/legendre/faithful/precise.hpp"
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

// The weight against the midpoint between a and b. Newton's method in φ on
// the series finds θ_k, and the signs at φ ± ρ enclose it. At φ the weight is
//   w = 2 sin²φ/(n·P_{n−1}(cos φ))²            (hypergeometric value P),
//   w = 2π·sin³φ·e^(2f)/(n·S²)                 (Stieltjes' scaled value S),
// where Γ(n + ½)²/Γ(n)² = n·e^(2f). With ℓ = (ln w)'(φ) (from the slope of
// P_{n−1}, to first order) and |(ln w)''| below κ² = (4(n + 2)/sin φ)², the
// weight at the enclosed zero is within |ℓ|ρ + 2κ²ρ² of w(φ), relative.
template <int L>
int weight_side(unsigned long n, double theta0, double a, double b) noexcept {
    const double u = big_unit<L>();
    BigFloat<L> phi = big_from_double<L>(theta0);
    // Every evaluation below is within a few ulp of θ0: Stieltjes' phases and
    // the half angles are moved from those at θ0 rather than computed again.
    const BigFloat<L> phi_ref = phi;
    const HalfAngle<L> p_ref = from_angle(phi_ref, 0.0);
    const bool shared = stieltjes_reaches(n, p_ref);
    const Phase<L> ref = shared ? phase_by_power(n, p_ref) : Phase<L>{{}, 1.0};
    const auto phase_at = [&](const BigFloat<L>& at) { return phase_moved(ref, phi_ref, at, n); };
    // The first step is of second order: the root of the quadratic Taylor
    // polynomial, φ − δ − g″·δ²/(2g′) with δ = g/g′ and g″ from the
    // differential equation of the evaluated function (g = P: g″ = −cot φ·g′
    // − n(n + 1)·g; Stieltjes' g ∝ sin^½φ·P: g″ = −((n + ½)² + 1/(4 sin²φ))·g).
    // Its distance to the zero is about n²·δ³/6 (g‴ ≈ −(n + ½)²·g′ there),
    // estimated as (n + 2)²·δ³/sin²φ; θ0 within a few ulp of the zero, that is
    // below the floor up to order 10^5 or so, one evaluation instead of two.
    // Later steps are Newton's, of first order: after a step δ the distance to
    // the zero is about κ_N·δ² with κ_N = 4(n + 2)/sin φ (the same curvature
    // bound as below). The steps stop once that, or δ itself, is below the
    // floor: the noise of the value (its bound over the slope) or 2^-(64L−8)
    // of φ. ρ, four times the larger of the estimate and the floor, must hold
    // the zero between two decided signs, which proves the estimate.
    const double nd = static_cast<double>(n);
    double rho = 0.0;
    for (int i = 0;; ++i) {
        if (i == 12) return 0;
        const Phase<L> phase = phase_at(phi);
        const HalfAngle<L> at = half_angle_moved(p_ref, phi_ref, phi);
        const Evaluation<L> ev = legendre_at(n, at, shared ? &phase : nullptr);
        if (!ev.ok || ev.slope.sign == 0) return 0;
        const BigFloat<L> delta = ev.value * reciprocal(ev.slope);
        const double sine = sin_of(to_double(at.c), to_double(at.s));
        const double step = std::fabs(to_double(delta));
        double distance = 0.0;
        if (i == 0) {
            const double g = to_double(ev.value);
            const double g1 = to_double(ev.slope);
            const double cosine =
                to_double(at.c) * to_double(at.c) - to_double(at.s) * to_double(at.s);
            const double g2 = ev.stieltjes ? -((nd + 0.5) * (nd + 0.5) + 0.25 / (sine * sine)) * g
                                           : -cosine / sine * g1 - nd * (nd + 1.0) * g;
            const double d = to_double(delta);
            const double correction = g2 * d * d / (2.0 * g1);
            phi = phi - delta - big_from_double<L>(correction);
            distance = (nd + 2.0) * (nd + 2.0) * step * step * step / (sine * sine) +
                       0x1p-50 * std::fabs(correction) + std::ldexp(step, -64 * L + 16);
        } else {
            phi = phi - delta;
            const double kappa_n = 4.0 * (nd + 2.0) / sine;
            distance = kappa_n * step * step + std::ldexp(step, -64 * L + 16);
        }
        distance = std::fmin(step, distance);
        const double noise = ev.error / std::fabs(to_double(ev.slope));
        const double floor = std::fmax(4.0 * noise, std::ldexp(to_double(phi), -64 * L + 8));
        if (distance < floor) {
            rho = 4.0 * std::fmax(distance, floor);
            break;
        }
    }
    const BigFloat<L> rho_big = big_from_double<L>(rho);
    const BigFloat<L> below = phi - rho_big;
    const BigFloat<L> above = phi + rho_big;
    const Phase<L> phase_below = phase_at(below);
    const Phase<L> phase_above = phase_at(above);
    const int left =
        sign_at(n, half_angle_moved(p_ref, phi_ref, below), shared ? &phase_below : nullptr);
    const int right =
        sign_at(n, half_angle_moved(p_ref, phi_ref, above), shared ? &phase_above : nullptr);
    if (left == 0 || right == 0 || left == right) return 0;

    const HalfAngle<L> p = half_angle_moved(p_ref, phi_ref, phi);
    const Phase<L> phase = phase_of_order_below(phase_at(phi), p);
    const Evaluation<L> ev = legendre_at(n - 1, p, shared ? &phase : nullptr);
    if (!ev.ok || ev.value.sign == 0) return 0;
    const double value = to_double(ev.value);
    const double value_error = ev.error / std::fabs(value);
    if (!(value_error < 0x1p-40)) return 0;
    const BigFloat<L> sin_phi = scaled(p.c * p.s, 1);
    const BigFloat<L> inverse_value = reciprocal(ev.value);
    const BigFloat<L> inverse_square = inverse_value * inverse_value;
    BigFloat<L> w;
    double error = 2.0 * value_error + 3.0 * 2.0 * p.error + 24.0 * u;
    double sine_power = 2.0;
    if (ev.stieltjes) {
        double f_error = 0.0;
        const BigFloat<L> factor = gamma_factor<L>(n, f_error);
        w = divided(scaled(pi<L>() * sin_phi * sin_phi * sin_phi * factor * inverse_square, 1),
                    static_cast<Word>(n));
        error += 2.0 * f_error + pi_error<L>() + 16.0 * u;
        sine_power = 3.0;
    } else {
        w = divided(divided(scaled(sin_phi * sin_phi * inverse_square, 1), static_cast<Word>(n)),
                    static_cast<Word>(n));
    }
    const double s = to_double(sin_phi);
    const double c2 = to_double(p.c) * to_double(p.c) - to_double(p.s) * to_double(p.s);
    const double ell = sine_power * c2 / s - 2.0 * to_double(ev.slope) / value;
    const double kappa = 4.0 * (static_cast<double>(n) + 2.0) / s;
    error = 1.01 * (error + std::fabs(ell) * rho + 2.0 * kappa * kappa * rho * rho);
    const double distance = to_double(w - midpoint<L>(a, b));
    const double radius = error * to_double(w);
    if (distance > radius) return 1;
    if (distance < -radius) return -1;
    return 0;
}

template <int L>
int side_at(unsigned long n, unsigned long k, unsigned value, double theta0, double a,
            double b) noexcept {
    switch (value) {
        case kThetaValue: return theta_side<L>(n, k, a, b);
        case kThetaMirrorValue: return theta_mirror_side<L>(n, k, a, b);
        case kXValue: return x_side<L>(n, k, a, b);
        default: return weight_side<L>(n, theta0, a, b);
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
