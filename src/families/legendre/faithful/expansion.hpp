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
//
// Error budget of θ, π − θ, x and w before their final rounding (the bound the
// rounding test of rounding_test.hpp applies, error_bound.hpp; n > 300, the tabulated nodes of
// refined_nodes.hpp excepted):
//   - error-free transformations (double_double.hpp): two_sum exact always,
//     fast_two_sum when |a| ≥ |b| or a = 0 (every caller's operands satisfy it:
//     see add_dominant), two_prod exact away from overflow and underflow
//     (|a·b| between 2^-969 and 2^996; here every product is between 2^-130
//     and 2^70);
//   - compound double-double operations: add, mul, recip each within 2^-104
//     (three units of 2^-106), add only without cancellation; about twenty of
//     them on the path of each value: below 2^-99;
//   - sine and cosine (sincos.hpp): 2^-68 relative, measured 2^-70;
//   - McMahon's series and J1² (u ≤ 1/(π·21.75)): their double tails are below
//     2^-20 of the leading term, so their roundings stay below 2^-73;
//   - the O(v²) corrections: the fitted polynomials A1…W3 (fitted to about
//     1e-14 of themselves) and their double roundings give an error of the
//     angle that does not scale with it: measured at most 8.6e-16/n² absolute
//     in θ and x (ε ≈ 0.11·v² carries an error near 1e-14 of itself) and
//     3.4e-15/n² relative in w, on every value of the orders 301, 500, 700,
//     701, 977, 2000 and 2000 random nodes of orders 3001 … 2^40
//     (tests/cpp/test_correct_rounding.cpp);
//   - the expansion's truncation: below 5e-5 ulp from order 301 on (next to
//     x = 0 it falls like n^-7/m: 3e-3 ulp at m = 1 of order 301, whence the
//     table of the nodes with m ≤ 16 up to order 700), and the terms dropped
//     from order 2^16 on below 2^-99.
// Sum, with margin: |error| ≤ 2^-67·|v| + 2^-48/n² for θ, π − θ and x, and
// (2^-66 + 2^-46/n²)·w for the weight (error_bound.hpp). The part in 1/n²
// rests on the measured maximum with a margin of 4, not on an analysis of the
// fits; the relative part on the analysis above and the measured 2^-70 of the
// sine/cosine.
// A value this bound leaves in doubt is evaluated again with a sine and cosine
// accurate to 2^-92 (second_phase below): the same budget with the relative
// part near 2^-83 (error_bound.hpp), which settles nearly all of them.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EXPANSION_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EXPANSION_HPP

#include <cmath>

#include "families/legendre/asymptotic_coefficients.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/legendre/faithful/precise.hpp"
#include "families/legendre/faithful/refined_nodes.hpp"
#include "families/legendre/faithful/rounding_test.hpp"
#include "families/legendre/faithful/sincos.hpp"
#include "families/legendre/faithful/tables.hpp"
#include "families/legendre/polynomials.hpp"
#include "numeric/double_double.hpp"

