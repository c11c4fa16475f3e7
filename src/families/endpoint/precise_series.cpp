// The precise path of the Lobatto and Radau rules above the recurrence's
// orders (precise_path.hpp): f = P_{N−1} − x·P_N or P_{N−1} + P_N from
// P_N and P_{N−1} by the series of numeric/big_legendre_series.hpp, in a
// number of operations that does not grow with N.
//
// Both series give P_N and P_{N−1} at one point times one positive factor: the
// hypergeometric values are P itself, and Stieltjes' scaled values
//   S_m = K_m·√2·(2 sin ψ)^½·P_m(cos ψ),  K_m = (√π/2)·Γ(m + 3/2)/Γ(m + 1),
// have K_N/K_{N−1} = (2N + 1)/(2N), so that S_N and S_{N−1}·(2N + 1)/(2N)
// share the factor C = K_N·√2·(2 sin ψ)^½ and f's sign is that of their
// combination. The order N − 1's phase is the order N's times e^(−iψ).
//
// The series serve 0 < ψ ≤ π/2 (the half angles' Taylor series, and the
// hypergeometric series next to ψ = 0 only); a point θ > π/2 is taken as
// ψ = π − θ with P_m(−x) = (−1)^m·P_m(x).
//
// θ, π − θ, x: f's sign at the midpoint, against the sign it has just above
// its zero i in θ, (−1)^i (f > 0 between x = 1 and the first interior zero:
// f(1) = 2 for Radau, and f = (1 − x²)P_N'/N with P_N' > 0 there for Lobatto),
// decides which side the zero lies on. w: Newton's method in ψ from θ0, the
// zero enclosed by two signs, the weight at the enclosure (below).
#include <cmath>

#include "families/endpoint/precise_path.hpp"
#include "numeric/big_legendre.hpp"
#include "numeric/big_legendre_series.hpp"

