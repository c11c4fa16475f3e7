// Which side of a rounding midpoint the weight of a Gauss-type node lies on,
// from the series of big_legendre_series.hpp: shared by the precise paths of
// the Gauss–Legendre, Gauss–Lobatto and Gauss–Radau rules above their
// recurrences' reach. One description serves the three: the node is a zero of
//   Gauss–Legendre  f = P_N,                   w = 2(1 − x²)/(N²·P_{N−1}²),
//   Lobatto         f = P_{N−1} − x·P_N,       w = 2/(N(N + 1)·P_N²),
//   Radau           f = P_{N−1} + P_N,         w = (1 − x)/(N²·P_{N−1}²),
// a combination of P_N and P_{N−1}, and the weight a factor (1 − x)^p times
// the inverse square of one of them (N = n − 1 for the n-point Lobatto rule,
// n otherwise).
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
#ifndef KELVOR_NUMERIC_BIG_GAUSS_WEIGHT_HPP
#define KELVOR_NUMERIC_BIG_GAUSS_WEIGHT_HPP

#include <cmath>

#include "numeric/big_float.hpp"
#include "numeric/big_legendre.hpp"
#include "numeric/big_legendre_series.hpp"

namespace kelvor::faithful_detail {
namespace {

// The function whose zeros are the nodes (above).
enum class ZeroOf { legendre, lobatto, radau };

// N of the n-point rule.
inline unsigned long degree_of(ZeroOf kind, unsigned long n) noexcept {
    return kind == ZeroOf::lobatto ? n - 1 : n;
}

// A point θ of (0, π) as ψ = θ or, reflected, ψ = π − θ, 0 < ψ ≤ 2.
template <int L>
struct Point {
    HalfAngle<L> half;  // cos(ψ/2), sin(ψ/2)
    bool reflected;
};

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
    if (stieltjes_reaches(big_n, h)) {
        const Phase<L> own = phase != nullptr ? *phase : phase_by_power(big_n, h);
        // The values only: f's slope comes from the pair itself.
        const Evaluation<L> above = stieltjes(big_n, h, own, false);
        const Evaluation<L> below = stieltjes(big_n - 1, h, phase_of_order_below(own, h), false);
        if (!above.ok || !below.ok) return r;
        const Word two_n = 2 * static_cast<Word>(big_n);
        r.p = above.value;
        r.p_error = above.error;
        r.p_prev = divided(times(below.value, two_n + 1), two_n);
        const double factor = (static_cast<double>(two_n) + 1.0) / static_cast<double>(two_n);
        r.prev_error = 1.01 * factor * below.error + 2.0 * u * std::fabs(to_double(r.p_prev));
        r.stieltjes = true;
    } else {
        const Evaluation<L> above = hypergeometric(big_n, h);
        const Evaluation<L> below = hypergeometric(big_n - 1, h);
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
FValue<L> f_of(ZeroOf kind, const LegendrePair<L>& q, const BigFloat<L>& x,
               double x_error) noexcept {
    const double u = big_unit<L>();
    const double p = std::fabs(to_double(q.p));
    const double p_prev = std::fabs(to_double(q.p_prev));
    switch (kind) {
        case ZeroOf::legendre: return {q.p, q.p_error};
        case ZeroOf::lobatto: {
            const double xd = std::fabs(to_double(x));
            return {q.p_prev - x * q.p, 1.01 * (q.prev_error + xd * q.p_error + x_error * p +
                                                4.0 * u * (p_prev + xd * p))};
        }
        default:
            return {q.p_prev + q.p, 1.01 * (q.prev_error + q.p_error + 4.0 * u * (p_prev + p))};
    }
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

// Everything the weight's decision uses at one point θa: the pair, f, x and
// sin θ, and their doubles for the bounds (built once per point).
template <int L>
struct Site {
    Point<L> at;
    LegendrePair<L> q;
    FValue<L> f;
    BigFloat<L> x_big;
    double x_error;
    BigFloat<L> sin_big;
    double sin_theta;
    double x;
    double half_sine_squared;  // sin²(θ/2)
    double one_minus_x;
    double p;
    double p_prev;
    double fd;
};

template <int L>
Site<L> site_at(ZeroOf kind, unsigned long big_n, const Point<L>& at,
                const Phase<L>* phase) noexcept {
    Site<L> r{};
    r.at = at;
    r.q = legendre_pair(big_n, at, phase);
    if (!r.q.ok) return r;
    r.x_big = cosine_of(at, r.x_error);
    r.f = f_of(kind, r.q, r.x_big, r.x_error);
    const HalfAngle<L>& h = at.half;
    r.sin_big = scaled(h.c * h.s, 1);
    r.sin_theta = to_double(r.sin_big);
    r.x = to_double(r.x_big);
    const double c = to_double(h.c);
    const double s = to_double(h.s);
    r.half_sine_squared = at.reflected ? c * c : s * s;
    r.one_minus_x = 2.0 * r.half_sine_squared;
    r.p = to_double(r.q.p);
    r.p_prev = to_double(r.q.p_prev);
    r.fd = to_double(r.f.f);
    return r;
}

// f' in θ (times the pair's factor):
//   Gauss–Legendre  f' = −N(P_{N−1} − x·P_N)/sin θ,
//   Lobatto         f' = (N + 1)·sin θ·P_N,
//   Radau           f' = −N·cot(θ/2)·(P_{N−1} − P_N).
template <int L>
BigFloat<L> slope_at(ZeroOf kind, unsigned long big_n, const Site<L>& z) noexcept {
    const Word m = static_cast<Word>(big_n);
    const HalfAngle<L>& h = z.at.half;
    switch (kind) {
        case ZeroOf::legendre:
            return negated(times((z.q.p_prev - z.x_big * z.q.p) * reciprocal(z.sin_big), m));
        case ZeroOf::lobatto: return times(z.sin_big * z.q.p, m + 1);
        default: {
            const BigFloat<L> cot_half =
                z.at.reflected ? h.s * reciprocal(h.c) : h.c * reciprocal(h.s);
            return negated(times(cot_half * (z.q.p_prev - z.q.p), m));
        }
    }
}

// The weight at θ* = θa + t (θ* within ρ of it) from the values at θa (z);
// 0 if undecided, and `near` false where |t| is too large for the bound on
// ℓ'' below (the caller moves θa to θ1).
template <int L>
int weight_from(ZeroOf kind, unsigned long big_n, const Site<L>& z, double t, double rho, double a,
                double b, bool& near) noexcept {
    near = true;
    const bool lobatto = kind == ZeroOf::lobatto;
    const double u = big_unit<L>();
    const double nd = static_cast<double>(big_n);
    const Word m = static_cast<Word>(big_n);
    const HalfAngle<L>& h = z.at.half;
    const BigFloat<L>& value = lobatto ? z.q.p : z.q.p_prev;
    if (value.sign == 0) return 0;
    const double value_error =
        (lobatto ? z.q.p_error : z.q.prev_error) / std::fabs(to_double(value));
    if (!(value_error < 0x1p-40)) return 0;
    const BigFloat<L> inverse = reciprocal(value);
    BigFloat<L> w;
    switch (kind) {
        case ZeroOf::legendre: w = scaled(z.sin_big * z.sin_big * inverse * inverse, 1); break;
        case ZeroOf::lobatto: w = scaled(inverse * inverse, 1); break;
        default: w = scaled(z.at.reflected ? h.c * h.c : h.s * h.s, 1) * inverse * inverse; break;
    }
    double error = 2.0 * value_error + 3.0 * 2.0 * h.error + 24.0 * u;
    if (z.q.stieltjes) {
        double g_error = 0.0;
        const BigFloat<L> e2g = gamma_factor<L>(big_n, g_error);
        // × π(2N + 1)²·e^(2g)·sin ψ/(4N)
        w = scaled(times(times(pi<L>() * z.sin_big * e2g * w, 2 * m + 1), 2 * m + 1), -2);
        w = divided(w, m);
        error += 2.0 * g_error + pi_error<L>() + 16.0 * u;
    }
    w = lobatto ? divided(divided(w, m), m + 1) : divided(divided(w, m), m);

    // From θa to θ*: ln w = ln((1 − x)^p-part) − 2 ln|P|, P of degree N (Lobatto)
    // or N − 1, with G = P'/P (θ-derivatives) from the pair.
    const double sin_theta = z.sin_theta;
    const double x = z.x;
    const double degree = lobatto ? nd : nd - 1.0;
    const double cot_theta = x / sin_theta;
    const double g0 = lobatto ? -nd * z.fd / (sin_theta * z.p)
                              : -nd * (x * z.p_prev - z.p) / (sin_theta * z.p_prev);
    const double g0_prime = -cot_theta * g0 - degree * (degree + 1.0) - g0 * g0;
    const double cot_half = (1.0 + x) / sin_theta;
    double ell = -2.0 * g0;
    double ell_prime = -2.0 * g0_prime;
    if (kind == ZeroOf::legendre) {  // + ln sin²θ
        ell += 2.0 * cot_theta;
        ell_prime -= 2.0 / (sin_theta * sin_theta);
    } else if (kind == ZeroOf::radau) {  // + ln(1 − x)
        ell += cot_half;
        ell_prime -= 1.0 / z.one_minus_x;
    }
    const double reach = std::fabs(t) + rho;
    const double g_max = 2.0 * std::fabs(g0) + 1.0;
    const double g_prime_max =
        std::fabs(cot_theta) * g_max + degree * (degree + 1.0) + g_max * g_max;
    if (!(reach * g_prime_max < 0.5)) {
        near = false;
        return 0;
    }
    // |G''| ≤ |G|/sin²θ + |cot θ|·|G'| + 2|G|·|G'| over the enclosure (sin θ within 1 %);
    // (ln sin²θ)''' = 4 cos θ/sin³θ, (ln(1 − x))''' = cos(θ/2)/(2 sin³(θ/2)).
    double ell_second = 2.04 * (g_max / (sin_theta * sin_theta) +
                                std::fabs(cot_theta) * g_prime_max + 2.0 * g_max * g_prime_max);
    if (kind == ZeroOf::legendre) ell_second += 4.2 / (sin_theta * sin_theta * sin_theta);
    if (kind == ZeroOf::radau) {
        ell_second += 0.51 / (z.half_sine_squared * std::sqrt(z.half_sine_squared));
    }
    const double exponent = ell * t + 0.5 * ell_prime * t * t;
    if (!(std::fabs(exponent) < 0x1p-10)) return 0;
    // Lobatto's ℓ carries f's error through G.
    const double ell_error = lobatto ? 2.0 * nd * z.f.error / std::fabs(sin_theta * z.p) : 0.0;
    const double log_error = std::fabs(ell) * rho + std::fabs(ell_prime) * rho * reach +
                             ell_second * reach * reach * reach / 6.0 + ell_error * reach +
                             0x1p-48 * (std::fabs(ell * t) + std::fabs(ell_prime * t * t));
    w = w * exponential(big_from_double<L>(exponent));
    error = 1.01 * (error + 8.0 * u + 1.01 * log_error);
    if (!(error < 0x1p-60)) return 0;
    const double distance = to_double(w - midpoint_of<L>(a, b));
    const double radius = error * to_double(w) * (1.0 + 1e-10);
    if (distance > radius) return 1;
    if (distance < -radius) return -1;
    return 0;
}

// Bounds on f'' at a site from f' (f1d), and their parts:
//   Gauss–Legendre  f'' = −cot θ·f' − N(N + 1)·f  (Legendre's equation),
//   Lobatto         f'' = (N + 1)(x·P_N − N·f),
//   Radau           f'' = N(P_{N−1} − P_N)/(1 − x) − N²·f.
template <int L>
double second_at(ZeroOf kind, double nd, const Site<L>& z, double f1d) noexcept {
    switch (kind) {
        case ZeroOf::legendre: return -z.x / z.sin_theta * f1d - nd * (nd + 1.0) * z.fd;
        case ZeroOf::lobatto: return (nd + 1.0) * (z.x * z.p - nd * z.fd);
        default: return nd * (z.p_prev - z.p) / z.one_minus_x - nd * nd * z.fd;
    }
}

// The weight against the midpoint between a and b of the n-point rule, from θ0
// within a few ulp of the zero θ*, with one evaluation of P_N and P_{N−1} at θ0
// where that decides (nearly always), three or four otherwise: at θ1 ± ρ
// around the second-order Newton estimate θ1 of θ*, whose signs of f enclose
// it, and at θ1. At θ0 the weight is as above, with P² = S²/C² for Stieltjes'
// values, C² = π(N + ½)²·e^(2g)·sin ψ/N where Γ(N + ½)²/Γ(N)² = N·e^(2g)
// (gamma_ratio_log_excess); and
//   ln w(θ*) = ln w(θ0) + ℓ·t + ℓ'·t²/2 + R,  t = θ* − θ0,  |R| ≤ M·|t|³/6,
// ℓ = (ln w)' and ℓ' at θ0 from Legendre's equation, with G = P'/P (θ-derivatives,
// P the polynomial in w, of degree m: N for Lobatto, N − 1 otherwise):
//   ℓ = −2G (+ 2 cot θ for Gauss–Legendre, + cot(θ/2) for Radau),
//   G' = −cot θ·G − m(m + 1) − G²,
//   ℓ' = −2G' (− 2/sin²θ, − 1/(1 − x)),
//   ℓ'' = −2G'' (+ 4 cos θ/sin³θ, + cos(θ/2)/(2 sin³(θ/2))),
// and M bounds |ℓ''| over the enclosure through |G| ≤ 2|G(θ0)| + 1 there
// (valid while the enclosure's width times the bound on |G'| stays below ½).
// Where it is not (|t| ≈ ulp(θ) against G' ≈ N², beyond order 2^26 or so),
// or leaves the weight undecided, the values at θ1 itself (below).
template <int L>
int weight_side(ZeroOf kind, unsigned long n, double theta0, double a, double b) noexcept {
    const unsigned long big_n = degree_of(kind, n);
    const double nd = static_cast<double>(big_n);
    // ψ = θ or π − θ; θ = π − ψ exactly where reflected (π's error only moves
    // the start).
    const bool reflected = theta0 > 1.5707963267948966;  // below π/2
    const BigFloat<L> start = big_from_double<L>(theta0);
    const BigFloat<L> psi0 = reflected ? pi<L>() - start : start;
    const HalfAngle<L> h = from_angle(psi0, 0.0);
    const bool shared = stieltjes_reaches(big_n, h);
    const Phase<L> ref = shared ? phase_by_power(big_n, h) : Phase<L>{{}, 1.0};
    const Site<L> z = site_at(kind, big_n, Point<L>{h, reflected}, shared ? &ref : nullptr);
    if (!z.q.ok) return 0;
    const BigFloat<L> f1 = slope_at(kind, big_n, z);
    if (f1.sign == 0) return 0;
    const double sin_theta = z.sin_theta;
    const double x = z.x;
    const double one_minus_x = z.one_minus_x;
    const double p = z.p;
    const double p_prev = z.p_prev;
    const double fd = z.fd;
    const double f1d = to_double(f1);
    const double f2d = second_at(kind, nd, z, f1d);
    // t1 = −f/f' − f''·(f/f')²/(2f'), the root of the quadratic Taylor polynomial.
    const BigFloat<L> newton = z.f.f * reciprocal(f1);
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
        std::fmax(4.0 * z.f.error / std::fabs(f1d), std::ldexp(to_double(psi0), -64 * L + 8));
    const double rho = 4.0 * std::fmax(cubic, floor);
    // First the enclosure from the values at θ0 alone, without evaluating f
    // again: at s = t1 ± r,
    //   f(θ0 + s) = res ± (f′ + f″·t1)·r + f″·r²/2 + e,  res = f + f′·t1 + f″·t1²/2,
    // |e| ≤ K·(|t1| + r)³/6, K bounding |f‴| on the ball from
    //   Gauss–Legendre f‴ = f′·(1/sin²θ + cot²θ − N(N + 1)) + N(N + 1)·cot θ·f,
    //   Lobatto f‴ = −(N + 1)((N² + N + 1)·sin θ·P_N + N·cot θ·f),
    //   Radau   f‴ = N²·tan(θ/2)·f/(1 − x) + f′·(1/(1 − x) − N²),
    // each factor within 1 % of its value at θ0 while the ball's radius times
    // 8(N + 2)/sin θ + 2/(1 − x) stays below 2^-8; f's signs at both ends are
    // then ±(f′ + f″·t1)'s wherever that term times r exceeds the rest.
    {
        const double u = big_unit<L>();
        const double fe = z.f.error;
        const LegendrePair<L>& q = z.q;
        const double cot_theta = x / sin_theta;
        const double n_n1 = nd * (nd + 1.0);
        double f1_error = 0.0;
        double f2_error = 0.0;
        double f2_size = 0.0;
        switch (kind) {
            case ZeroOf::legendre:
                f1_error = 1.01 * (nd / sin_theta *
                                       (q.prev_error + std::fabs(x) * q.p_error +
                                        z.x_error * std::fabs(p) +
                                        8.0 * u * (std::fabs(p_prev) + std::fabs(x * p))) +
                                   2.0 * z.at.half.error * std::fabs(f1d));
                f2_error = std::fabs(cot_theta) * f1_error + n_n1 * fe;
                f2_size = std::fabs(cot_theta * f1d) + n_n1 * std::fabs(fd);
                break;
            case ZeroOf::lobatto:
                f1_error = (nd + 1.0) * sin_theta * q.p_error + 4.0 * u * std::fabs(f1d);
                f2_error =
                    (nd + 1.0) * (std::fabs(x) * q.p_error + z.x_error * std::fabs(p) + nd * fe);
                f2_size = (nd + 1.0) * (std::fabs(x * p) + nd * std::fabs(fd));
                break;
            default:
                f1_error = nd * (1.0 + x) / sin_theta * (q.prev_error + q.p_error) +
                           8.0 * u * std::fabs(f1d);
                f2_error = nd * (q.prev_error + q.p_error) / one_minus_x + nd * nd * fe;
                f2_size =
                    nd * (std::fabs(p_prev) + std::fabs(p)) / one_minus_x + nd * nd * std::fabs(fd);
                break;
        }
        const double f2_bound = std::fabs(f2d) + f2_error + 0x1p-48 * f2_size;
        const BigFloat<L> linear = z.f.f + f1 * t1;
        const double quadratic = 0.5 * f2d * t1d * t1d;
        const double res = std::fabs(to_double(linear) + quadratic);
        const double res_error = 1.01 * (fe + f1_error * std::fabs(t1d) +
                                         0.5 * (f2_error + 0x1p-48 * f2_size) * t1d * t1d +
                                         4.0 * u * (std::fabs(fd) + std::fabs(f1d * t1d)));
        const double slope_near = std::fabs(f1d + f2d * t1d) - f1_error -
                                  f2_bound * std::fabs(t1d) - 0x1p-48 * std::fabs(f1d);
        const double tan_half = one_minus_x / sin_theta;
        const auto third = [&](double radius) {
            const double f_max = std::fabs(fd) + fe + 1.01 * radius * std::fabs(f1d);
            double k = 0.0;
            switch (kind) {
                case ZeroOf::legendre:
                    k = 1.01 * std::fabs(f1d) * (2.0 / (sin_theta * sin_theta) + n_n1) +
                        n_n1 * std::fabs(cot_theta) * f_max;
                    break;
                case ZeroOf::lobatto:
                    k = (nd + 1.0) * ((nd * nd + nd + 1.0) * sin_theta * std::fabs(p) +
                                      nd * std::fabs(cot_theta) * f_max);
                    break;
                default:
                    k = nd * nd * tan_half * f_max / one_minus_x +
                        1.01 * std::fabs(f1d) * (1.0 / one_minus_x + nd * nd);
                    break;
            }
            return 1.02 * k;
        };
        const double t_size = std::fabs(t1d);
        const double r =
            slope_near > 0.0
                ? 4.0 * (res + res_error + third(2.0 * t_size) * t_size * t_size * t_size) /
                          slope_near +
                      floor
                : 0.0;
        const double radius = t_size + r;
        const double spread = 8.0 * (nd + 2.0) / sin_theta + 2.0 / one_minus_x;
        if (r > 0.0 && radius * spread < 0x1p-8 &&
            slope_near * r > res + res_error + 0.5 * f2_bound * r * r +
                                 third(radius) * radius * radius * radius / 6.0) {
            bool near = true;
            const int side = weight_from(kind, big_n, z, t1d, r, a, b, near);
            if (side != 0) return side;
        }
    }
    const BigFloat<L> rho_big = big_from_double<L>(rho);
    const auto site_near = [&](const BigFloat<L>& psi) {
        const Point<L> at{half_angle_moved(h, psi0, psi), reflected};
        if (!shared) return site_at<L>(kind, big_n, at, nullptr);
        const Phase<L> phase = phase_moved(ref, psi0, psi, big_n);
        return site_at(kind, big_n, at, &phase);
    };
    const auto f_sign_near = [&](const BigFloat<L>& psi) {
        const Site<L> s = site_near(psi);
        return s.q.ok ? decided_sign(s.f) : 0;
    };
    const int s_below = f_sign_near(psi1 - rho_big);
    if (s_below == 0) return 0;
    if (f_sign_near(psi1 + rho_big) != -s_below) return 0;

    bool near = true;
    const int side = weight_from(kind, big_n, z, t1d, rho, a, b, near);
    if (side != 0) return side;
    // Too far for the expansion in t, or ρ too wide for the weight (its cubic
    // term, about N²·ulp(θ)³, beyond order 10^9 or so): the values at θ1 itself,
    // a fourth evaluation, and t = s* within ρ1, s* = −f/f′ − e/f′ with
    // |e| ≤ M₂ρ²/2 by Taylor's theorem, M₂ bounding |f″| on θ1 ± ρ: twice its
    // size at θ1 plus the third derivative's share, that derivative below
    // 4(N + 2)³·(|P_N| + |P_{N−1}|) in the pair's scale (over sin θ for
    // Gauss–Legendre).
    const Site<L> z1 = site_near(psi1);
    if (!z1.q.ok) return 0;
    const BigFloat<L> slope1 = slope_at(kind, big_n, z1);
    if (slope1.sign == 0) return 0;
    const double slope1d = std::fabs(to_double(slope1));
    const double p1 = std::fabs(z1.p);
    const double p1_prev = std::fabs(z1.p_prev);
    const double fd1 = std::fabs(z1.fd);
    double f2_at1 = 0.0;
    double third_scale = p1 + p1_prev;
    switch (kind) {
        case ZeroOf::legendre:
            f2_at1 = std::fabs(z1.x) / z1.sin_theta * slope1d + nd * (nd + 1.0) * fd1;
            third_scale /= z1.sin_theta;
            break;
        case ZeroOf::lobatto: f2_at1 = (nd + 1.0) * (std::fabs(z1.x) * p1 + nd * fd1); break;
        default: f2_at1 = nd * (p1_prev + p1) / z1.one_minus_x + nd * nd * fd1; break;
    }
    const double cube = (nd + 2.0) * (nd + 2.0) * (nd + 2.0);
    const double m2 = 2.0 * f2_at1 + 8.0 * cube * rho * third_scale;
    const double t_at1 = -to_double(z1.f.f * reciprocal(slope1));
    const double rho1 = 1.01 * (m2 * rho * rho / (2.0 * slope1d) + z1.f.error / slope1d) +
                        0x1p-50 * std::fabs(t_at1);
    return weight_from(kind, big_n, z1, t_at1, rho1, a, b, near);
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_NUMERIC_BIG_GAUSS_WEIGHT_HPP