namespace kelvor::faithful_detail {
namespace {

// --- the asymptotic evaluator ---------------------------------------------------------

// The correction polynomials poly_A1 … poly_W3 and Horner's rule are the fast
// evaluator's (polynomials.hpp over numeric/horner.hpp), in double, with its coefficients exactly
// as stored.

// McMahon's series for j_{0,k} − β in u = 1/β without its first term u/8:
// the Horner chain in u² from u¹⁷ down to u³, divided by u³.
template <typename T>
KELVOR_FAITHFUL_INLINE T mcmahon_tail(T u2) noexcept {
    return horner<8>(u2, coefficients::kMcMahon);
}

// J1(j_{0,k})² = e·(2/π² + e⁴·tail) with e = 1/(k − ¼): the tail's Horner
// chain in e² from e¹⁹ down to e⁵, divided by e⁵.
template <typename T>
KELVOR_FAITHFUL_INLINE T j1_squared_tail(T e2) noexcept {
    return horner<8>(e2, coefficients::kJ1SquaredTail);
}
// 1/(2/π²) = π²/2, rounded: it scales only the tiny J1² correction.
constexpr double kHalfPiSquared = 4.934802200544679;

// Per-order constants, computed once for a whole rule.
struct Order {
    unsigned long n;
    DD v;                    // 1/(n + ½)
    double v2;               // v², rounded, for the corrections
    double n_half;           // n + ½, rounded
    bool short_corrections;  // n ≥ kShortCorrectionsOrder
    TestBounds bounds;       // of the rounding test
};

// From this order on, the terms of the expansion in v⁶ (A3, W3) and the fifth
// and higher powers of ε in sin ε and cos ε are dropped: for every angle they
// stay below 2^-99 of θ, x and w there (2^-101.7 for A3, 2^-99.6 for W3, far
// less for the powers of ε), under the double-double's own rounding.
constexpr unsigned long kShortCorrectionsOrder = 1UL << 16;

KELVOR_FAITHFUL_INLINE Order order_of(unsigned long n) noexcept {
    const DD n_half = exact_integer_plus(n, 0.5);
    const DD v = recip(n_half);
    return {n, v, v.hi * v.hi, n_half.hi, n >= kShortCorrectionsOrder, rounding_test_bounds(n)};
}

// A lower-half node (k ≤ (n + 1)/2) before its final rounding.
template <typename T>
struct NodeT {
    DDT<T> theta;
    DDT<T> x;
    DDT<T> weight;
};
using NodeDD = NodeT<double>;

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
template <typename T>
struct MainTerms {
    DDT<T> base;       // α (near θ = 0) or γ = π/2 − α (near the middle)
    DDT<T> sin_alpha;  // sin α
    DDT<T> other;      // cos α, or sin γ
    T alpha;           // α, rounded
    T j;               // j_{0,k}, rounded
};

// α = v·j_{0,k}, the argument near θ = 0.
template <typename T>
KELVOR_FAITHFUL_INLINE DDT<T> near_zero_argument(const Order& o, DDT<T> zero) noexcept {
    return mul(splat<T>(o.v), zero);
}

// γ = π/2 − α = v·(π·m/2 − μ), the argument near the middle; m is a
// double-double, or a double where it is exact (below 2^53). The sum is led by
// π·m/2 ≥ π/2 > μ, except at the centre, m = 0.
template <typename T, typename M>
KELVOR_FAITHFUL_INLINE DDT<T> near_middle_argument(const Order& o, DDT<T> mu, M m) noexcept {
    return mul(splat<T>(o.v), add_dominant(mul(splat<T>(kHalfPiDD), m), neg(mu)));
}

template <typename T>
KELVOR_FAITHFUL_INLINE MainTerms<T> near_zero_terms(DDT<T> alpha, const SinCosT<T>& sc,
                                                    T j) noexcept {
    return {alpha, sc.sin, sc.cos, alpha.hi, j};
}

template <typename T>
KELVOR_FAITHFUL_INLINE MainTerms<T> near_middle_terms(const Order& o, DDT<T> gamma,
                                                      const SinCosT<T>& sc) noexcept {
    const T alpha = add_dominant(splat<T>(kHalfPiDD), neg(gamma)).hi;  // |γ| < π/4 here
    return {gamma, sc.cos, sc.sin, alpha, alpha * o.n_half};
}

// The first phase's sine and cosine, or the second's (sincos.hpp).
template <bool Accurate, typename T>
KELVOR_FAITHFUL_INLINE SinCosT<T> sincos_of(DDT<T> t) noexcept {
    if constexpr (Accurate) {
        return sincos_accurate(t);
    } else {
        return sincos(t);
    }
}

template <bool Accurate = false, typename T>
KELVOR_FAITHFUL_INLINE MainTerms<T> near_zero_terms(const Order& o, DDT<T> zero) noexcept {
    const DDT<T> alpha = near_zero_argument(o, zero);
    return near_zero_terms(alpha, sincos_of<Accurate>(alpha), zero.hi);
}

template <bool Accurate = false, typename T>
KELVOR_FAITHFUL_INLINE MainTerms<T> near_middle_terms(const Order& o, DDT<T> mu,
                                                      DDT<T> m) noexcept {
    const DDT<T> gamma = near_middle_argument(o, mu, m);
    return near_middle_terms(o, gamma, sincos_of<Accurate>(gamma));
}

// McMahon's zero as β + μ, with β = π·h and μ carried in double-double.
template <typename T>
struct Zero {
    DDT<T> beta;
    DDT<T> mu;
    T u;  // 1/β, rounded
};

// From β = π·h; μ ≈ u/8 leads its sum, the tail being about −0.65·u² of it.
template <typename T>
KELVOR_FAITHFUL_INLINE Zero<T> mcmahon_zero_at(DDT<T> beta) noexcept {
    const DDT<T> u = recip(beta);
    const T u2 = u.hi * u.hi;
    const DDT<T> mu =
        add_dominant(DDT<T>{u.hi * 0.125, u.lo * 0.125}, (mcmahon_tail(u2) * u2) * u.hi);
    return {beta, mu, u.hi};
}

// h = k − ¼ as a double-double, or as a double where it is exact (below 2^53):
// then π·h takes the shorter product, with the same result.
template <typename T>
KELVOR_FAITHFUL_INLINE Zero<T> mcmahon_zero(DDT<T> h) noexcept {
    return mcmahon_zero_at(mul(splat<T>(kPiDD), h));
}
template <int W>
KELVOR_FAITHFUL_INLINE Zero<Lanes<W>> mcmahon_zero(Lanes<W> h) noexcept {
    return mcmahon_zero_at(mul(splat<Lanes<W>>(kPiDD), h));
}

// (1 + g1)(1 + g2) − 1 for the factors β/j and J1² of the weight, k ≥ 22;
// 1/h = π·u to double accuracy is all the J1² tail needs.
template <typename T>
KELVOR_FAITHFUL_INLINE T series_weight_excess(T mu, T u) noexcept {
    const T e = kPiDD.hi * u;
    const T e2 = e * e;
    const T g1 = mu * u;
    const T g2 = (j1_squared_tail(e2) * (e2 * e2)) * kHalfPiSquared;
    return g1 + g2 + g1 * g2;
}

// The O(v²) corrections in double, as the fast evaluator has them, and the
// node's final double-double values. `excess` is the product of the weight's
// other factors (1 + g), minus 1. Short: the order's short_corrections.
template <bool Short, typename T>
KELVOR_FAITHFUL_INLINE NodeT<T> finish_node(const Order& o, const MainTerms<T>& t, DDT<T> factor,
                                            T excess, bool near_middle) noexcept {
    const T a = t.alpha * t.alpha;
    const T r = t.j / t.sin_alpha.hi;
    const T y = o.v2 * r;
    const T y2 = y * y;
    const T p = y * t.alpha;
    T eps, d;
    if constexpr (Short) {
        eps = o.v.hi * ((poly_A2(a) * y2 + poly_A1(a)) * p);
        d = poly_W2(a) * y2 + poly_W1(a);
    } else {
        eps = o.v.hi * (((poly_A3(a) * y2 + poly_A2(a)) * y2 + poly_A1(a)) * p);
        d = (poly_W3(a) * y2 + poly_W2(a)) * y2 + poly_W1(a);
    }
    const T g3 = y2 * d;
    const T total = excess + g3 + excess * g3;
    const T correction = -total / (1.0 + total);  // 1/((1 + excess)(1 + g3)) − 1

    NodeT<T> node;
    const DDT<T> w = mul(mul(splat<T>(o.v), t.sin_alpha), factor);
    node.weight = fast_two_sum(w.hi, w.lo + w.hi * correction);
    // x = other·cos ε − sin α·sin ε in both regimes: cos(α + ε) near θ = 0,
    // sin(γ − ε) near the middle.
    const T eps2 = eps * eps;
    const T cos_eps_tail = Short ? eps2 * -0.5 : eps2 * (-0.5 + eps2 * 0.041666666666666664);
    const T sin_eps_tail = Short
                               ? eps * eps2 * -0.16666666666666666
                               : eps * eps2 * (-0.16666666666666666 + eps2 * 0.008333333333333333);
    // |ε| < 0.11·v² is far below cos α near θ = 0, and below sin γ > 1.5·v near
    // the middle (but at the centre, whose x is 0 regardless).
    const DDT<T> x = add_dominant(t.other, neg(mul(t.sin_alpha, eps)));
    node.x = fast_two_sum(x.hi, x.lo + (t.other.hi * cos_eps_tail - t.sin_alpha.hi * sin_eps_tail));
    node.theta = near_middle ? add(splat<T>(kHalfPiDD), neg(add(t.base, -eps))) : add(t.base, eps);
    return node;
}

template <typename T>
KELVOR_FAITHFUL_INLINE NodeT<T> finish_node(const Order& o, const MainTerms<T>& t, DDT<T> factor,
                                            T excess, bool near_middle) noexcept {
    return o.short_corrections ? finish_node<true>(o, t, factor, excess, near_middle)
                               : finish_node<false>(o, t, factor, excess, near_middle);
}

// Node k ≥ 22 from h = k − ¼ and, near the middle, m = n + 1 − 2k.
template <bool NearMiddle, bool Accurate>
KELVOR_FAITHFUL_INLINE NodeDD series_node(const Order& o, DD h, DD m) noexcept {
    const Zero<double> z = mcmahon_zero(h);
    const MainTerms<double> t = NearMiddle
                                    ? near_middle_terms<Accurate>(o, z.mu, m)
                                    : near_zero_terms<Accurate>(o, add_dominant(z.beta, z.mu));
    return finish_node(o, t, kPiDD, series_weight_excess(z.mu.hi, z.u), NearMiddle);
}

KELVOR_FAITHFUL_INLINE bool is_near_middle(const Order& o, unsigned long k) noexcept {
    return k > o.n / 4;
}

// The node's double-doubles; Accurate: with the second phase's sine and cosine.
template <bool Accurate = false>
KELVOR_FAITHFUL_INLINE NodeDD expansion_node(const Order& o, unsigned long k) noexcept {
    if (k <= 20) {
        const DD zero{FaithfulZeros[2 * k - 2], FaithfulZeros[2 * k - 1]};
        const DD factor{FaithfulWeightFactor[2 * k - 2], FaithfulWeightFactor[2 * k - 1]};
        return finish_node(o, near_zero_terms<Accurate>(o, zero), factor, 0.0, false);
    }
    const DD h = exact_integer_plus(k, -0.25);
    const DD m = exact_integer_plus((o.n - k) - (k - 1), 0.0);
    if (k == 21) {  // j from the series, J1² from the table
        const Zero<double> z = mcmahon_zero(h);
        const DD factor{FaithfulWeightFactor[40], FaithfulWeightFactor[41]};
        const bool middle = is_near_middle(o, k);
        const MainTerms<double> t = middle
                                        ? near_middle_terms<Accurate>(o, z.mu, m)
                                        : near_zero_terms<Accurate>(o, add_dominant(z.beta, z.mu));
        return finish_node(o, t, factor, 0.0, middle);
    }
    return is_near_middle(o, k) ? series_node<true, Accurate>(o, h, m)
                                : series_node<false, Accurate>(o, h, m);
}

// Marks v as value i of the node in doubt when the rounding test cannot rule
// out a midpoint, on the side of hi where lo lies.
KELVOR_FAITHFUL_INLINE void note_doubt(Doubt& doubt, unsigned i, DD v, double rel,
                                       double abs) noexcept {
    if (!in_doubt(v, rel, abs)) return;
    doubt.values |= 1U << i;
    doubt.side[i] = v.lo > 0 ? 1 : -1;
}

// The second phase of a node with values in doubt: the expansion again, with
// the accurate sine and cosine, and each value in doubt tested against the
// second phase's bound (error_bound.hpp); those it settles take its rounding,
// the others stay in doubt for the precise path, with the second phase's
// value and side. Rare (about one node in 10^4): kept out of the node's own code.
[[gnu::noinline]] void second_phase(const Order& o, unsigned long k, LowerNode& out,
                                    Doubt& doubt) noexcept {
    const NodeDD node = expansion_node<true>(o, k);
    const double n_squared = static_cast<double>(o.n) * static_cast<double>(o.n);
    const double h = static_cast<double>(k) - 0.25;
    const double rel = 1.01 * kSecondPhaseRelativeBound;  // 1 %: the test's own roundings
    const double weight_rel =
        1.01 * (kSecondPhaseRelativeBound + kSecondPhaseWeightBoundTimesHSquared / (h * h) +
                kWeightBoundTimesNSquared / n_squared);
    const DD values[4] = {node.theta, add(kPiDD, neg(node.theta)), node.x, node.weight};
    double* rounded[4] = {&out.theta, &out.theta_mirror, &out.x, &out.weight};
    for (unsigned i = 0; i < 4; ++i) {
        if (!(doubt.values & (1U << i))) continue;
        const bool settled = i == 3 ? !in_doubt(values[i], weight_rel)
                                    : !in_doubt(values[i], rel, o.bounds.angle_abs);
        *rounded[i] = values[i].hi;
        if (settled) {
            doubt.values &= ~(1U << i);
        } else {
            doubt.side[i] = values[i].lo > 0 ? 1 : -1;
        }
    }
    doubt.x_lo = node.x.lo;
}

// Node k ≤ (n + 1)/2 of an order n > 100, rounded: θ, π − θ, x and w. Where
// the expansion's truncation is not negligible the node is tabulated
// (refined_nodes.hpp); elsewhere every value passes the rounding test, and
// those it leaves in doubt are taken again by the second phase where it runs,
// then by the precise path (precise.hpp) if still in doubt.
inline LowerNode lower_node(const Order& o, unsigned long k) noexcept {
    if (is_refined_node(o.n, k)) return refined_node(o.n, k);
    const NodeDD node = expansion_node(o, k);
    const TestBounds& bound = o.bounds;
    LowerNode out;
    Doubt doubt;
    if (o.n - k == k - 1) {  // the centre of an odd order: θ = π/2 and x = 0 exactly
        out.theta = kHalfPiDD.hi;
        out.theta_mirror = kHalfPiDD.hi;
        out.x = 0.0;
    } else {
        const DD mirror = add(kPiDD, neg(node.theta));
        out.theta = node.theta.hi;
        out.theta_mirror = mirror.hi;
        out.x = node.x.hi;
        note_doubt(doubt, 0, node.theta, bound.rel, bound.angle_abs);
        note_doubt(doubt, 1, mirror, bound.rel, bound.angle_abs);
        note_doubt(doubt, 2, node.x, bound.rel, bound.angle_abs);
        doubt.x_lo = node.x.lo;
    }
    out.weight = node.weight.hi;
    note_doubt(doubt, 3, node.weight, bound.weight_rel, 0.0);  // no absolute part
    if (doubt.values != 0 && second_phase_runs(o.n, k)) second_phase(o, k, out, doubt);
    if (doubt.values != 0) return decide_lower_node(o.n, k, out, doubt);
    return out;
}

// --- blocks of nodes ------------------------------------------------------------------

// Nodes handled together: consecutive indices k0 … k0 + kBlock − 1 of one
// regime, with h = k − ¼ and m = n + 1 − 2k exact doubles, one node per lane.
// Every lane goes through the same operations as lower_node, so gives the same
// bits.
constexpr int kBlock = kBlockWidth;
using BlockLanes = Lanes<kBlock>;

// x and w of the nodes of a block, rounded, and the lanes where the rounding
// test left either in doubt (to be taken again through lower_node).
struct BlockNodes {
    BlockLanes x;
    BlockLanes w;
    LaneMask<kBlock> doubt;
};

template <bool NearMiddle, bool Short>
KELVOR_FAITHFUL_INLINE BlockNodes series_block(const Order& o, unsigned long k0) noexcept {
    using L = BlockLanes;
    const L step = L::iota();
    const L h = L(static_cast<double>(k0) - 0.25) + step;
    const double m0 = static_cast<double>((o.n - k0) - (k0 - 1));
    const Zero<L> z = mcmahon_zero(h);
    const DDT<L> zero = add_dominant(z.beta, z.mu);
    const DDT<L> arg = NearMiddle ? near_middle_argument(o, z.mu, m0 - (step + step))
                                  : near_zero_argument(o, zero);
    const SinCosT<L> sc = sincos(arg);
    const MainTerms<L> t =
        NearMiddle ? near_middle_terms(o, arg, sc) : near_zero_terms(arg, sc, zero.hi);
    const NodeT<L> node =
        finish_node<Short>(o, t, splat<L>(kPiDD), series_weight_excess(z.mu.hi, z.u), NearMiddle);
    BlockNodes out{node.x.hi, node.weight.hi,
                   in_doubt(node.x, o.bounds.rel, o.bounds.angle_abs) |
                       in_doubt(node.weight, o.bounds.weight_rel)};
    // The centre of an odd order (m = 0) has x = 0 exactly.
    if (NearMiddle && m0 < 2 * kBlock && static_cast<unsigned long>(m0) % 2 == 0) {
        alignas(64) double x[kBlock];
        out.x.store(x);
        x[static_cast<int>(m0) / 2] = 0.0;
        out.x = L::load(x);
    }
    return out;
}

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EXPANSION_HPP
