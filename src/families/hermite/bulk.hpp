// Gauss–Hermite nodes and scaled weights at large orders away from the edges,
// in O(1) per node: Newton's method in double-double on the asymptotic
// expansion of the non-oscillating phase of the Hermite function
// (tools/gen_hermite_expansion.py derives it and states why it holds).
//
// With ν = 2n + 1 and x = √ν t, the phase α of e^{−x²/2} H_n(x) obeys
//     α(x) − α(0) = ν F_0(t) + ν t (1 − t²)^{3/2} Σ_{j=1}^{10} E^j q_j(t²),
//     α'(x)       = √ν √(1 − t²) (1 + Σ_{j=1}^{10} E^j p_j(t²)),     E = 1/(ν² (1 − t²)³),
// F_0(t) = ½ (arcsin t + t √(1 − t²)); positive zero number i (from 0) sits where
// α(x) − α(0) = (2i − 1 + n mod 2) π/2, and its scaled weight is exactly
// w e^{x²} = π / α'(x). Near 0 the unknown is φ = arcsin t, near the largest
// zeros ψ = arccos t, whose phase measured from the turning point,
//     ν π/4 − ν F_0 = ν (ψ − sin ψ cos ψ)/2 = (m − ¼) π − (the sum above),
// (m = 1 the largest zero) is summed as a series without cancellation.
//
// Truncation: the terms fall like E^{j} with E^{−1/2} = ν (1 − t²)^{3/2} ≈ 4.7 m.
// For m ≥ kBulkFromEdge the truncation is below 2^−110 of the sum (measured,
// not proven: against the recurrence at 60 digits 4e−43 at m = 101 and 2e−31
// at m = 30; against 16 terms 3e−34 at m = 40 for w e^{x²} and 2e−36 for x,
// at every order from 10^3 to 2^60); the double-double arithmetic of a few
// hundred operations adds a few units of 2^−100. kBulkRelativeError bounds both.
//
// Include after defining KELVOR_FAITHFUL_FMA. Internal linkage.
#ifndef KELVOR_FAMILIES_HERMITE_BULK_HPP
#define KELVOR_FAMILIES_HERMITE_BULK_HPP

#include <cmath>

#include "numeric/double_double.hpp"