namespace kelvor::endpoint_detail {
namespace {

using faithful_detail::big_from_double;
using faithful_detail::big_unit;
using faithful_detail::BigFloat;
using faithful_detail::Evaluation;
using faithful_detail::HalfAngle;
using faithful_detail::Phase;
using faithful_detail::Word;

// A point θ of (0, π) as ψ = θ or, reflected, ψ = π − θ, 0 < ψ ≤ 2.
template <int L>
struct Point {
    HalfAngle<L> half;  // cos(ψ/2), sin(ψ/2)
    bool reflected;
};

template <int L>
Point<L> point_at_angle(const BigFloat<L>& theta, bool reflected) noexcept {
    if (!reflected) return {faithful_detail::from_angle(theta, 0.0), false};
    const BigFloat<L> psi = faithful_detail::pi<L>() - theta;
    const double e = faithful_detail::pi_error<L>() + 4.0 * big_unit<L>();
    return {faithful_detail::from_angle(psi, e), true};
}

// P_N and P_{N−1} at cos θ times one positive factor (1 for the hypergeometric
// series, C above for Stieltjes'), each with a bound on its absolute error.
template <int L>
struct LegendrePair {
    BigFloat<L> p;       // ∝ P_N
    BigFloat<L> p_prev;  // ∝ P_{N−1}
    double p_error = 0.0;
    double prev_error = 0.0;
    bool stieltjes = false;
    bool ok = false;
};

// `phase`, if given, is e^(i(2N + 1)ψ/2) at the point.
template <int L>
LegendrePair<L> legendre_pair(unsigned long big_n, const Point<L>& at,
                              const Phase<L>* phase = nullptr) noexcept {
    LegendrePair<L> r;
    const HalfAngle<L>& h = at.half;
    const double u = big_unit<L>();
    if (faithful_detail::stieltjes_reaches(big_n, h)) {
        const Phase<L> own = phase != nullptr ? *phase : faithful_detail::phase_by_power(big_n, h);
        // The values only: f's slope comes from the pair itself.
        const Evaluation<L> above = faithful_detail::stieltjes(big_n, h, own, false);
        const Evaluation<L> below = faithful_detail::stieltjes(
            big_n - 1, h, faithful_detail::phase_of_order_below(own, h), false);
        if (!above.ok || !below.ok) return r;
        const Word two_n = 2 * static_cast<Word>(big_n);
        r.p = above.value;
        r.p_error = above.error;
        r.p_prev = divided(times(below.value, two_n + 1), two_n);
        const double factor = (static_cast<double>(two_n) + 1.0) / static_cast<double>(two_n);
        r.prev_error = 1.01 * factor * below.error + 2.0 * u * std::fabs(to_double(r.p_prev));
        r.stieltjes = true;
    } else {
        const Evaluation<L> above = faithful_detail::hypergeometric(big_n, h);
        const Evaluation<L> below = faithful_detail::hypergeometric(big_n - 1, h);
        if (!above.ok || !below.ok) return r;
        r.p = above.value;
        r.p_error = above.error;
        r.p_prev = below.value;
        r.prev_error = below.error;
    }
    if (at.reflected) {  // P_m(−x) = (−1)^m·P_m(x)
        if (big_n % 2 == 1) {
            r.p = negated(r.p);
        } else {
            r.p_prev = negated(r.p_prev);
        }
    }
    r.ok = true;
    return r;
}

// f (times the pair's factor) with a bound on its error, x = cos θ known
// within x_error: the pair's errors, x's through P_N, and four units of the
// terms for the product and the sum.
template <int L>
struct FValue {
    BigFloat<L> f;
    double error;
};

template <int L>
FValue<L> f_of(bool lobatto, const LegendrePair<L>& q, const BigFloat<L>& x,
               double x_error) noexcept {
    const double u = big_unit<L>();
    const double p = std::fabs(to_double(q.p));
    const double p_prev = std::fabs(to_double(q.p_prev));
    if (lobatto) {
        const double xd = std::fabs(to_double(x));
        return {q.p_prev - x * q.p,
                1.01 * (q.prev_error + xd * q.p_error + x_error * p + 4.0 * u * (p_prev + xd * p))};
    }
    return {q.p_prev + q.p, 1.01 * (q.prev_error + q.p_error + 4.0 * u * (p_prev + p))};
}

// cos θ from the half angles of ψ: c² − s², negated if reflected, within
// 2ε + 2u (c² + s² = 1).
template <int L>
BigFloat<L> cosine_of(const Point<L>& at, double& error) noexcept {
    const BigFloat<L> x = at.half.c * at.half.c - at.half.s * at.half.s;
    error = 2.0 * at.half.error + 2.0 * big_unit<L>();
    return at.reflected ? negated(x) : x;
}

template <int L>
int decided_sign(const FValue<L>& v) noexcept {
    if (v.f.sign == 0) return 0;
    return std::fabs(to_double(v.f)) > v.error * (1.0 + 0x1p-40) ? v.f.sign : 0;
}

// f's sign at θ or 0 if undecided.
template <int L>
int f_sign_at_angle(bool lobatto, unsigned long big_n, const BigFloat<L>& theta,
                    bool reflected) noexcept {
    const Point<L> at = point_at_angle(theta, reflected);
    const LegendrePair<L> q = legendre_pair(big_n, at);
    if (!q.ok) return 0;
    double x_error = 0.0;
    const BigFloat<L> x = cosine_of(at, x_error);
    return decided_sign(f_of(lobatto, q, x, x_error));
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
int theta_side(bool lobatto, unsigned long big_n, unsigned long i, double a, double b) noexcept {
    const BigFloat<L> m = faithful_detail::midpoint_of<L>(a, b);
    return zero_side(f_sign_at_angle(lobatto, big_n, m, a >= kHalfPi), i);
}

// π − θ against m: θ against π − m, which is ψ = m reflected where m < π/2,
// and ψ = π − m (π's error) otherwise.
template <int L>
int theta_mirror_side(bool lobatto, unsigned long big_n, unsigned long i, double a,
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
    return -zero_side(decided_sign(f_of(lobatto, q, x, x_error)), i);
}

// x above the midpoint ⇔ the zero lies below it in θ. The point is exact.
template <int L>
int x_side(bool lobatto, unsigned long big_n, unsigned long i, double a, double b) noexcept {
    const BigFloat<L> m = faithful_detail::midpoint_of<L>(a, b);
    const bool reflected = m.sign < 0;
    const Point<L> at{faithful_detail::from_cosine(reflected ? negated(m) : m), reflected};
    const LegendrePair<L> q = legendre_pair(big_n, at);
    if (!q.ok) return 0;
    return -zero_side(decided_sign(f_of(lobatto, q, m, 0.0)), i);
}

// The weight at θ* = θa + t (θ* within ρ of it) from the values at θa: its
// half angles h, the pair q, f and x; 0 if undecided, and `near` false where
// |t| is too large for the bound on ℓ'' below (the caller moves θa to θ1).
template <int L>
int weight_from(bool lobatto, unsigned long big_n, bool reflected, const HalfAngle<L>& h,
                const LegendrePair<L>& q, const FValue<L>& f, const BigFloat<L>& x_big, double t,
                double rho, double a, double b, bool& near) noexcept {
    near = true;
    const double u = big_unit<L>();
    const double nd = static_cast<double>(big_n);
    const Word m = static_cast<Word>(big_n);
    const BigFloat<L> sin_big = scaled(h.c * h.s, 1);
    const double c = to_double(h.c);
    const double s = to_double(h.s);
    const double sin_theta = to_double(sin_big);
    const double x = to_double(x_big);
    const double half_sine_squared = reflected ? c * c : s * s;  // sin²(θ/2)
    const double one_minus_x = 2.0 * half_sine_squared;
    const double p = to_double(q.p);
    const double p_prev = to_double(q.p_prev);
    const double fd = to_double(f.f);
    const BigFloat<L>& value = lobatto ? q.p : q.p_prev;
    if (value.sign == 0) return 0;
    const double value_error = (lobatto ? q.p_error : q.prev_error) / std::fabs(to_double(value));
    if (!(value_error < 0x1p-40)) return 0;
    const BigFloat<L> inverse = reciprocal(value);
    const BigFloat<L> one_minus_x_big = scaled(reflected ? h.c * h.c : h.s * h.s, 1);
    BigFloat<L> w = lobatto ? scaled(inverse * inverse, 1) : one_minus_x_big * inverse * inverse;
    double error = 2.0 * value_error + 3.0 * 2.0 * h.error + 24.0 * u;
    if (q.stieltjes) {
        double g_error = 0.0;
        const BigFloat<L> e2g = faithful_detail::gamma_factor<L>(big_n, g_error);
        // × π(2N + 1)²·e^(2g)·sin ψ/(4N)
        w = scaled(times(times(faithful_detail::pi<L>() * sin_big * e2g * w, 2 * m + 1), 2 * m + 1),
                   -2);
        w = divided(w, m);
        error += 2.0 * g_error + faithful_detail::pi_error<L>() + 16.0 * u;
    }
    w = lobatto ? divided(divided(w, m), m + 1) : divided(divided(w, m), m);

    // From θa to θ*.
    const double degree = lobatto ? nd : nd - 1.0;
    const double cot_theta = x / sin_theta;
    const double g0 =
        lobatto ? -nd * fd / (sin_theta * p) : -nd * (x * p_prev - p) / (sin_theta * p_prev);
    const double g0_prime = -cot_theta * g0 - degree * (degree + 1.0) - g0 * g0;
    const double cot_half = (1.0 + x) / sin_theta;
    const double ell = lobatto ? -2.0 * g0 : cot_half - 2.0 * g0;
    const double ell_prime = lobatto ? -2.0 * g0_prime : -1.0 / one_minus_x - 2.0 * g0_prime;
    const double reach = std::fabs(t) + rho;
    const double g_max = 2.0 * std::fabs(g0) + 1.0;
    const double g_prime_max =
        std::fabs(cot_theta) * g_max + degree * (degree + 1.0) + g_max * g_max;
    if (!(reach * g_prime_max < 0.5)) {
        near = false;
        return 0;
    }
    // |G''| ≤ |G|/sin²θ + |cot θ|·|G'| + 2|G|·|G'| over the enclosure (sin θ within 1 %).
    double ell_second = 2.04 * (g_max / (sin_theta * sin_theta) +
                                std::fabs(cot_theta) * g_prime_max + 2.0 * g_max * g_prime_max);
    if (!lobatto) ell_second += 0.51 / (half_sine_squared * std::sqrt(half_sine_squared));
    const double exponent = ell * t + 0.5 * ell_prime * t * t;
    if (!(std::fabs(exponent) < 0x1p-10)) return 0;
    // Lobatto's ℓ carries f's error through G.
    const double ell_error = lobatto ? 2.0 * nd * f.error / std::fabs(sin_theta * p) : 0.0;
    const double log_error = std::fabs(ell) * rho + std::fabs(ell_prime) * rho * reach +
                             ell_second * reach * reach * reach / 6.0 + ell_error * reach +
                             0x1p-48 * (std::fabs(ell * t) + std::fabs(ell_prime * t * t));
    w = w * faithful_detail::exponential(big_from_double<L>(exponent));
    error = 1.01 * (error + 8.0 * u + 1.01 * log_error);
    if (!(error < 0x1p-60)) return 0;
    const double distance = to_double(w - faithful_detail::midpoint_of<L>(a, b));
    const double radius = error * to_double(w) * (1.0 + 1e-10);
    if (distance > radius) return 1;
    if (distance < -radius) return -1;
    return 0;
}

// The weight against the midpoint between a and b, from θ0 within a few ulp
// of the zero θ*, with three evaluations of P_N and P_{N−1}: at θ0, and at
// θ1 ± ρ around the second-order Newton estimate θ1 of θ*, whose signs of f
// enclose it. At θ0
//   Lobatto  w = 2/(N(N + 1)·P_N²),       Radau  w = (1 − x)/(N²·P_{N−1}²),
// with P² = S²/C² for Stieltjes' values, C² = π(N + ½)²·e^(2g)·sin ψ/N where
// Γ(N + ½)²/Γ(N)² = N·e^(2g) (gamma_ratio_log_excess); and
//   ln w(θ*) = ln w(θ0) + ℓ·t + ℓ'·t²/2 + R,  t = θ* − θ0,  |R| ≤ M·|t|³/6,
// ℓ = (ln w)' and ℓ' at θ0 from Legendre's equation, with G = P'/P (θ-derivatives,
// P the polynomial in w, of degree m: N for Lobatto, N − 1 for Radau):
//   ℓ = −2G (+ cot(θ/2) for Radau),  G' = −cot θ·G − m(m + 1) − G²,
//   ℓ' = −2G' (− 1/(1 − x) for Radau),  ℓ'' = −2G'' (+ cos(θ/2)/(2 sin³(θ/2))),
// and M bounds |ℓ''| over the enclosure through |G| ≤ 2|G(θ0)| + 1 there
// (valid while the enclosure's width times the bound on |G'| stays below ½).
// Where it is not (|t| ≈ ulp(θ) against G' ≈ N², beyond order 2^26 or so),
// or leaves the weight undecided, the values at θ1 itself (below).
template <int L>
int weight_side(bool lobatto, unsigned long n, double theta0, double a, double b) noexcept {
    const unsigned long big_n = lobatto ? n - 1 : n;
    const double nd = static_cast<double>(big_n);
    const Word m = static_cast<Word>(big_n);
    // ψ = θ or π − θ; θ = π − ψ exactly where reflected (π's error only moves
    // the start).
    const bool reflected = theta0 > kHalfPi;
    const BigFloat<L> start = big_from_double<L>(theta0);
    const BigFloat<L> psi0 = reflected ? faithful_detail::pi<L>() - start : start;
    const HalfAngle<L> h = faithful_detail::from_angle(psi0, 0.0);
    const bool shared = faithful_detail::stieltjes_reaches(big_n, h);
    const Phase<L> ref = shared ? faithful_detail::phase_by_power(big_n, h) : Phase<L>{{}, 1.0};
    const Point<L> at0{h, reflected};
    const LegendrePair<L> q = legendre_pair(big_n, at0, shared ? &ref : nullptr);
    if (!q.ok) return 0;
    double x_error = 0.0;
    const BigFloat<L> x_big = cosine_of(at0, x_error);
    const FValue<L> f = f_of(lobatto, q, x_big, x_error);

    // f' and f'' in θ: Lobatto f' = (N + 1)·sin θ·P_N, f'' = (N + 1)(x·P_N − N·f);
    // Radau f' = −N·cot(θ/2)·(P_{N−1} − P_N), f'' = N(P_{N−1} − P_N)/(1 − x) − N²·f.
    const BigFloat<L> sin_big = scaled(h.c * h.s, 1);
    const BigFloat<L> cot_half_big = reflected ? h.s * reciprocal(h.c) : h.c * reciprocal(h.s);
    const BigFloat<L> f1 =
        lobatto ? times(sin_big * q.p, m + 1) : negated(times(cot_half_big * (q.p_prev - q.p), m));
    if (f1.sign == 0) return 0;
    const double c = to_double(h.c);
    const double s = to_double(h.s);
    const double sin_theta = to_double(sin_big);
    const double x = to_double(x_big);
    const double half_sine_squared = reflected ? c * c : s * s;  // sin²(θ/2)
    const double one_minus_x = 2.0 * half_sine_squared;
    const double p = to_double(q.p);
    const double p_prev = to_double(q.p_prev);
    const double fd = to_double(f.f);
    const double f1d = to_double(f1);
    const double f2d =
        lobatto ? (nd + 1.0) * (x * p - nd * fd) : nd * (p_prev - p) / one_minus_x - nd * nd * fd;
    // t1 = −f/f' − f''·(f/f')²/(2f'), the root of the quadratic Taylor polynomial.
    const BigFloat<L> newton = f.f * reciprocal(f1);
    const double nt = to_double(newton);
    const double correction = -f2d * nt * nt / (2.0 * f1d);
    const BigFloat<L> t1 = big_from_double<L>(correction) - newton;
    const BigFloat<L> psi1 = reflected ? psi0 - t1 : psi0 + t1;
    // ρ: four times the larger of the cubic term (the third derivative over the
    // first below κ_N², κ_N = 4(N + 2)/sin θ) with the correction's rounding,
    // and the noise of f over its slope or 2^-(64L−8) of ψ; the signs prove it.
    const double t1d = to_double(t1);
    const double kappa_n = 4.0 * (nd + 2.0) / sin_theta;
    const double cubic =
        kappa_n * kappa_n * std::fabs(t1d * t1d * t1d) + 0x1p-50 * std::fabs(correction);
    const double floor =
        std::fmax(4.0 * f.error / std::fabs(f1d), std::ldexp(to_double(psi0), -64 * L + 8));
    const double rho = 4.0 * std::fmax(cubic, floor);
    // First the enclosure from the values at θ0 alone, without evaluating f
    // again: at s = t1 ± r,
    //   f(θ0 + s) = res ± (f′ + f″·t1)·r + f″·r²/2 + e,  res = f + f′·t1 + f″·t1²/2,
    // |e| ≤ K·(|t1| + r)³/6, K bounding |f‴| on the ball from
    //   Lobatto f‴ = −(N + 1)((N² + N + 1)·sin θ·P_N + N·cot θ·f),
    //   Radau   f‴ = N²·tan(θ/2)·f/(1 − x) + f′·(1/(1 − x) − N²),
    // each factor within 1 % of its value at θ0 while the ball's radius times
    // 8(N + 2)/sin θ + 2/(1 − x) stays below 2^-8; f's signs at both ends are
    // then ±(f′ + f″·t1)'s wherever that term times r exceeds the rest.
    {
        const double u = big_unit<L>();
        const double fe = f.error;
        const double f1_error = lobatto
                                    ? (nd + 1.0) * sin_theta * q.p_error + 4.0 * u * std::fabs(f1d)
                                    : nd * (1.0 + x) / sin_theta * (q.prev_error + q.p_error) +
                                          8.0 * u * std::fabs(f1d);
        const double f2_error =
            lobatto ? (nd + 1.0) * (std::fabs(x) * q.p_error + x_error * std::fabs(p) + nd * fe)
                    : nd * (q.prev_error + q.p_error) / one_minus_x + nd * nd * fe;
        const double f2_size = lobatto ? (nd + 1.0) * (std::fabs(x * p) + nd * std::fabs(fd))
                                       : nd * (std::fabs(p_prev) + std::fabs(p)) / one_minus_x +
                                             nd * nd * std::fabs(fd);
        const double f2_bound = std::fabs(f2d) + f2_error + 0x1p-48 * f2_size;
        const BigFloat<L> linear = f.f + f1 * t1;
        const double quadratic = 0.5 * f2d * t1d * t1d;
        const double res = std::fabs(to_double(linear) + quadratic);
        const double res_error = 1.01 * (fe + f1_error * std::fabs(t1d) +
                                         0.5 * (f2_error + 0x1p-48 * f2_size) * t1d * t1d +
                                         4.0 * u * (std::fabs(fd) + std::fabs(f1d * t1d)));
        const double slope_at = std::fabs(f1d + f2d * t1d) - f1_error - f2_bound * std::fabs(t1d) -
                                0x1p-48 * std::fabs(f1d);
        const double tan_half = one_minus_x / sin_theta;
        const double cot_theta = x / sin_theta;
        const auto third = [&](double radius) {
            const double f_max = std::fabs(fd) + fe + 1.01 * radius * std::fabs(f1d);
            const double k = lobatto
                                 ? (nd + 1.0) * ((nd * nd + nd + 1.0) * sin_theta * std::fabs(p) +
                                                 nd * std::fabs(cot_theta) * f_max)
                                 : nd * nd * tan_half * f_max / one_minus_x +
                                       1.01 * std::fabs(f1d) * (1.0 / one_minus_x + nd * nd);
            return 1.02 * k;
        };
        const double t_size = std::fabs(t1d);
        const double r =
            slope_at > 0.0
                ? 4.0 * (res + res_error + third(2.0 * t_size) * t_size * t_size * t_size) /
                          slope_at +
                      floor
                : 0.0;
        const double radius = t_size + r;
        const double spread = 8.0 * (nd + 2.0) / sin_theta + 2.0 / one_minus_x;
        if (r > 0.0 && radius * spread < 0x1p-8 &&
            slope_at * r > res + res_error + 0.5 * f2_bound * r * r +
                               third(radius) * radius * radius * radius / 6.0) {
            bool near = true;
            const int side =
                weight_from(lobatto, big_n, reflected, h, q, f, x_big, t1d, r, a, b, near);
            if (side != 0) return side;
        }
    }
    const BigFloat<L> rho_big = big_from_double<L>(rho);
    const auto f_sign_near = [&](const BigFloat<L>& psi) {
        const Point<L> at{faithful_detail::half_angle_moved(h, psi0, psi), reflected};
        LegendrePair<L> near;
        if (shared) {
            const Phase<L> phase = faithful_detail::phase_moved(ref, psi0, psi, big_n);
            near = legendre_pair(big_n, at, &phase);
        } else {
            near = legendre_pair(big_n, at);
        }
        if (!near.ok) return 0;
        double e = 0.0;
        const BigFloat<L> xn = cosine_of(at, e);
        return decided_sign(f_of(lobatto, near, xn, e));
    };
    const int s_below = f_sign_near(psi1 - rho_big);
    if (s_below == 0) return 0;
    if (f_sign_near(psi1 + rho_big) != -s_below) return 0;

    bool near = true;
    const int side = weight_from(lobatto, big_n, reflected, h, q, f, x_big, t1d, rho, a, b, near);
    if (side != 0) return side;
    // Too far for the expansion in t, or ρ too wide for the weight (its cubic
    // term, about N²·ulp(θ)³, beyond order 10^9 or so): the values at θ1 itself,
    // a fourth evaluation, and t = s* within ρ1, s* = −f/f′ − e/f′ with
    // |e| ≤ M₂ρ²/2 by Taylor's theorem, M₂ bounding |f″| on θ1 ± ρ: twice its
    // size at θ1 plus the third derivative's share, that derivative below
    // 4(N + 2)³·(|P_N| + |P_{N−1}|) in the pair's scale.
    const Point<L> at1{faithful_detail::half_angle_moved(h, psi0, psi1), reflected};
    const Phase<L> phase1 =
        shared ? faithful_detail::phase_moved(ref, psi0, psi1, big_n) : Phase<L>{{}, 1.0};
    const LegendrePair<L> q1 = legendre_pair(big_n, at1, shared ? &phase1 : nullptr);
    if (!q1.ok) return 0;
    double x1_error = 0.0;
    const BigFloat<L> x1 = cosine_of(at1, x1_error);
    const FValue<L> f_at1 = f_of(lobatto, q1, x1, x1_error);
    const HalfAngle<L>& h1 = at1.half;
    const BigFloat<L> sin1 = scaled(h1.c * h1.s, 1);
    const BigFloat<L> cot_half1 = reflected ? h1.s * reciprocal(h1.c) : h1.c * reciprocal(h1.s);
    const BigFloat<L> slope1 =
        lobatto ? times(sin1 * q1.p, m + 1) : negated(times(cot_half1 * (q1.p_prev - q1.p), m));
    if (slope1.sign == 0) return 0;
    const double slope1d = std::fabs(to_double(slope1));
    const double p1 = std::fabs(to_double(q1.p));
    const double p1_prev = std::fabs(to_double(q1.p_prev));
    const double fd1 = to_double(f_at1.f);
    const double x1d = to_double(x1);
    const double s1 = to_double(reflected ? h1.c : h1.s);
    const double f2_at1 = lobatto
                              ? (nd + 1.0) * (std::fabs(x1d) * p1 + nd * std::fabs(fd1))
                              : nd * (p1_prev + p1) / (2.0 * s1 * s1) + nd * nd * std::fabs(fd1);
    const double cube = (nd + 2.0) * (nd + 2.0) * (nd + 2.0);
    const double m2 = 2.0 * f2_at1 + 8.0 * cube * rho * (p1 + p1_prev);
    const double t_at1 = -to_double(f_at1.f * reciprocal(slope1));
    const double rho1 = 1.01 * (m2 * rho * rho / (2.0 * slope1d) + f_at1.error / slope1d) +
                        0x1p-50 * std::fabs(t_at1);
    return weight_from(lobatto, big_n, reflected, h1, q1, f_at1, x1, t_at1, rho1, a, b, near);
}

template <int L>
int side_at(bool lobatto, unsigned long n, unsigned long i, unsigned value, double theta0, double a,
            double b) noexcept {
    const unsigned long big_n = lobatto ? n - 1 : n;
    switch (value) {
        case 0: return theta_side<L>(lobatto, big_n, i, a, b);
        case 1: return theta_mirror_side<L>(lobatto, big_n, i, a, b);
        case 2: return x_side<L>(lobatto, big_n, i, a, b);
        default: return weight_side<L>(lobatto, n, theta0, a, b);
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
    const unsigned long big_n = lobatto ? n - 1 : n;
    if (!zero_is_isolated(big_n, value, theta0, b - a)) return 0;
    int s = side_at<2>(lobatto, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<4>(lobatto, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<8>(lobatto, n, i, value, theta0, a, b);
    if (s == 0) s = side_at<16>(lobatto, n, i, value, theta0, a, b);
    return s;
}

}  // namespace kelvor::endpoint_detail
