// P_n(cos φ) in BigFloat arithmetic (big_float.hpp) by series whose cost does
// not grow with n, each with a bound on its truncation and on its roundings,
// and the constants and elementary functions they need: shared by the precise
// paths of the Gauss–Legendre rule above the recurrence's reach and of the
// Gauss–Lobatto and Gauss–Radau rules.
//   - Away from the ends, Stieltjes' expansion
//       P_n(cos φ) = (2/√π)·Γ(n + 1)/Γ(n + 3/2)
//                    · Σ_{m<M} c_m·cos((n + m + ½)φ − (m + ½)π/2)/(2 sin φ)^(m+½) + R_M,
//       c_m = ((½)_m)²/(m!·(n + 3/2)_m),
//     whose remainder is below twice its first omitted term with the cosine
//     replaced by 1, for every 0 < φ < π; its terms fall like m!/(2n sin φ)^m,
//     so it reaches 2^-b once 2n·sin φ·log2(e) exceeds b;
//   - next to φ = 0, the terminating hypergeometric series
//       P_n(cos φ) = Σ_j (−n)_j (n + 1)_j/(j!)² · sin²(φ/2)^j,
//     exact, with about nφ terms and the cancellation of e^(nφ).
// The angle's half sine and cosine come from Taylor series (an angle) or square
// roots of (1 ∓ x)/2 (a cosine), with their error, and the powers e^(i(n+½)φ)
// from repeated squaring. Error bounds are first order in the unit
// u = 2^(2 − 64L) of big_float.hpp and in the point's own error, each enlarged
// by 1 % for the neglected products; they are accumulated in double, whose own
// roundings that margin covers.
#ifndef KELVOR_NUMERIC_BIG_LEGENDRE_SERIES_HPP
#define KELVOR_NUMERIC_BIG_LEGENDRE_SERIES_HPP

#include <cmath>

#include "numeric/big_float.hpp"

