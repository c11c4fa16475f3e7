// The faithful evaluator of the Gauss–Legendre nodes above order 100: the
// Bessel-zero asymptotics of the fast evaluator, with the main terms carried
// in double-double (double_double.hpp, sincos.hpp), one node at a time and in
// blocks of consecutive nodes.
//
// Why double-double, and where. The fast evaluator's expansion truncates at a
// tiny fraction of an ulp above order 300, but about a dozen roundings of its
// main terms (v = 1/(n + ½), π, 2/π², α = v·j, sin α, the main products and
// quotients) each cost up to half an ulp. Here those terms carry about 104 bits;
// the six correction polynomials, the Horner tails of the series and the other
// O(v²) terms stay in double, where their relative size (below 3e-5) leaves
// their roundings far below 1e-20 of the result.
#ifndef KELVOR_FAITHFUL_EXPANSION_HPP
#define KELVOR_FAITHFUL_EXPANSION_HPP

#include <cmath>

#include "core/asymptotic_coefficients.hpp"
#include "core/polynomials.hpp"
#include "faithful/detail.hpp"
#include "faithful/double_double.hpp"
#include "faithful/refined_nodes.hpp"
#include "faithful/sincos.hpp"
#include "faithful/tables.hpp"

namespace kelvor::faithful_detail {
namespace {

// --- the asymptotic evaluator ---------------------------------------------------------

// The correction polynomials poly_A1 … poly_W3 and Horner's rule are the fast
// evaluator's (core/polynomials.hpp), in double, with its coefficients exactly
// as stored.

// McMahon's series for j_{0,k} − β in u = 1/β without its first term u/8:
// the Horner chain in u² from u¹⁷ down to u³, divided by u³.
KELVOR_FAITHFUL_INLINE double mcmahon_tail(double u2) noexcept {
    return horner<8>(u2, coefficients::kMcMahon);
}

// J1(j_{0,k})² = e·(2/π² + e⁴·tail) with e = 1/(k − ¼): the tail's Horner
// chain in e² from e¹⁹ down to e⁵, divided by e⁵.
KELVOR_FAITHFUL_INLINE double j1_squared_tail(double e2) noexcept {
    return horner<8>(e2, coefficients::kJ1SquaredTail);
}
// 1/(2/π²) = π²/2, rounded: it scales only the tiny J1² correction.
constexpr double kHalfPiSquared = 4.934802200544679;

// Per-order constants, computed once for a whole rule.
struct Order {
    unsigned long n;
    DD v;           // 1/(n + ½)
    double v2;      // v², rounded, for the corrections
    double n_half;  // n + ½, rounded
};

KELVOR_FAITHFUL_INLINE Order order_of(unsigned long n) noexcept {
    const DD n_half = exact_integer_plus(n, 0.5);
    const DD v = recip(n_half);
    return {n, v, v.hi * v.hi, n_half.hi};
}

// A lower-half node (k ≤ (n + 1)/2) before its final rounding.
struct NodeDD {
    DD theta;
    DD x;
    DD weight;
};

// The asymptotic expansion, with u = 1/β, β = π(k − ¼), α = v·j_{0,k}:
//   θ = α + ε,  ε = v²(α²/sin α)(A1 + y²A2 + y⁴A3) with y = v²j/sin α,
//   w = 2v·sin α/(j·J1(j)²) / (1 + y²(W1 + y²W2 + y⁴W3)).
// For k ≥ 22 the weight factor 2/(j·J1²) is rewritten with β = πh, h = k − ¼,
// and J1² = (2/π²)(1 + g2)/h:  2/(j·J1²) = π·(β/j)/(1 + g2), β/j = 1/(1 + g1),
// g1 = μ/β, μ = j − β; so the only double-double work in it is π·v·sin α, and
// the three factors 1/(1 + g) become one relative correction, with a single
// division.
//
// Two regimes. Up to α ≈ π/4 the node is built from α itself. Beyond, the
// angle's distance from π/2 is built directly, without cancellation:
//   γ = π/2 − α = v·(π·m/2 − μ),  m = n + 1 − 2k,
// since π/2 − v·β = v·π((n + ½)/2 − k + ¼) exactly; then sin α = cos γ and
// x = sin(γ − ε), so that the nodes next to x = 0 keep their relative accuracy
// for every order, and θ = π/2 − (γ − ε).

// The angle-dependent main terms of either regime.
struct MainTerms {
    DD base;       // α (near θ = 0) or γ = π/2 − α (near the middle)
    DD sin_alpha;  // sin α
    DD other;      // cos α, or sin γ
    double alpha;  // α, rounded
    double j;      // j_{0,k}, rounded
};

// α = v·j_{0,k}, the argument near θ = 0.
KELVOR_FAITHFUL_INLINE DD near_zero_argument(const Order& o, DD zero) noexcept {
    return mul(o.v, zero);
}

// γ = π/2 − α = v·(π·m/2 − μ), the argument near the middle.
KELVOR_FAITHFUL_INLINE DD near_middle_argument(const Order& o, DD mu, DD m) noexcept {
    return mul(o.v, add(mul(kHalfPiDD, m), neg(mu)));
}

KELVOR_FAITHFUL_INLINE MainTerms near_zero_terms(DD alpha, const SinCos& sc, double j) noexcept {
    return {alpha, sc.sin, sc.cos, alpha.hi, j};
}

KELVOR_FAITHFUL_INLINE MainTerms near_middle_terms(const Order& o, DD gamma,
                                                   const SinCos& sc) noexcept {
    const double alpha = add(kHalfPiDD, neg(gamma)).hi;
    return {gamma, sc.cos, sc.sin, alpha, alpha * o.n_half};
}

KELVOR_FAITHFUL_INLINE MainTerms near_zero_terms(const Order& o, DD zero) noexcept {
    const DD alpha = near_zero_argument(o, zero);
    return near_zero_terms(alpha, sincos(alpha), zero.hi);
}

KELVOR_FAITHFUL_INLINE MainTerms near_middle_terms(const Order& o, DD mu, DD m) noexcept {
    const DD gamma = near_middle_argument(o, mu, m);
    return near_middle_terms(o, gamma, sincos(gamma));
}

// McMahon's zero as β + μ, with β = π·h and μ carried in double-double.
struct Zero {
    DD beta;
    DD mu;
    double u;  // 1/β, rounded
};

KELVOR_FAITHFUL_INLINE Zero mcmahon_zero(DD h) noexcept {
    const DD beta = mul(kPiDD, h);
    const DD u = recip(beta);
    const double u2 = u.hi * u.hi;
    const DD mu = add(DD{u.hi * 0.125, u.lo * 0.125}, (mcmahon_tail(u2) * u2) * u.hi);
    return {beta, mu, u.hi};
}

// (1 + g1)(1 + g2) − 1 for the factors β/j and J1² of the weight, k ≥ 22;
// 1/h = π·u to double accuracy is all the J1² tail needs.
KELVOR_FAITHFUL_INLINE double series_weight_excess(double mu, double u) noexcept {
    const double e = kPiDD.hi * u;
    const double e2 = e * e;
    const double g1 = mu * u;
    const double g2 = (j1_squared_tail(e2) * (e2 * e2)) * kHalfPiSquared;
    return g1 + g2 + g1 * g2;
}

// The O(v²) corrections in double, as the fast evaluator has them, and the
// node's final double-double values. `excess` is the product of the weight's
// other factors (1 + g), minus 1.
KELVOR_FAITHFUL_INLINE NodeDD finish_node(const Order& o, const MainTerms& t, DD factor,
                                          double excess, bool near_middle) noexcept {
    const double a = t.alpha * t.alpha;
    const double r = t.j / t.sin_alpha.hi;
    const double y = o.v2 * r;
    const double y2 = y * y;
    const double p = y * t.alpha;
    const double eps = o.v.hi * (((poly_A3(a) * y2 + poly_A2(a)) * y2 + poly_A1(a)) * p);
    const double d = (poly_W3(a) * y2 + poly_W2(a)) * y2 + poly_W1(a);
    const double g3 = y2 * d;
    const double total = excess + g3 + excess * g3;
    const double correction = -total / (1.0 + total);  // 1/((1 + excess)(1 + g3)) − 1

    NodeDD node;
    const DD w = mul(mul(o.v, t.sin_alpha), factor);
    node.weight = fast_two_sum(w.hi, w.lo + w.hi * correction);
    // x = other·cos ε − sin α·sin ε in both regimes: cos(α + ε) near θ = 0,
    // sin(γ − ε) near the middle.
    const double eps2 = eps * eps;
    const double cos_eps_tail = eps2 * (-0.5 + eps2 * 0.041666666666666664);
    const double sin_eps_tail = eps * eps2 * (-0.16666666666666666 + eps2 * 0.008333333333333333);
    const DD x = add(t.other, neg(mul(t.sin_alpha, eps)));
    node.x = fast_two_sum(x.hi, x.lo + (t.other.hi * cos_eps_tail - t.sin_alpha.hi * sin_eps_tail));
    node.theta = near_middle ? add(kHalfPiDD, neg(add(t.base, -eps))) : add(t.base, eps);
    return node;
}

// Node k ≥ 22 from h = k − ¼ and, near the middle, m = n + 1 − 2k.
template <bool NearMiddle>
KELVOR_FAITHFUL_INLINE NodeDD series_node(const Order& o, DD h, DD m) noexcept {
    const Zero z = mcmahon_zero(h);
    const MainTerms t =
        NearMiddle ? near_middle_terms(o, z.mu, m) : near_zero_terms(o, add(z.beta, z.mu));
    return finish_node(o, t, kPiDD, series_weight_excess(z.mu.hi, z.u), NearMiddle);
}

KELVOR_FAITHFUL_INLINE bool is_near_middle(const Order& o, unsigned long k) noexcept {
    return k > o.n / 4;
}

KELVOR_FAITHFUL_INLINE NodeDD expansion_node(const Order& o, unsigned long k) noexcept {
    if (k <= 20) {
        const DD zero{FaithfulZeros[2 * k - 2], FaithfulZeros[2 * k - 1]};
        const DD factor{FaithfulWeightFactor[2 * k - 2], FaithfulWeightFactor[2 * k - 1]};
        return finish_node(o, near_zero_terms(o, zero), factor, 0.0, false);
    }
    const DD h = exact_integer_plus(k, -0.25);
    const DD m = exact_integer_plus((o.n - k) - (k - 1), 0.0);
    if (k == 21) {  // j from the series, J1² from the table
        const Zero z = mcmahon_zero(h);
        const DD factor{FaithfulWeightFactor[40], FaithfulWeightFactor[41]};
        const bool middle = is_near_middle(o, k);
        const MainTerms t =
            middle ? near_middle_terms(o, z.mu, m) : near_zero_terms(o, add(z.beta, z.mu));
        return finish_node(o, t, factor, 0.0, middle);
    }
    return is_near_middle(o, k) ? series_node<true>(o, h, m) : series_node<false>(o, h, m);
}

// Node k ≤ (n + 1)/2 of an order n > 100, rounded: θ, π − θ, x and w. Where
// the expansion's truncation is not negligible the node is tabulated
// (refined_nodes.hpp).
inline LowerNode lower_node(const Order& o, unsigned long k) noexcept {
    if (is_refined_node(o.n, k)) return refined_node(o.n, k);
    const NodeDD node = expansion_node(o, k);
    LowerNode out;
    if (o.n - k == k - 1) {  // the centre of an odd order: θ = π/2 and x = 0 exactly
        out.theta = kHalfPiDD.hi;
        out.theta_mirror = kHalfPiDD.hi;
        out.x = 0.0;
    } else {
        out.theta = node.theta.hi;
        out.theta_mirror = add(kPiDD, neg(node.theta)).hi;
        out.x = node.x.hi;
    }
    out.weight = node.weight.hi;
    return out;
}

// --- blocks of nodes ------------------------------------------------------------------

// Nodes handled together: consecutive indices k0 … k0 + 7 of one regime, with
// h = k − ¼ and m = n + 1 − 2k exact doubles, in three passes: the arguments
// of the sine/cosine, the table loads, and the rest. The first and last are
// straight-line code over the lanes, which the compiler vectorises, and every
// lane goes through the same operations as lower_node, so gives the same bits.
constexpr int kBlock = 8;

template <bool NearMiddle>
KELVOR_FAITHFUL_INLINE void series_block(const Order& o, unsigned long k0, double* xs,
                                         double* ws) noexcept {
    const double h0 = static_cast<double>(k0) - 0.25;
    const double m0 = static_cast<double>((o.n - k0) - (k0 - 1));
    double arg_hi[kBlock], arg_lo[kBlock], r_hi[kBlock], r_lo[kBlock], sign[kBlock];
    double mu_hi[kBlock], u[kBlock], j[kBlock];
    int row[kBlock];
    for (int l = 0; l < kBlock; ++l) {
        const double step = static_cast<double>(l);
        const Zero z = mcmahon_zero(DD{h0 + step, 0.0});
        const DD zero = add(z.beta, z.mu);
        const DD arg = NearMiddle ? near_middle_argument(o, z.mu, DD{m0 - (step + step), 0.0})
                                  : near_zero_argument(o, zero);
        const Reduced red = reduce(arg);
        arg_hi[l] = arg.hi;
        arg_lo[l] = arg.lo;
        r_hi[l] = red.r.hi;
        r_lo[l] = red.r.lo;
        sign[l] = red.sign;
        row[l] = red.row;
        mu_hi[l] = z.mu.hi;
        u[l] = z.u;
        j[l] = zero.hi;
    }
    double s_hi[kBlock], s_lo[kBlock], c_hi[kBlock], c_lo[kBlock];
    load_sincos_rows(row, s_hi, s_lo, c_hi, c_lo);
    for (int l = 0; l < kBlock; ++l) {
        const DD arg{arg_hi[l], arg_lo[l]};
        const SinCos sc = sincos_reduced(Reduced{DD{r_hi[l], r_lo[l]}, row[l], sign[l]},
                                         DD{s_hi[l], s_lo[l]}, DD{c_hi[l], c_lo[l]});
        const MainTerms t =
            NearMiddle ? near_middle_terms(o, arg, sc) : near_zero_terms(arg, sc, j[l]);
        const NodeDD node =
            finish_node(o, t, kPiDD, series_weight_excess(mu_hi[l], u[l]), NearMiddle);
        xs[l] = node.x.hi;
        ws[l] = node.weight.hi;
    }
    // The centre of an odd order (m = 0) has x = 0 exactly.
    if (NearMiddle && m0 < 2 * kBlock && static_cast<unsigned long>(m0) % 2 == 0) {
        xs[static_cast<int>(m0) / 2] = 0.0;
    }
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAITHFUL_EXPANSION_HPP