namespace kelvor::hermite {
namespace {

using faithful_detail::add;
using faithful_detail::DD;
using faithful_detail::exact_integer_plus;
using faithful_detail::mul;
using faithful_detail::neg;
using faithful_detail::recip;
using faithful_detail::two_prod;

#include "families/hermite/expansion.inc"

// The zeros this many and more below the largest (and above the smallest) are
// served by the expansion.
constexpr unsigned long kBulkFromEdge = 40;
// Relative error of x and of the scaled weight (see the notes above).
constexpr double kBulkRelativeError = 0x1p-96;

inline DD sqrt_dd(DD a) noexcept {
    const double root = std::sqrt(a.hi);
    const DD square = two_prod(root, root);
    const double correction = ((a.hi - square.hi) - square.lo + a.lo) / (2.0 * root);
    return faithful_detail::fast_two_sum(root, correction);
}

// sin r and cos r for |r| ≤ 1.16 (the angles below reach 1.156) by their
// Taylor series to r^29 and r^30: the first terms left out are below 2^−106.
struct SineCosine {
    DD sin, cos;
};

inline SineCosine sin_cos(DD r) noexcept {
    const DD r2 = mul(r, r);
    DD s{0.0, 0.0}, c{0.0, 0.0};
    for (int k = 14; k >= 0; --k) {
        s = add(mul(s, r2),
                k % 2 == 0 ? kInverseFactorial[2 * k + 1] : neg(kInverseFactorial[2 * k + 1]));
        c = add(mul(c, r2), k % 2 == 0 ? kInverseFactorial[2 * k] : neg(kInverseFactorial[2 * k]));
    }
    return {mul(s, r), c};
}

// Angles from the edge at which the closed form of the phase takes over from
// its series.
constexpr double kEdgeSeriesBelow = 0.5;

// (ψ − sin ψ cos ψ)/2 = (2ψ − sin 2ψ)/4 = ¼ Σ_{k≥1} (−1)^{k+1} (2ψ)^{2k+1}/(2k+1)!
// by the series to (2ψ)^29 for ψ < kEdgeSeriesBelow, without the cancellation
// of the closed form (the first term left out is below 2^−110 of the sum); from
// there on by the closed form, which loses at most 3 bits to cancellation
// (ψ/(ψ − sin ψ cos ψ) ≤ 6.3), while the series would lose its tail: at the
// largest angle, ψ = 1.156, the term (2ψ)^31/31! is 2^−76 of the sum.
inline DD phase_from_edge(DD psi, const SineCosine& sc) noexcept {
    if (psi.hi >= kEdgeSeriesBelow) {
        return add(mul(psi, 0.5), neg(mul(mul(sc.sin, sc.cos), 0.5)));
    }
    const DD z = mul(psi, 2.0);
    const DD z2 = mul(z, z);
    DD sum{0.0, 0.0};
    for (int k = 14; k >= 1; --k) {
        sum = add(mul(sum, z2),
                  k % 2 == 1 ? kInverseFactorial[2 * k + 1] : neg(kInverseFactorial[2 * k + 1]));
    }
    return mul(mul(sum, mul(z2, z)), 0.25);
}

// Σ_{j=1}^{kBulkTerms} E^j c_j(w) for the table c (by its starts). Where E is
// small enough, the terms from kFirstDoubleTerm on are summed in plain double:
// they are below 2^−52 of the sum, and expansion.inc states the bound on their
// rounding (below 2^−100 absolute), so only the first few need double-double.
inline DD expansion_sum(const DD* table, const int* start, DD e, DD w) noexcept {
    double tail = 0.0;
    int last_dd = kBulkTerms;
    if (e.hi <= kDoubleTailMaxE) {
        for (int j = kBulkTerms; j >= kFirstDoubleTerm; --j) {
            double poly = 0.0;
            for (int i = start[j] - 1; i >= start[j - 1]; --i) {
                poly = poly * w.hi + table[i].hi;
            }
            tail = (tail + poly) * e.hi;
        }
        last_dd = kFirstDoubleTerm - 1;
    }
    DD total{tail, 0.0};
    for (int j = last_dd; j >= 1; --j) {
        DD poly{0.0, 0.0};
        for (int i = start[j] - 1; i >= start[j - 1]; --i) {
            poly = add(mul(poly, w), table[i]);
        }
        total = mul(add(total, poly), e);
    }
    return total;
}

struct BulkNode {
    DD x;          // the node, x ≥ 0
    DD scaled;     // w e^{x²} = π / α'(x)
    bool settled;  // false: Newton's steps did not settle
};

// The quantities of the expansion at a point: t = sin φ = cos ψ, s = √(1 − t²),
// u = s², E and w = t².
struct PhasePoint {
    DD t, s, u, e, w;
};

inline PhasePoint phase_point(DD t, DD s, DD nu) noexcept {
    const DD u = mul(s, s);
    const DD nu_u3 = mul(nu, mul(u, s));  // ν (1 − t²)^{3/2}
    return {t, s, u, recip(mul(nu_u3, nu_u3)), mul(t, t)};
}

inline DD slope_sum_at(const PhasePoint& p) noexcept {
    return expansion_sum(kPhaseSlope, kPhaseSlopeStart, p.e, p.w);
}

// The phase over ν minus the target at an angle whose sine and cosine are sc.
inline DD phase_residual(DD angle, const SineCosine& sc, const PhasePoint& p, bool from_edge,
                         DD target) noexcept {
    const DD corrections =
        mul(mul(p.t, mul(p.u, p.s)), expansion_sum(kPhase, kPhaseStart, p.e, p.w));
    DD main;
    if (from_edge) {
        main = add(phase_from_edge(angle, sc), neg(corrections));
    } else {
        // (φ + sin φ cos φ)/2: two positive terms
        main = add(add(mul(angle, 0.5), mul(mul(sc.sin, sc.cos), 0.5)), corrections);
    }
    return add(main, neg(target));
}

// The phase residual and its slope at an angle: from 0 (φ) or from the edge (ψ).
struct PhaseValues {
    DD residual;
    DD slope;  // d residual / d angle
    DD t, s;   // t = sin φ = cos ψ, s = √(1 − t²)
    DD slope_sum;
};

inline PhaseValues phase_values(DD angle, bool from_edge, DD target, DD nu) noexcept {
    const SineCosine sc = sin_cos(angle);
    const PhasePoint p =
        from_edge ? phase_point(sc.cos, sc.sin, nu) : phase_point(sc.sin, sc.cos, nu);
    const DD slope_sum = slope_sum_at(p);
    return {phase_residual(angle, sc, p, from_edge, target), mul(p.u, add(slope_sum, 1.0)), p.t,
            p.s, slope_sum};
}

// Σ_{j=1}^{kBulkTerms} E^j c_j(w) in plain double, for a starting point only:
// where E ≤ kDoubleTailMaxE the terms from kFirstDoubleTerm on, below 2^−52 of
// the sum, are left out.
inline double expansion_sum_double(const DD* table, const int* start, double e, double w) noexcept {
    double total = 0.0;
    const int last = e <= kDoubleTailMaxE ? kFirstDoubleTerm - 1 : kBulkTerms;
    for (int j = last; j >= 1; --j) {
        double poly = 0.0;
        for (int i = start[j] - 1; i >= start[j - 1]; --i) {
            poly = poly * w + table[i].hi;
        }
        total = (total + poly) * e;
    }
    return total;
}

// The phase residual over ν and its slope in plain double: the closed forms of
// the leading term near 0, its series near the edge (the closed form cancels).
struct DoublePhase {
    double residual, slope;
};

inline DoublePhase phase_double(double angle, bool from_edge, DD target, double nu) noexcept {
    const double sin_a = std::sin(angle), cos_a = std::cos(angle);
    const double t = from_edge ? cos_a : sin_a;
    const double s = from_edge ? sin_a : cos_a;
    const double u = s * s;
    const double nu_u3 = nu * u * s;
    const double e = 1.0 / (nu_u3 * nu_u3);
    const double w = t * t;
    const double corrections = t * u * s * expansion_sum_double(kPhase, kPhaseStart, e, w);
    const double slope_sum = expansion_sum_double(kPhaseSlope, kPhaseSlopeStart, e, w);
    double main;
    if (from_edge) {
        const double z = 2.0 * angle, z2 = z * z;
        double sum = 0.0;
        for (int k = 14; k >= 1; --k) {
            const double c = kInverseFactorial[2 * k + 1].hi;
            sum = sum * z2 + (k % 2 == 1 ? c : -c);
        }
        main = 0.25 * (sum * z2 * z) - corrections;
    } else {
        main = 0.5 * (angle + sin_a * cos_a) + corrections;
    }
    return {(main - target.hi) - target.lo, u * (1.0 + slope_sum)};
}

// The last Newton step is taken at a double angle only when it changes the
// angle by at most this much relatively: the step's own error, about
// (tan φ or 1/ψ)·δ² from the curvature and 2^−52 δ from the double slope, is
// then below 2^−100 of the angle.
constexpr double kLastStepLimit = 0x1p-51;

// How the last digits are reached: one double-double Newton step where it
// suffices (the fast way, taken by every node measured), or steps until they
// settle (also the fallback of the first).
enum class BulkNewton { one_step, settle };

// Where positive zero m (m = 1 the largest) of H_n lies, to about double
// precision where the expansion converges: the angle from the edge (ψ) or
// from 0 (φ), found by Newton in double on the leading term, then on the
// whole expansion; and the phase target over ν.
struct BulkStart {
    bool from_edge;
    DD target;
    double angle;
};

inline BulkStart bulk_start(unsigned long n, unsigned long m) noexcept {
    const DD nu = exact_integer_plus(2 * n + 1, 0.0);
    const double nu_d = nu.hi;
    // Phase targets over ν: (n − 2m + 1) π/(2ν) from 0, (4m − 1) π/(4ν) from the edge.
    const unsigned long from_zero = n - 2 * m + 1;
    const bool from_edge = 4.0 * static_cast<double>(from_zero) > nu_d;
    const DD inverse_nu = recip(nu);
    DD target;
    double angle_d;
    if (from_edge) {
        target = mul(mul(mul(kPi, 0.25), inverse_nu), exact_integer_plus(4 * m - 1, 0.0));
        angle_d = std::cbrt(1.5 * target.hi);  // (ψ − sin ψ cos ψ)/2 ≈ ψ³/3
    } else {
        target = mul(mul(kHalfPi, inverse_nu), exact_integer_plus(from_zero, 0.0));
        angle_d = target.hi;  // (φ + sin φ cos φ)/2 ≈ φ
    }
    // Newton in double on the leading term, then on the whole expansion.
    for (int step = 0; step < 60; ++step) {
        const double s = std::sin(angle_d), c = std::cos(angle_d);
        const double value = from_edge ? 0.5 * (angle_d - s * c) : 0.5 * (angle_d + s * c);
        const double slope = from_edge ? s * s : c * c;
        const double change = (value - target.hi) / slope;
        angle_d -= change;
        if (std::fabs(change) <= 0x1p-40 * angle_d) {
            break;
        }
    }
    for (int step = 0; step < 6; ++step) {
        const DoublePhase v = phase_double(angle_d, from_edge, target, nu_d);
        const double change = v.residual / v.slope;
        angle_d -= change;
        if (std::fabs(change) <= 0x1p-44 * angle_d) {
            break;
        }
    }
    return {from_edge, target, angle_d};
}

// The same zero's x in double: a start for the recurrence's Newton steps at the
// zeros nearer the edge, where the expansion is only an approximation.
inline double bulk_start_x(unsigned long n, unsigned long m) noexcept {
    const BulkStart start = bulk_start(n, m);
    const double t = start.from_edge ? std::cos(start.angle) : std::sin(start.angle);
    return std::sqrt(2.0 * static_cast<double>(n) + 1.0) * t;
}

// Positive zero m (m = 1 the largest) of H_n, for kBulkFromEdge ≤ m ≤ n/2.
inline BulkNode bulk_node(unsigned long n, unsigned long m,
                          BulkNewton newton = BulkNewton::one_step) noexcept {
    const DD nu = exact_integer_plus(2 * n + 1, 0.0);
    const BulkStart start = bulk_start(n, m);
    const bool from_edge = start.from_edge;
    const DD target = start.target;
    const double angle_d = start.angle;
    const DD root_nu = sqrt_dd(nu);
    // One Newton step in double-double from there: its residual in full, its
    // slope in double; the sine and cosine move with the angle by their Taylor
    // series to δ² (δ³ is below 2^−150 of the angle).
    if (newton == BulkNewton::one_step) {
        const DD angle{angle_d, 0.0};
        const SineCosine sc = sin_cos(angle);
        const PhasePoint p =
            from_edge ? phase_point(sc.cos, sc.sin, nu) : phase_point(sc.sin, sc.cos, nu);
        // The slope at this very angle: the last double step moved it by up to
        // 2^−44, which would leave 2^−44 of δ in the step.
        const double slope_d =
            p.u.hi * (1.0 + expansion_sum_double(kPhaseSlope, kPhaseSlopeStart, p.e.hi, p.w.hi));
        const double delta = phase_residual(angle, sc, p, from_edge, target).hi / slope_d;
        if (std::fabs(delta) <= kLastStepLimit * angle_d) {
            // φ − δ: t = sin φ moves by −s δ, s by +t δ; ψ − δ: t = cos ψ by +s δ, s by −t δ.
            const double half_delta2 = 0.5 * delta * delta;
            const double dt = from_edge ? delta : -delta;
            const DD t = add(add(p.t, mul(p.s, dt)), -p.t.hi * half_delta2);
            const DD s = add(add(p.s, mul(p.t, -dt)), -p.s.hi * half_delta2);
            const DD slope_sum = slope_sum_at(phase_point(t, s, nu));
            const DD x = mul(root_nu, t);
            const DD scaled = mul(kPi, recip(mul(mul(root_nu, s), add(slope_sum, 1.0))));
            return {x, scaled, true};
        }
    }
    // Otherwise Newton in double-double until the steps settle.
    DD angle{angle_d, 0.0};
    bool settled = false;
    for (int step = 0; step < 8; ++step) {
        const PhaseValues v = phase_values(angle, from_edge, target, nu);
        const DD change = mul(v.residual, recip(v.slope));
        angle = add(angle, neg(change));
        if (std::fabs(change.hi) <= 0x1p-60 * angle.hi) {
            settled = true;
            break;
        }
    }
    const PhaseValues v = phase_values(angle, from_edge, target, nu);
    const DD x = mul(root_nu, v.t);
    // π / (√ν s (1 + Σ E^j p_j))
    const DD scaled = mul(kPi, recip(mul(mul(root_nu, v.s), add(v.slope_sum, 1.0))));
    return {x, scaled, settled};
}

}  // namespace
}  // namespace kelvor::hermite

#endif  // KELVOR_FAMILIES_HERMITE_BULK_HPP