namespace kelvor::faithful_detail {
namespace {

struct StirlingCoefficient {
    int sign;
    Word numerator;
    Word denominator;
};
#include "numeric/stirling_coefficients.inc"

constexpr double kLog2E = 1.4426950408889634;

template <int L>
BigFloat<L> one() noexcept {
    return big_from_integer<L>(1);
}

// 2^-(64L + 8) relative to a value of exponent e: where a series may stop.
template <int L>
bool negligible(const BigFloat<L>& term, long e) noexcept {
    return term.sign == 0 || term.exponent < e - 64L * L - 8;
}

// --- constants and elementary functions -----------------------------------------------

// π by Machin's formula 16·atan(1/5) − 4·atan(1/239), within 64L·u.
template <int L>
BigFloat<L> atan_of_inverse(Word q) noexcept {
    BigFloat<L> power = divided(one<L>(), q);  // q^-(2i+1)
    BigFloat<L> sum = power;
    for (Word i = 1; !negligible(power, 0); ++i) {
        power = divided(power, q * q);
        const BigFloat<L> term = divided(power, 2 * i + 1);
        sum = i % 2 == 1 ? sum - term : sum + term;
    }
    return sum;
}

template <int L>
BigFloat<L> machin_pi() noexcept {
    return scaled(atan_of_inverse<L>(5), 4) - scaled(atan_of_inverse<L>(239), 2);
}

// Computed once per precision (a constant; its initialisation is thread-safe).
template <int L>
const BigFloat<L>& pi() noexcept {
    static const BigFloat<L> value = machin_pi<L>();
    return value;
}

template <int L>
double pi_error() noexcept {
    return 64.0 * L * big_unit<L>();
}

// sin t and cos t for 0 < t ≤ 1 by their Taylor series: each term within 3i
// units of itself, the terms falling at least sixfold, the truncation below
// 2^-(64L+8) of the sum: both within 16u relative (sin t ≥ 0.84 t, cos t ≥ 0.54).
template <int L>
struct SinCos {
    BigFloat<L> sin;
    BigFloat<L> cos;
};

template <int L>
SinCos<L> sin_cos(const BigFloat<L>& t) noexcept {
    const BigFloat<L> t2 = t * t;
    BigFloat<L> sin_term = t;
    BigFloat<L> cos_term = one<L>();
    SinCos<L> r{t, cos_term};
    for (Word i = 1; !negligible(cos_term, t.exponent); ++i) {
        cos_term = divided(cos_term * t2, (2 * i - 1) * (2 * i));
        sin_term = divided(sin_term * t2, (2 * i) * (2 * i + 1));
        r.cos = i % 2 == 1 ? r.cos - cos_term : r.cos + cos_term;
        r.sin = i % 2 == 1 ? r.sin - sin_term : r.sin + sin_term;
    }
    return r;
}

// √a for a > 0 by Newton's iteration on 1/√a, with its relative error from the
// residual 1 − a·y²: √a = a·y/√(1 − r), so a·y is within |r|/2 (1 + |r|) of it,
// plus the roundings of a·y and of the residual (within 8u).
template <int L>
BigFloat<L> square_root(const BigFloat<L>& a, double& error) noexcept {
    const long e = a.exponent;
    const long half = e >= -1 ? (e + 1) / 2 : -((-e) / 2);  // ⌊(e + 1)/2⌋
    const BigFloat<L> unit = scaled(a, -2 * half);          // in [¼, 1)
    BigFloat<L> y = big_from_double<L>(1.0 / std::sqrt(to_double(unit)));
    for (int bits = 50; bits < 64 * L + 64; bits *= 2) {
        y = y + scaled(y * (one<L>() - unit * y * y), -1);
    }
    const double r = std::fabs(to_double(one<L>() - unit * y * y));
    error = 0.51 * r + 8.0 * big_unit<L>();
    return scaled(unit * y, half);
}

// --- the point ------------------------------------------------------------------------

// cos(φ/2) and sin(φ/2), 0 < φ ≤ 2, each within `error` of itself.
template <int L>
struct HalfAngle {
    BigFloat<L> c;
    BigFloat<L> s;
    double error;
};

// From φ within e of an exact angle: δ sin(φ/2)/sin(φ/2) ≤ δφ/φ, and the same
// bounds the cosine's (φ/2 ≤ 1).
template <int L>
HalfAngle<L> from_angle(const BigFloat<L>& phi, double e) noexcept {
    const SinCos<L> sc = sin_cos(scaled(phi, -1));
    return {sc.cos, sc.sin, 16.0 * big_unit<L>() + e / to_double(phi)};
}

// The half angles at φ from those at a nearby φ_ref, rotated by d = (φ − φ_ref)/2:
//   c' = c·cos d − s·sin d,  s' = s·cos d + c·sin d.
// cos d and sin d are within 16u (sin_cos), each product and each sum within u;
// with k = |d|/min(c, s) every part is below (1 + k)/(1 − k) ≤ 1 + 3k times the
// result, which bounds the reference's error ε and those roundings as relative
// errors. Far points (k ≥ 2^-10) take from_angle. A handful of products
// instead of the sine and cosine series of φ/2.
template <int L>
HalfAngle<L> half_angle_moved(const HalfAngle<L>& ref, const BigFloat<L>& phi_ref,
                              const BigFloat<L>& phi) noexcept {
    const BigFloat<L> d = scaled(phi - phi_ref, -1);
    if (d.sign == 0) return ref;
    const double k = std::fabs(to_double(d)) / std::fmin(to_double(ref.c), to_double(ref.s));
    if (!(k < 0x1p-10)) return from_angle(phi, 0.0);
    const SinCos<L> sc = sin_cos(d.sign > 0 ? d : negated(d));
    const BigFloat<L> sin_d = d.sign > 0 ? sc.sin : negated(sc.sin);
    return {ref.c * sc.cos - ref.s * sin_d, ref.s * sc.cos + ref.c * sin_d,
            1.01 * (ref.error + 19.0 * big_unit<L>()) * (1.0 + 3.0 * k)};
}

// From x = cos φ exactly, 0 ≤ x < 1: (1 ± x)/2 are exact at these precisions.
template <int L>
HalfAngle<L> from_cosine(const BigFloat<L>& x) noexcept {
    double c_error = 0.0;
    double s_error = 0.0;
    const BigFloat<L> c = square_root(scaled(one<L>() + x, -1), c_error);
    const BigFloat<L> s = square_root(scaled(one<L>() - x, -1), s_error);
    return {c, s, std::fmax(c_error, s_error)};
}

inline double sin_of(double c, double s) noexcept { return 2.0 * c * s; }

// --- P_n(cos φ) ---------------------------------------------------------------------

// A value of P_order(cos φ) times a positive factor (exactly P for the
// hypergeometric series; (√π/2)·Γ(order + 3/2)/Γ(order + 1)·√2·(2 sin φ)^½
// times P for Stieltjes'), with a bound on its error, and its derivative in φ
// (for Newton's method: no bound).
template <int L>
struct Evaluation {
    BigFloat<L> value;
    BigFloat<L> slope;
    double error = 1.0;
    bool ok = false;
    bool stieltjes = false;
};

template <int L>
struct Complex {
    BigFloat<L> re;
    BigFloat<L> im;
};

// Within 6u of |a|·|b|: each part two products and a sum, each within u.
template <int L>
Complex<L> operator*(const Complex<L>& a, const Complex<L>& b) noexcept {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// z^e by repeated squaring from the top bit: a relative error δ of z and the
// 6u of each product reach z^e as at most e·(δ + 24u).
template <int L>
Complex<L> power(const Complex<L>& z, Word e) noexcept {
    Complex<L> r = z;
    for (int bit = 62 - __builtin_clzll(e); bit >= 0; --bit) {
        r = r * r;
        if ((e >> bit) & 1) r = r * z;
    }
    return r;
}

// e^(i(2·order + 1)φ/2), within `error` of itself, relative.
template <int L>
struct Phase {
    Complex<L> e;
    double error;
};

// By repeated squaring of z = e^(iφ/2) (within ε_z = 2ε + 2u).
template <int L>
Phase<L> phase_by_power(unsigned long order, const HalfAngle<L>& p) noexcept {
    const Word exponent = 2 * static_cast<Word>(order) + 1;
    const double eps_z = 2.0 * p.error + 2.0 * big_unit<L>();
    return {power(Complex<L>{p.c, p.s}, exponent),
            static_cast<double>(exponent) * (eps_z + 24.0 * big_unit<L>())};
}

// From the phase at a nearby φ_ref, times e^(iα), α = (2·order + 1)(φ − φ_ref)/2
// (|α| < ½): the difference within u·φ, so α within (2·order + 1)·u·φ absolute;
// e^(iα) by the Taylor series within 24u; the product 6u. A few dozen
// operations instead of 2·log2(n) complex products, for the weight's
// evaluations at points a few ulp apart.
template <int L>
Phase<L> phase_moved(const Phase<L>& ref, const BigFloat<L>& phi_ref, const BigFloat<L>& phi,
                     unsigned long order) noexcept {
    const double u = big_unit<L>();
    const Word exponent = 2 * static_cast<Word>(order) + 1;
    const BigFloat<L> alpha = scaled(times(phi - phi_ref, exponent), -1);
    if (alpha.sign == 0) return ref;
    if (alpha.exponent > -1) return {ref.e, 1.0};  // too far: no bound claimed
    const SinCos<L> sc = sin_cos(alpha.sign > 0 ? alpha : negated(alpha));
    const Complex<L> rotation{sc.cos, alpha.sign > 0 ? sc.sin : negated(sc.sin)};
    const double moved = static_cast<double>(exponent) * u * std::fabs(to_double(phi));
    return {ref.e * rotation, ref.error + moved + 32.0 * u};
}

// The phase of order − 1 from that of order: times conj(z)² = e^(−iφ), within
// 2(ε_z) + 6u.
template <int L>
Phase<L> phase_of_order_below(const Phase<L>& above, const HalfAngle<L>& p) noexcept {
    const Complex<L> back{p.c * p.c - p.s * p.s, negated(scaled(p.c * p.s, 1))};
    const double eps_z = 2.0 * p.error + 2.0 * big_unit<L>();
    return {above.e * back, above.error + 2.0 * eps_z + 12.0 * big_unit<L>()};
}

// Stieltjes' series, scaled by √2·(2 sin φ)^½ and the Gamma ratio: with
// E_m = e^(i(order + m + ½)φ)·(1 − i)·(−i)^m, √2·cos((order + m + ½)φ − (m + ½)π/2)
// is Re E_m, and the term is a_m·Re E_m with a_m = c_m/(2 sin φ)^m.
// The errors, relative: z = e^(iφ/2) within ε_z = 2ε + 2u, E_0 within the
// phase's error (phase_by_power: (2·order + 1)(ε_z + 24u)) + 4u, each further factor e^(iφ) adds
// 2ε_z + 12u and each factor of a_m (the quotient r = 1/(2 sin φ), within 2ε + 8u, and three
// integer operations) ε_r + 4u; each term and sum adds u of the terms' total.
// The remainder is below 2√2·a_M.
// The slope only where asked for (Newton's method): the sign tests skip it.
template <int L>
Evaluation<L> stieltjes(unsigned long order, const HalfAngle<L>& p, const Phase<L>& phase,
                        bool with_slope = true) noexcept {
    Evaluation<L> out;
    out.stieltjes = true;
    const double u = big_unit<L>();
    const Word exponent = 2 * static_cast<Word>(order) + 1;
    const double eps_z = 2.0 * p.error + 2.0 * u;
    const double eps_e0 = phase.error + 4.0 * u;
    if (!(eps_e0 < 0x1p-20)) return out;
    const double eps_step = 2.0 * eps_z + 12.0 * u + (2.0 * p.error + 8.0 * u) + 4.0 * u;
    const Complex<L> z{p.c, p.s};
    Complex<L> e{phase.e.re + phase.e.im, phase.e.im - phase.e.re};  // ·(1 − i)
    const Complex<L> rotation = z * z;
    const BigFloat<L> r = reciprocal(scaled(p.c * p.s, 2));
    const double c = to_double(p.c);
    const double s = to_double(p.s);
    const BigFloat<L> minus_cot =
        with_slope ? negated(scaled((p.c * p.c - p.s * p.s) * r, 1)) : BigFloat<L>{};  // −cot φ
    BigFloat<L> a = one<L>();
    double total = 0.0;     // Σ a_m
    double weighted = 0.0;  // Σ m·a_m
    Word m = 0;
    for (;; ++m) {
        BigFloat<L> re = e.re;
        BigFloat<L> im = e.im;
        switch (m % 4) {
            case 1: re = e.im, im = negated(e.re); break;
            case 2: re = negated(e.re), im = negated(e.im); break;
            case 3: re = negated(e.im), im = e.re; break;
            default: break;
        }
        out.value = out.value + a * re;
        if (with_slope) {
            // d/dφ (a_m·Re E_m) = a_m·(−m·cot φ·Re E_m − (order + m + ½)·Im E_m).
            BigFloat<L> d = negated(scaled(times(im, exponent + 2 * m), -1));
            if (m > 0) d = d + minus_cot * times(re, m);
            out.slope = out.slope + a * d;
        }
        const double ad = to_double(a);
        total += ad;
        weighted += static_cast<double>(m) * ad;
        const double ratio =
            static_cast<double>((2 * m + 1) * (2 * m + 1)) /
            (2.0 * static_cast<double>(m + 1) *
             (2.0 * static_cast<double>(order) + 2.0 * static_cast<double>(m) + 3.0)) /
            sin_of(2.0 * c, s);
        a = divided(divided(times(a * r, (2 * m + 1) * (2 * m + 1)), 2 * (m + 1)),
                    2 * static_cast<Word>(order) + 2 * m + 3);
        e = e * rotation;
        if (negligible(a, 0)) break;
        if (ratio > 0.9 || m > 4000) return out;  // the smallest term is too large
    }
    const double terms = static_cast<double>(m + 1);
    const double rounding =
        std::sqrt(2.0) * (total * (eps_e0 + (terms + 2.0) * u) + weighted * eps_step);
    out.error = 1.01 * (rounding + 2.0 * std::sqrt(2.0) * to_double(a));
    out.ok = true;
    return out;
}

// The hypergeometric series in t = sin²(φ/2): T_{j+1} = −T_j·(order − j)(order + 1 + j)
// ·t/(j + 1)², each within j(ε_t + 5u) of itself (ε_t = 2ε + u), each sum within
// u of the terms' total. Once the ratio of successive terms is below ½ (it falls
// with j), the rest is below twice the next term.
template <int L>
Evaluation<L> hypergeometric(unsigned long order, const HalfAngle<L>& p) noexcept {
    Evaluation<L> out;
    const double u = big_unit<L>();
    const BigFloat<L> t = p.s * p.s;
    const double td = to_double(t);
    BigFloat<L> term = one<L>();
    BigFloat<L> moment;  // Σ j·T_j, for the slope
    out.value = term;
    double total = 1.0;
    double weighted = 0.0;
    double tail = 0.0;
    Word j = 0;
    for (;; ++j) {
        if (j == order) break;  // the series ends: P_order is a polynomial
        const Word below = static_cast<Word>(order) - j;
        const Word above = static_cast<Word>(order) + 1 + j;
        const BigFloat<L> next =
            negated(divided(divided(times(times(term, below), above), j + 1), j + 1) * t);
        const double ratio = static_cast<double>(below) * static_cast<double>(above) * td /
                             (static_cast<double>(j + 1) * static_cast<double>(j + 1));
        const double next_d = std::fabs(to_double(next));
        if (ratio <= 0.5 && next_d < std::ldexp(total, -64 * L - 8)) {
            tail = 2.0 * next_d;
            break;
        }
        out.value = out.value + next;
        moment = moment + times(next, j + 1);
        total += next_d;
        weighted += static_cast<double>(j + 1) * next_d;
        term = next;
        if (j > 100000) return out;
    }
    const double eps_t = 2.0 * p.error + u;
    out.error =
        1.01 * ((eps_t + 5.0 * u) * weighted + static_cast<double>(j + 2) * u * total + tail);
    // dF/dφ = (dF/dt)(dt/dφ), dt/dφ = sin(φ/2)·cos(φ/2).
    out.slope = moment * p.c * reciprocal(p.s);
    out.ok = true;
    return out;
}

// Whether Stieltjes' series reaches 2^-(64L) at this point.
template <int L>
bool stieltjes_reaches(unsigned long order, const HalfAngle<L>& p) noexcept {
    const double reach = 2.0 * static_cast<double>(order) * sin_of(to_double(p.c), to_double(p.s));
    return reach * kLog2E >= 64.0 * L + 24.0;
}

// The series that reaches 2^-(64L) at this point; Stieltjes' with the given
// phase, if any, or its own. Without the slope Stieltjes' series skips two
// products and two sums per term (the hypergeometric series has it anyway).
template <int L>
Evaluation<L> legendre_at(unsigned long order, const HalfAngle<L>& p,
                          const Phase<L>* phase = nullptr, bool with_slope = true) noexcept {
    if (!stieltjes_reaches(order, p)) return hypergeometric(order, p);
    return phase != nullptr ? stieltjes(order, p, *phase, with_slope)
                            : stieltjes(order, p, phase_by_power(order, p), with_slope);
}

// ln(Γ(n + ½)/Γ(n)) − ½ ln n = n·ln(1 + 1/(2n)) − ½ + Σ_k b_k((n + ½)^(1−2k) − n^(1−2k))
// (Stirling's series at n + ½ and at n), with a bound on its error: the two
// remainders, the alternating tail of the logarithm's series, and the
// roundings (absolute, within 16u: every term is below 1/(8n)).
template <int L>
BigFloat<L> gamma_ratio_log_excess(unsigned long n, double& error) noexcept {
    const Word two_n = 2 * static_cast<Word>(n);
    // n·ln(1 + h) − ½ = Σ_{j≥2} (−1)^(j+1) h^(j−1)/(2j), h = 1/(2n).
    BigFloat<L> power = divided(one<L>(), two_n);  // h^(j−1)
    BigFloat<L> sum;
    Word j = 2;
    for (; !negligible(power, 0); ++j) {
        const BigFloat<L> term = divided(power, 2 * j);
        sum = j % 2 == 1 ? sum + term : sum - term;
        power = divided(power, two_n);
    }
    const BigFloat<L> inverse_above = reciprocal(scaled(big_from_integer<L>(two_n + 1), -1));
    const BigFloat<L> inverse_n = divided(one<L>(), static_cast<Word>(n));
    const BigFloat<L> step_above = inverse_above * inverse_above;
    const BigFloat<L> step_n = inverse_n * inverse_n;
    BigFloat<L> above = inverse_above;
    BigFloat<L> at_n = inverse_n;
    for (int k = 0; k < kStirlingTerms; ++k) {
        const StirlingCoefficient& c = kStirling[k];
        BigFloat<L> term =
            divided(big_from_integer<L>(c.numerator) * (above - at_n), c.denominator);
        sum = c.sign > 0 ? sum + term : sum - term;
        above = above * step_above;
        at_n = at_n * step_n;
    }
    const double nd = static_cast<double>(n);
    error = 2.0 * kStirlingOmitted * std::pow(nd, -35.0) + 16.0 * big_unit<L>();
    return sum;
}

// e^y for |y| < 2^-10 by its Taylor series, within 4u (plus the truncation,
// below 2^-(64L+8)).
template <int L>
BigFloat<L> exponential(const BigFloat<L>& y) noexcept {
    BigFloat<L> term = one<L>();
    BigFloat<L> sum = term;
    for (Word i = 1; !negligible(term, 0); ++i) {
        term = divided(term * y, i);
        sum = sum + term;
    }
    return sum;
}

// e^(2g), Γ(n + ½)²/Γ(n)² = n·e^(2g), and g's error bound
// (gamma_ratio_log_excess): the same for every weight of a rule, so each
// thread keeps the last order's (a pure function of n: fork and threads see
// only values it would compute again).
template <int L>
BigFloat<L> gamma_factor(unsigned long n, double& g_error) noexcept {
    struct Last {
        unsigned long n = 0;
        BigFloat<L> value;
        double error = 0.0;
    };
    thread_local Last last;
    if (last.n != n) {
        const BigFloat<L> g = gamma_ratio_log_excess<L>(n, last.error);
        last.value = exponential(scaled(g, 1));
        last.n = n;
    }
    g_error = last.error;
    return last.value;
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_NUMERIC_BIG_LEGENDRE_SERIES_HPP
