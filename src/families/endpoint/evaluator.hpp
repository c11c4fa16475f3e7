// Gauss–Lobatto and Gauss–Radau nodes and weights in double-double, one node
// in constant time, and the evaluator that the whole-rule driver
// (core/rule_engine.hpp) runs. Included once by each build of the kernel
// (endpoint_fma.cpp, endpoint_dekker.cpp: define KELVOR_FAITHFUL_FMA first);
// it shares the faithful evaluator's double-double arithmetic and sine/cosine.
//
// The method is derived in tools/gen_endpoint_tables.py, which generates its
// constants (endpoint/tables.inc). In short: the interior nodes are zeros of
// Jacobi polynomials P_m^(a,b)(cos θ); a Liouville transform ζ(θ) maps their
// differential equation onto Bessel's exactly, so the zeros satisfy
// ζ(θ_k) = j_{a,k}/ρ, and
//   θ = t + t·ε·P(t²),   θ'(t)·sin θ/sin t = 1 + ε·W(t²),   t = j_{a,k}/ρ, ε = ρ^−2,
// with polynomials P and W whose coefficients depend on the order only. The
// weights are w = C_n · sin t · 2/(j J_{a+1}(j)²) · κ^{2a} (1 + ε·W).
//
// Families, each counted from its own end (index i ≥ 1 of the interior zero):
//   Lobatto:    a = b = 1, ρ = n − ½, C_n = ρ/(n(n − 1)), nodes i ≤ (n − 1)/2;
//   RadauNear:  left Radau from θ = 0, a = 0, ρ = n, C_n = 1/n, i ≤ n/2;
//   RadauFar:   left Radau from θ = π (angle φ = π − θ), a = 1, ρ = n, C_n = 1/n,
//               i ≤ (n − 1)/2.
// What is carried in double-double: t (or, near the middle, γ = π/2 − t), its
// sine and cosine, C_n, the Bessel factor, and the products forming x and w;
// the shift δ = t·ε·P and the small relative corrections stay in double,
// where their size (below 3e-5) leaves their roundings below 1e-20.
//
// Error budget of θ, π − θ, x and w before their final rounding (the bound
// the rounding test applies, error_bound.hpp; n above the tabulated orders):
//   - error-free transformations and the compound double-double operations
//     (double_double.hpp): each add, mul, recip within 2^-104, about twenty on
//     the path of each value, below 2^-99;
//   - sine and cosine (sincos.hpp): 2^-68 relative, measured 2^-70;
//   - McMahon's series in double (u = 1/β ≤ 1/(π·20.75)): the tail below 2^-20
//     of μ, its roundings below 2^-73 of j;
//   - the Bessel factor's relative correction factor_excess = series·u² in
//     double (up to 2.6e-4 at i = 21) and the truncated modulus series: the
//     largest single part of the weight's error at the first series indices,
//     measured up to 2^-66.05 of w (Lobatto n = 1622, node 31);
//   - the shift δ = t·ε·P(t²) and the weight's ε·W(t²) in double, with the
//     order's polynomials P and W summed over the powers of ε up to ε⁶: an
//     error of the angle that does not scale with it, measured at most
//     2^-48.3/n² absolute in θ and x and 2^-45.6/n² relative in w.
// Sum, with margin: |error| ≤ 2^-67·|v| + 2^-48/n² for θ, π − θ and x, and
// (2^-65 + 2^-46/n²)·w for the weight. As for the Gauss–Legendre evaluator, the
// part in 1/n² and the weight's relative part rest on the measurement over
// 12 000 values (every node of the orders 65, 66, 100, 189, 301 and 1000, and
// random nodes up to order 2^20; tests/data/endpoint_exact.txt, checked by
// tests/cpp/test_endpoint_rounding.cpp), not on an analysis of the fits.
#ifndef KELVOR_FAMILIES_ENDPOINT_EVALUATOR_HPP
#define KELVOR_FAMILIES_ENDPOINT_EVALUATOR_HPP

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/rule_engine.hpp"
#include "families/endpoint/detail.hpp"
#include "families/endpoint/error_bound.hpp"
#include "families/endpoint/precise_path.hpp"
#include "families/endpoint/tables.hpp"
#include "families/legendre/asymptotic_coefficients.hpp"
#include "families/legendre/faithful/rounding_test.hpp"
#include "families/legendre/faithful/sincos.hpp"
#include "families/legendre/faithful/tables.hpp"
#include "numeric/double_double.hpp"
#include "numeric/limits.hpp"

namespace kelvor::faithful_detail {
namespace {

constexpr int kEndpointBlock = kBlockWidth;

enum class EndpointFamily { Lobatto, RadauNear, RadauFar };

// Per-order constants of one family.
struct EndpointOrder {
    unsigned long n;
    EndpointFamily family;
    int a;                               // Bessel order at this end: 0 or 1
    DD v;                                // 1/ρ
    double eps;                          // ρ^−2
    DD scale;                            // C_n
    DD scale_pi;                         // π·C_n
    double kappa2m1;                     // κ^{2a} − 1
    double shift[EndpointShiftLength];   // P's coefficients, lowest power first
    double weight[EndpointShiftLength];  // W's: θ'(t)·sin θ/sin t = 1 + ε·W(t²)
    TestBounds bounds;                   // of the rounding test
};

KELVOR_FAITHFUL_INLINE DD dd_div(DD a, DD b) noexcept { return mul(a, recip(b)); }

inline EndpointOrder endpoint_order(unsigned long n, EndpointFamily family) noexcept {
    EndpointOrder o;
    o.n = n;
    o.family = family;
    o.a = family == EndpointFamily::RadauNear ? 0 : 1;
    const double* table = family == EndpointFamily::Lobatto     ? EndpointShiftLobatto
                          : family == EndpointFamily::RadauNear ? EndpointShiftRadauNear
                                                                : EndpointShiftRadauFar;
    const double* weight = family == EndpointFamily::Lobatto     ? EndpointWeightLobatto
                           : family == EndpointFamily::RadauNear ? EndpointWeightRadauNear
                                                                 : EndpointWeightRadauFar;
    const DD nn = exact_integer_plus(n, 0.0);
    const DD rho = family == EndpointFamily::Lobatto ? exact_integer_plus(n - 1, 0.5) : nn;
    o.v = recip(rho);
    o.eps = o.v.hi * o.v.hi;
    if (family == EndpointFamily::Lobatto) {
        o.scale = dd_div(rho, mul(nn, exact_integer_plus(n - 1, 0.0)));  // ρ/(n(n − 1))
    } else {
        o.scale = recip(nn);
    }
    o.scale_pi = mul(o.scale, kPiDD);
    for (int j = 0; j < EndpointShiftLength; ++j) {
        // Σ_i ε^(i−1) f_i and Σ_i ε^(i−1) W_i, coefficient by coefficient
        double c = table[(EndpointEpsOrders - 1) * EndpointShiftLength + j];
        double d = weight[(EndpointEpsOrders - 1) * EndpointShiftLength + j];
        for (int i = EndpointEpsOrders - 2; i >= 0; --i) {
            c = c * o.eps + table[i * EndpointShiftLength + j];
            d = d * o.eps + weight[i * EndpointShiftLength + j];
        }
        o.shift[j] = c;
        o.weight[j] = d;
    }
    // κ = 1/θ'(0) = 1/(1 + ε·P(0)); κ² − 1 = −e(2 + e)/(1 + e)², e = ε·P(0)
    const double e = o.eps * o.shift[0];
    o.kappa2m1 = o.a == 1 ? -e * (2.0 + e) / ((1.0 + e) * (1.0 + e)) : 0.0;
    // The stated bound (error_bound.hpp), enlarged for the test's own roundings.
    const double n_squared = static_cast<double>(n) * static_cast<double>(n);
    o.bounds = {1.01 * endpoint_detail::kRelativeBound,
                1.01 * endpoint_detail::kAngleBoundTimesNSquared / n_squared,
                1.01 * (endpoint_detail::kWeightRelativeBound +
                        endpoint_detail::kWeightBoundTimesNSquared / n_squared)};
    return o;
}

// Σ c[j] s^j, j < EndpointShiftLength = 16, by Estrin's scheme: pairs, then
// pairs of pairs, so that the dependency chain is four levels deep instead of 15.
static_assert(EndpointShiftLength == 16, "the evaluation below is written for 16 coefficients");
template <typename T>
KELVOR_FAITHFUL_INLINE T endpoint_poly(const double* c, T s) noexcept {
    const T s2 = s * s;
    const T s4 = s2 * s2;
    const T s8 = s4 * s4;
    const T p0 = c[0] + c[1] * s, p1 = c[2] + c[3] * s, p2 = c[4] + c[5] * s, p3 = c[6] + c[7] * s;
    const T p4 = c[8] + c[9] * s, p5 = c[10] + c[11] * s, p6 = c[12] + c[13] * s,
            p7 = c[14] + c[15] * s;
    const T q0 = p0 + p1 * s2, q1 = p2 + p3 * s2, q2 = p4 + p5 * s2, q3 = p6 + p7 * s2;
    return (q0 + q1 * s4) + (q2 + q3 * s4) * s8;
}

// The zero j_{a,i} as β + μ (β = π(i + a/2 − ¼)), and the Bessel weight factor
// 2/(j J_{a+1}(j)²) as factor·(1 + factor_excess), factor = π unless tabulated.
template <typename T>
struct EndpointZeroT {
    DDT<T> j;
    DDT<T> mu;
    DDT<T> factor;
    T factor_excess;
    bool tabulated;
};
using EndpointZero = EndpointZeroT<double>;

// i ≤ 20: from the tables.
KELVOR_FAITHFUL_INLINE EndpointZero endpoint_table_zero(int a, unsigned long i) noexcept {
    const double* zeros = a == 1 ? BesselOneZeros : FaithfulZeros;
    const double* factors = a == 1 ? BesselOneFactor : FaithfulWeightFactor;
    EndpointZero z;
    z.j = DD{zeros[2 * i - 2], zeros[2 * i - 1]};
    z.mu = add(z.j, neg(mul(kPiDD, exact_integer_plus(i, a == 1 ? 0.25 : -0.25))));
    z.factor = DD{factors[2 * i - 2], factors[2 * i - 1]};
    z.factor_excess = 0.0;
    z.tabulated = true;
    return z;
}

// McMahon's coefficient of u^(2s+1) for J_A (J_0: the Legendre evaluator's,
// stored from u¹⁷ down to u).
template <int A>
KELVOR_FAITHFUL_INLINE double mcmahon_coefficient(int s) noexcept {
    return A == 1 ? McMahonOne[s] : coefficients::kMcMahon[8 - s];
}

// From this index on, u = 1/β < 1.25e-3 and the series below need only their
// first terms: the dropped ones are below 3e-25 of j and 1e-22 of S.
constexpr unsigned long kEndpointShortSeries = 256;

// i > 20, from h = i + A/2 − ¼ (a double-double, or for a block the exact
// double, whose product with π then takes the shorter form, with the same
// result): μ = c₁u + u³(c₃ + c₅u² + …) with u = 1/β, the first term in
// double-double; 2/(j J_{A+1}(j)²) = π·(1 + Σ b_s u^2s). Both series by
// Estrin's scheme (short dependency chains), shortened for large i.
template <int A, bool Short, typename T, typename H>
KELVOR_FAITHFUL_INLINE EndpointZeroT<T> endpoint_series_zero(H h) noexcept {
    const DDT<T> beta = mul(splat<T>(kPiDD), h);
    // From kEndpointShortSeries on, μ < 5e-4 is below 6e-7 of j and double
    // precision for u and μ leaves errors below 1e-22 of j (and of γ·ρ near the middle).
    const DDT<T> u = Short ? DDT<T>{1.0 / beta.hi, T(0.0)} : recip(beta);
    const T u2 = u.hi * u.hi;
    const T u4 = u2 * u2;
    const T u8 = u4 * u4;
    const auto c = [](int s) { return mcmahon_coefficient<A>(s); };
    const double* b = A == 1 ? ModulusOne : ModulusZero;
    T tail, series;  // Σ_{s≥1} c_s u^(2s−2) and Σ_{s≥0} b_s u^(2s)
    if (Short) {
        tail = c(1) + (c(2) + c(3) * u2) * u2;
        series = b[0] + (b[1] + b[2] * u2) * u2;
    } else {
        tail = ((c(1) + c(2) * u2) + (c(3) + c(4) * u2) * u4) +
               ((c(5) + c(6) * u2) + (c(7) + c(8) * u2) * u4) * u8;
        series = ((b[0] + b[1] * u2) + (b[2] + b[3] * u2) * u4) +
                 ((b[4] + b[5] * u2) + (b[6] + b[7] * u2) * u4) * u8 + b[8] * (u8 * u8);
    }
    EndpointZeroT<T> z;
    z.mu = Short ? DDT<T>{u.hi * c(0) + (tail * u2) * u.hi, T(0.0)}
                 : add(mul(u, T(c(0))), (tail * u2) * u.hi);
    z.j = Short ? add(beta, z.mu.hi) : add(beta, z.mu);
    z.factor = splat<T>(kPiDD);
    z.factor_excess = series * u2;
    z.tabulated = false;
    return z;
}

template <int A>
KELVOR_FAITHFUL_INLINE EndpointZero endpoint_zero(unsigned long i) noexcept {
    const DD h = exact_integer_plus(i, A == 1 ? 0.25 : -0.25);
    if (i <= 20) return endpoint_table_zero(A, i);
    return i < kEndpointShortSeries ? endpoint_series_zero<A, false, double>(h)
                                    : endpoint_series_zero<A, true, double>(h);
}

// Whether index i of this family is taken near the middle (argument γ = π/2 − t).
KELVOR_FAITHFUL_INLINE bool endpoint_near_middle(const EndpointOrder& o, unsigned long i) noexcept {
    return i > o.n / 4;
}

// Near the middle, γ = π/2 − t = v·(π/2·M − μ) with M = m + quarter: ρπ/2 − β
// exactly, M = (n − 1 − 2i) for Lobatto and n − 2i ± ½ for Radau.
KELVOR_FAITHFUL_INLINE DD endpoint_middle_multiple(const EndpointOrder& o,
                                                   unsigned long i) noexcept {
    if (o.family == EndpointFamily::Lobatto) return exact_integer_plus((o.n - 1) - 2 * i, 0.0);
    return exact_integer_plus(o.n - 2 * i, o.family == EndpointFamily::RadauNear ? 0.5 : -0.5);
}

// The argument of the sine/cosine: t = v·j near the end, γ = v·(π/2·M − μ) near the middle.
// Where M or μ has no low part (M below 2^53; μ far from the ends) the
// double-double operations by a double give the same bits with fewer steps.
template <bool Middle>
KELVOR_FAITHFUL_INLINE DD endpoint_argument(const EndpointOrder& o, const EndpointZero& z,
                                            DD multiple) noexcept {
    if (!Middle) return mul(o.v, z.j);
    const DD scaled = multiple.lo == 0.0 ? mul(kHalfPiDD, multiple.hi) : mul(kHalfPiDD, multiple);
    return mul(o.v, z.mu.lo == 0.0 ? add(scaled, -z.mu.hi) : add(scaled, neg(z.mu)));
}

// The same for a block, whose multiples M are exact doubles and whose μ has no
// low part exactly when the series are short.
template <bool Middle, bool Short, int W>
KELVOR_FAITHFUL_INLINE DDT<Lanes<W>> endpoint_argument(const EndpointOrder& o,
                                                       const EndpointZeroT<Lanes<W>>& z,
                                                       Lanes<W> multiple) noexcept {
    using L = Lanes<W>;
    if (!Middle) return mul(splat<L>(o.v), z.j);
    const DDT<L> scaled = mul(splat<L>(kHalfPiDD), multiple);
    return mul(splat<L>(o.v), Short ? add(scaled, -z.mu.hi) : add(scaled, neg(z.mu)));
}

// One interior node before rounding: the angle from the family's own end
// (θ for Lobatto and RadauNear, φ = π − θ for RadauFar), cos of it, and w.
template <typename T>
struct EndpointNodeT {
    DDT<T> angle;
    DDT<T> x;
    DDT<T> weight;
};
using EndpointNodeDD = EndpointNodeT<double>;

template <bool Middle, typename T>
KELVOR_FAITHFUL_INLINE EndpointNodeT<T> endpoint_finish(const EndpointOrder& o,
                                                        const EndpointZeroT<T>& z, DDT<T> base,
                                                        const SinCosT<T>& sc) noexcept {
    const T t = Middle ? add(splat<T>(kHalfPiDD), neg(base)).hi : base.hi;
    const T s = t * t;
    const T delta = t * (o.eps * endpoint_poly(o.shift, s));
    const T weight_excess = o.eps * endpoint_poly(o.weight, s);  // θ'(t)·sin θ/sin t − 1
    const T d2 = delta * delta;
    const T cos_tail = d2 * (-0.5 + d2 * 0.041666666666666664);  // cos δ − 1
    const T sin_tail =
        delta * d2 * (-0.16666666666666666 + d2 * 0.008333333333333333);  // sin δ − δ
    // Near the end: angle = t + δ, x = cos(t + δ); sin t = sin t.
    // Near the middle: angle = π/2 − (γ − δ), x = sin(γ − δ); sin t = cos γ.
    const DDT<T> c = Middle ? sc.sin : sc.cos;  // x = c·cos δ − d·sin δ
    const DDT<T> d = Middle ? sc.cos : sc.sin;  // sin t
    EndpointNodeT<T> node;
    const DDT<T> x = add(c, neg(mul(d, delta)));
    node.x = fast_two_sum(x.hi, x.lo + (c.hi * cos_tail - d.hi * sin_tail));
    node.angle = Middle ? add(splat<T>(kHalfPiDD), neg(add(base, -delta))) : add(base, delta);
    // w = C_n · sin t · factor · (1 + factor_excess)(1 + κ^{2a} − 1)(1 + weight_excess)
    const T g1 = o.kappa2m1 + weight_excess + o.kappa2m1 * weight_excess;
    const T excess = g1 + z.factor_excess + g1 * z.factor_excess;
    const DDT<T> w =
        z.tabulated ? mul(mul(splat<T>(o.scale), d), z.factor) : mul(splat<T>(o.scale_pi), d);
    node.weight = fast_two_sum(w.hi, w.lo + w.hi * excess);
    return node;
}

// The rounding test of a value v = hi + lo of either sign whose exact value
// lies within e = rel·|hi| + abs of it: both ends of [v − e, v + e], formed as
// hi + (lo ± e), must round to hi (rounding is monotonic, so every point
// between them does too). Both ends, unlike the one-sided test of
// rounding_test.hpp, because the part of the bound in 1/n² may exceed a
// quarter ulp of x next to x = 0 at the lowest orders. lo ± e costs at most
// 2^-53·(|lo| + e) in its own rounding, which the bound's 1 % enlargement
// covers (e is at least 2^-67 of the value, |lo| at most 2^-53 of it). The
// first form says which end leaves doubt: bit 0 the upper, bit 1 the lower.
KELVOR_FAITHFUL_INLINE unsigned endpoint_doubt_ends(DD v, double rel, double abs) noexcept {
    const double e = std::fabs(v.hi) * rel + abs;
    return (differs(v.hi + (v.lo + e), v.hi) ? 1U : 0U) |
           (differs(v.hi + (v.lo - e), v.hi) ? 2U : 0U);
}
template <int W>
KELVOR_FAITHFUL_INLINE LaneMask<W> endpoint_in_doubt(DDT<Lanes<W>> v, double rel,
                                                     double abs) noexcept {
    const Lanes<W> e = v.hi * unit_with_sign_of(v.hi) * rel + abs;
    return differs(v.hi + (v.lo + e), v.hi) | differs(v.hi + (v.lo - e), v.hi);
}

// Accurate: with the second phase's sine and cosine (sincos.hpp, sincos_accurate).
template <int A, bool Accurate>
KELVOR_FAITHFUL_INLINE EndpointNodeDD endpoint_node_dd_a(const EndpointOrder& o,
                                                         unsigned long i) noexcept {
    const EndpointZero z = endpoint_zero<A>(i);
    const auto sine_cosine = [](DD t) { return Accurate ? sincos_accurate(t) : sincos(t); };
    if (endpoint_near_middle(o, i)) {
        const DD base = endpoint_argument<true>(o, z, endpoint_middle_multiple(o, i));
        return endpoint_finish<true>(o, z, base, sine_cosine(base));
    }
    const DD base = endpoint_argument<false>(o, z, DD{0.0, 0.0});
    return endpoint_finish<false>(o, z, base, sine_cosine(base));
}

template <bool Accurate = false>
inline EndpointNodeDD endpoint_node_dd(const EndpointOrder& o, unsigned long i) noexcept {
    return o.a == 1 ? endpoint_node_dd_a<1, Accurate>(o, i) : endpoint_node_dd_a<0, Accurate>(o, i);
}

// Nodes i0 … i0 + count − 1 (count ≤ kEndpointBlock) of one family and one
// regime, i0 > 20 and all indices below 2^50, one per lane (the lanes beyond
// count repeat the last node): the same operations as endpoint_node_dd lane by
// lane, so the same bits. Writes x (of the family's own angle) and w. A
// function of its own for each variant, so that the compiler allots the
// registers of each apart.
template <int A, bool Middle, bool Short>
[[gnu::noinline]] LaneMask<kEndpointBlock> endpoint_block(const EndpointOrder& o, unsigned long i0,
                                                          int count, double* xs,
                                                          double* ws) noexcept {
    using L = Lanes<kEndpointBlock>;
    alignas(64) double steps[kEndpointBlock];
    for (int l = 0; l < kEndpointBlock; ++l) steps[l] = l < count ? l : count - 1;
    const L step = L::load(steps);
    const L h = L(static_cast<double>(i0) + (A == 1 ? 0.25 : -0.25)) + step;
    const DD m0 = endpoint_middle_multiple(o, i0);  // exact in its high part below 2^52
    const EndpointZeroT<L> z = endpoint_series_zero<A, Short, L>(h);
    const DDT<L> arg = endpoint_argument<Middle, Short>(o, z, m0.hi - (step + step));
    const EndpointNodeT<L> node = endpoint_finish<Middle>(o, z, arg, sincos(arg));
    node.x.hi.store(xs);
    node.weight.hi.store(ws);
    return endpoint_in_doubt(node.x, o.bounds.rel, o.bounds.angle_abs) |
           endpoint_in_doubt(node.weight, o.bounds.weight_rel, 0.0);
}

// --- the rules, node by node ----------------------------------------------------------

// A node of a Lobatto or Radau rule, rounded: θ, π − θ, x = cos θ and w.
struct EndpointNode {
    double theta;
    double theta_mirror;
    double x;
    double weight;
};

// 2/d for an exact integer d = p·q (p, q < 2^64), to double-double accuracy.
KELVOR_FAITHFUL_INLINE double two_over_product(unsigned long p, unsigned long q) noexcept {
    return dd_div(DD{2.0, 0.0}, mul(exact_integer_plus(p, 0.0), exact_integer_plus(q, 0.0))).hi;
}

KELVOR_FAITHFUL_INLINE EndpointNode endpoint_mirror(const EndpointNode& p) noexcept {
    return {p.theta_mirror, p.theta, -p.x, p.weight};
}

// Marks value v of a node in doubt where the rounding test cannot rule out a
// midpoint, on the side (or sides) of hi where it cannot.
KELVOR_FAITHFUL_INLINE void endpoint_note_doubt(endpoint_detail::NodeDoubt& doubt, unsigned v,
                                                DD value, double rel, double abs) noexcept {
    const unsigned ends = endpoint_doubt_ends(value, rel, abs);
    if (ends == 0) return;
    doubt.values |= 1U << v;
    doubt.side[v] = ends == 1U ? 1 : ends == 2U ? -1 : 0;
}

// The second phase of index i of `o` with values in doubt: the expansion
// again, with the accurate sine and cosine, and each value in doubt tested
// against the second phase's bound (error_bound.hpp); those it settles take its
// rounding, the others stay in doubt for the precise path, with the second
// phase's value, sides and low part of x. Rare (about one node in 10^4 at
// large orders): kept out of the node's own code.
[[gnu::noinline]] void endpoint_second_phase(const EndpointOrder& o, unsigned long i,
                                             EndpointNode& rounded,
                                             endpoint_detail::NodeDoubt& doubt) noexcept {
    const EndpointNodeDD d = endpoint_node_dd<true>(o, i);
    const DD values[4] = {d.angle, add(kPiDD, neg(d.angle)), d.x, d.weight};
    double* out[4] = {&rounded.theta, &rounded.theta_mirror, &rounded.x, &rounded.weight};
    const double rel =
        1.01 * endpoint_detail::second_phase_relative_bound(i);  // 1 %: the test's own roundings
    const double weight_rel = 1.01 * endpoint_detail::second_phase_weight_bound(o.n, i);
    for (unsigned v = 0; v < 4; ++v) {
        if (!(doubt.values & (1U << v))) continue;
        *out[v] = values[v].hi;
        const unsigned ends = v == 3 ? endpoint_doubt_ends(values[v], weight_rel, 0.0)
                                     : endpoint_doubt_ends(values[v], rel, o.bounds.angle_abs);
        if (ends == 0) {
            doubt.values &= ~(1U << v);
        } else {
            doubt.side[v] = ends == 1U ? 1 : ends == 2U ? -1 : 0;
        }
    }
    doubt.x_lo = d.x.lo;
}

// Index i of `o`, each value rounded once from its double-double after the
// rounding test; those in doubt go to the second phase where it runs, and what
// is still in doubt to the precise path (precise_path.hpp), which counts
// interior nodes from θ = 0 of the Lobatto or left Radau rule: RadauFar's node
// i is its node n − i, angle θ = π − φ and x negated.
inline EndpointNode endpoint_decided(const EndpointOrder& o, unsigned long i) noexcept {
    const EndpointNodeDD d = endpoint_node_dd(o, i);
    const DD mirror = add(kPiDD, neg(d.angle));
    EndpointNode rounded{d.angle.hi, mirror.hi, d.x.hi, d.weight.hi};
    endpoint_detail::NodeDoubt doubt;
    const TestBounds& b = o.bounds;
    // The centre of an odd Lobatto order has θ = π/2 and x = 0 exactly (its caller sets them).
    if (o.family != EndpointFamily::Lobatto || (o.n - 1) - i != i) {
        endpoint_note_doubt(doubt, 0, d.angle, b.rel, b.angle_abs);
        endpoint_note_doubt(doubt, 1, mirror, b.rel, b.angle_abs);
        endpoint_note_doubt(doubt, 2, d.x, b.rel, b.angle_abs);
    }
    endpoint_note_doubt(doubt, 3, d.weight, b.weight_rel, 0.0);
    if (doubt.values == 0) return rounded;
    doubt.x_lo = d.x.lo;
    if (endpoint_detail::second_phase_runs(o.n, i)) {
        endpoint_second_phase(o, i, rounded, doubt);
        if (doubt.values == 0) return rounded;
    }
    const bool far = o.family == EndpointFamily::RadauFar;
    if (!far) {
        const endpoint_detail::NodeValues v = endpoint_detail::decide_node(
            o.family == EndpointFamily::Lobatto, o.n, i,
            {rounded.theta, rounded.theta_mirror, rounded.x, rounded.weight}, doubt);
        return {v.theta, v.theta_mirror, v.x, v.weight};
    }
    endpoint_detail::NodeDoubt left;
    left.values = ((doubt.values & 1U) << 1) | ((doubt.values >> 1) & 1U) | (doubt.values & 12U);
    left.side[0] = doubt.side[1];
    left.side[1] = doubt.side[0];
    left.side[2] = -doubt.side[2];
    left.side[3] = doubt.side[3];
    left.x_lo = -doubt.x_lo;
    const endpoint_detail::NodeValues v = endpoint_detail::decide_node(
        false, o.n, o.n - i, {rounded.theta_mirror, rounded.theta, -rounded.x, rounded.weight},
        left);
    return {v.theta_mirror, v.theta, -v.x, v.weight};
}

KELVOR_FAITHFUL_INLINE EndpointNode endpoint_row(const double* row) noexcept {
    return {row[0], row[1], row[2], row[3]};
}

// Lobatto node k (k = 1 nearest x = +1) of the n-point rule, 2 ≤ n, 1 ≤ k ≤ n.
// `o` is endpoint_order(n, Lobatto) (unused for n ≤ the tabulated orders).
inline EndpointNode lobatto_node(const EndpointOrder& o, unsigned long n,
                                 unsigned long k) noexcept {
    if (k == 1 || k == n) {
        const EndpointNode end{0.0, kPiDD.hi, 1.0, two_over_product(n, n - 1)};
        return k == 1 ? end : endpoint_mirror(end);
    }
    const bool lower = k - 1 <= n - k;
    const unsigned long kk = lower ? k : n + 1 - k;
    EndpointNode p;
    if (n <= EndpointMaxTabulatedOrder) {
        p = endpoint_row(LobattoNodes + 4 * (LobattoOffset[n] + (kk - 2)));
    } else {
        p = endpoint_decided(o, kk - 1);
        if (kk - 1 == n - kk) {  // the centre of an odd order: θ = π/2 and x = 0 exactly
            p.theta = kHalfPiDD.hi;
            p.theta_mirror = kHalfPiDD.hi;
            p.x = 0.0;
        }
    }
    return lower ? p : endpoint_mirror(p);
}

// Left Radau node k (fixed node k = n at x = −1) of the n-point rule, 1 ≤ k ≤ n.
// `near` and `far` are endpoint_order(n, RadauNear / RadauFar).
inline EndpointNode radau_left_node(const EndpointOrder& near, const EndpointOrder& far,
                                    unsigned long n, unsigned long k) noexcept {
    if (k == n) return {kPiDD.hi, 0.0, -1.0, two_over_product(n, n)};
    if (n <= EndpointMaxTabulatedOrder)
        return endpoint_row(RadauNodes + 4 * (RadauOffset[n] + (k - 1)));
    if (k <= n / 2) return endpoint_decided(near, k);
    // From θ = π: the family's angle is φ = π − θ.
    return endpoint_mirror(endpoint_decided(far, n - k));
}

// --- the rules as the whole-rule driver runs them -----------------------------------------

// Node k (counted from x = +1) of a rule of order n above the tabulated ones,
// given the orders of its families (`first`: Lobatto or RadauNear; `second`:
// RadauFar).
inline EndpointNode endpoint_node(endpoint_detail::Rule rule, const EndpointOrder& first,
                                  const EndpointOrder& second, unsigned long n,
                                  unsigned long k) noexcept {
    if (rule == endpoint_detail::Rule::lobatto) return lobatto_node(first, n, k);
    if (rule == endpoint_detail::Rule::radau_left) return radau_left_node(first, second, n, k);
    return endpoint_mirror(radau_left_node(first, second, n, n + 1 - k));
}

// The centre of an odd Lobatto order has x = 0 exactly.
KELVOR_FAITHFUL_INLINE bool endpoint_is_centre(const EndpointOrder& o, unsigned long i) noexcept {
    return o.family == EndpointFamily::Lobatto && (o.n - 1) - i == i;
}

// The orders of a rule's families (first: Lobatto or RadauNear; second:
// RadauFar); not needed, and left empty, for the tabulated orders.
inline std::pair<EndpointOrder, EndpointOrder> orders_of(endpoint_detail::Rule rule,
                                                         unsigned long n) noexcept {
    if (n <= EndpointMaxTabulatedOrder) return {EndpointOrder{}, EndpointOrder{}};
    if (rule == endpoint_detail::Rule::lobatto)
        return {endpoint_order(n, EndpointFamily::Lobatto), EndpointOrder{}};
    return {endpoint_order(n, EndpointFamily::RadauNear),
            endpoint_order(n, EndpointFamily::RadauFar)};
}

// Indices [i0, i0 + count) of one regime of `o` (near the middle or not, short
// series or not), count ≤ kEndpointBlock, handed to store(i, x, w).
template <typename Store>
KELVOR_FAITHFUL_INLINE void endpoint_store_block(const EndpointOrder& o, unsigned long i0,
                                                 int count, bool middle, bool short_series,
                                                 Store store) noexcept {
    alignas(64) double xs[kEndpointBlock], ws[kEndpointBlock];
    LaneMask<kEndpointBlock> doubt;
    switch ((o.a == 1 ? 4 : 0) + (middle ? 2 : 0) + (short_series ? 1 : 0)) {
        case 0: doubt = endpoint_block<0, false, false>(o, i0, count, xs, ws); break;
        case 1: doubt = endpoint_block<0, false, true>(o, i0, count, xs, ws); break;
        case 2: doubt = endpoint_block<0, true, false>(o, i0, count, xs, ws); break;
        case 3: doubt = endpoint_block<0, true, true>(o, i0, count, xs, ws); break;
        case 4: doubt = endpoint_block<1, false, false>(o, i0, count, xs, ws); break;
        case 5: doubt = endpoint_block<1, false, true>(o, i0, count, xs, ws); break;
        case 6: doubt = endpoint_block<1, true, false>(o, i0, count, xs, ws); break;
        default: doubt = endpoint_block<1, true, true>(o, i0, count, xs, ws); break;
    }
    // The lanes in doubt again one by one: the same operations, then the
    // precise path where the test flags them.
    if (any(doubt)) {
        for (int l = 0; l < count; ++l) {
            if (!lane_set(doubt, l)) continue;
            const EndpointNode node = endpoint_decided(o, i0 + static_cast<unsigned long>(l));
            xs[l] = node.x;
            ws[l] = node.weight;
        }
    }
    for (int l = 0; l < count; ++l) store(i0 + l, xs[l], ws[l]);
}

// Stretches at least this long go through a block even when shorter than one
// (its last lanes repeat the last node): a block of 32 lanes then still costs
// less than eight nodes one by one.
constexpr unsigned long kEndpointPartialBlock = 8;

// Family indices i ∈ [i_begin, i_end) of `o`, each handed to store(i, x, w)
// with x = cos of the family's angle. The indices above 20 of each regime go
// in blocks, the last block of a stretch ending where the stretch ends (it may
// repeat indices of the block before, with the same values), a stretch shorter
// than a block in one partial block; the rest, and stretches of fewer than
// kEndpointPartialBlock indices, one by one.
template <typename Store>
KELVOR_FAITHFUL_INLINE void endpoint_family_run(const EndpointOrder& o, unsigned long i_begin,
                                                unsigned long i_end, Store store) noexcept {
    const auto one_by_one = [&](unsigned long begin, unsigned long end) {
        for (unsigned long i = begin; i < end; ++i) {
            const EndpointNode node = endpoint_decided(o, i);
            store(i, node.x, node.weight);
        }
        return std::max(begin, end);
    };
    unsigned long i = i_begin;
    if (o.n < kMaxExactIndexOrder) {
        i = one_by_one(i, std::min(i_end, 21UL));
        // The regimes change where the series become short and where the
        // middle begins (endpoint_near_middle), in either order.
        const unsigned long middle_begin = o.n / 4 + 1;
        const unsigned long cuts[3] = {std::min(kEndpointShortSeries, middle_begin),
                                       std::max(kEndpointShortSeries, middle_begin), i_end};
        for (const unsigned long cut : cuts) {
            const unsigned long end = std::min(cut, i_end);
            if (end <= i) continue;
            const bool middle = endpoint_near_middle(o, i);
            const bool short_series = i >= kEndpointShortSeries;
            if (end - i < kEndpointPartialBlock) {
                i = one_by_one(i, end);
                continue;
            }
            if (end - i < kEndpointBlock) {
                endpoint_store_block(o, i, static_cast<int>(end - i), middle, short_series, store);
                i = end;
                continue;
            }
            cover_with_blocks(i, end, kEndpointBlock, [&](unsigned long k0) {
                endpoint_store_block(o, k0, kEndpointBlock, middle, short_series, store);
            });
            i = end;
        }
    }
    one_by_one(i, i_end);
}

// A Lobatto or Radau rule of one order, for the driver: Lobatto is mirrored
// (indices up to the centre, each stored on both sides), Radau is not (every
// index m = 1 … n, position n − m). Indices are the nodes k counted from x = +1;
// interior ones map onto a family's own index i (Lobatto: i = k − 1; Radau: the
// left rule's node k' = k (left) or n + 1 − k (right) is RadauNear's i = k' for
// 2k' ≤ n and RadauFar's i = n − k' beyond).
class EndpointEvaluator final : public engine::Evaluator {
  public:
    EndpointEvaluator(endpoint_detail::Rule rule, unsigned long n) noexcept
        : Evaluator(rule == endpoint_detail::Rule::lobatto, 1, kEndpointBlock),
          rule_(rule),
          n_(n),
          first_(orders_of(rule, n).first),
          second_(orders_of(rule, n).second) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        const unsigned long n = n_;
        const auto put = [&t](unsigned long p, double x, double w) {
            t.x[p - t.start] = x;
            t.w[p - t.start] = w;
        };
        // The fixed end nodes and the tabulated orders, one by one.
        const auto single = [&](unsigned long k) {
            const EndpointNode node = endpoint_node(rule_, first_, second_, n, k);
            if (run.right) put(n - k, node.x, node.weight);
            if (run.left) put(k - 1, -node.x, node.weight);
        };
        if (n <= EndpointMaxTabulatedOrder) {
            for (unsigned long k = run.m_begin; k < run.m_end; ++k) single(k);
            return;
        }
        unsigned long m = run.m_begin, m_end = run.m_end;
        if (rule_ == endpoint_detail::Rule::lobatto) {
            if (m == 1) single(m++);
            // k = i + 1; the centre of an odd order has x = 0 exactly.
            endpoint_family_run(first_, m - 1, m_end - 1, [&](unsigned long i, double x, double w) {
                const double xx = endpoint_is_centre(first_, i) ? 0.0 : x;
                if (run.right) put(n - 1 - i, xx, w);
                if (run.left) put(i, -xx, w);
            });
            return;
        }
        const bool left = rule_ == endpoint_detail::Rule::radau_left;
        // The fixed node: k = n (left) or k = 1 (right).
        if (left && m_end == n + 1) single(--m_end);
        if (!left && m == 1) single(m++);
        if (m >= m_end) return;
        // Left rule: k' = m; right rule: k' = n + 1 − m. RadauNear serves k' ≤ n/2.
        const unsigned long half = n / 2;
        if (left) {
            // m ∈ [m, min(m_end, half + 1)): i = m, position n − i, x = cos θ.
            const unsigned long near_end = std::min(m_end, half + 1);
            if (m < near_end)
                endpoint_family_run(first_, m, near_end,
                                    [&](unsigned long i, double x, double w) { put(n - i, x, w); });
            // m ∈ [max(m, half + 1), m_end): i = n − m, position i, x = −cos φ.
            const unsigned long far_begin = std::max(m, half + 1);
            if (far_begin < m_end)
                endpoint_family_run(second_, n - m_end + 1, n - far_begin + 1,
                                    [&](unsigned long i, double x, double w) { put(i, -x, w); });
        } else {
            // k' = n + 1 − m ≤ half ⇔ m ≥ n + 1 − half: i = n + 1 − m, position n − m = i − 1, x =
            // −cos θ.
            const unsigned long near_begin = std::max(m, n + 1 - half);
            if (near_begin < m_end)
                endpoint_family_run(
                    first_, n + 1 - m_end + 1, n + 1 - near_begin + 1,
                    [&](unsigned long i, double x, double w) { put(i - 1, -x, w); });
            // m < n + 1 − half: i = n − k' = m − 1, position n − m = n − 1 − i, x = cos φ.
            const unsigned long far_end = std::min(m_end, n + 1 - half);
            if (m < far_end)
                endpoint_family_run(
                    second_, m - 1, far_end - 1,
                    [&](unsigned long i, double x, double w) { put(n - 1 - i, x, w); });
        }
    }

  private:
    endpoint_detail::Rule rule_;
    unsigned long n_;
    EndpointOrder first_;
    EndpointOrder second_;
};

FaithfulPair pair_entry(endpoint_detail::Rule rule, unsigned long n, unsigned long k) noexcept {
    const std::pair<EndpointOrder, EndpointOrder> o = orders_of(rule, n);
    const EndpointNode p = endpoint_node(rule, o.first, o.second, n, k);
    return {p.theta, p.x, p.weight};
}

engine::Status slice_entry(endpoint_detail::Rule rule, unsigned long n, unsigned long start,
                           unsigned long stop, double* x, double* w,
                           const engine::Options& options) noexcept {
    return engine::run(EndpointEvaluator(rule, n), n, start, stop, x, w, options);
}

const engine::Evaluator& evaluator_entry(endpoint_detail::Rule rule, unsigned long n,
                                         engine::EvaluatorSlot& slot) noexcept {
    return engine::emplace<EndpointEvaluator>(slot, rule, n);
}

template <bool Accurate>
void expansion_values_entry(endpoint_detail::Rule rule, unsigned long n, unsigned long k,
                            DoubleDouble out[4]) noexcept {
    const std::pair<EndpointOrder, EndpointOrder> o = orders_of(rule, n);
    const bool far = rule != endpoint_detail::Rule::lobatto && k > n / 2;
    const EndpointNodeDD d = rule == endpoint_detail::Rule::lobatto
                                 ? endpoint_node_dd<Accurate>(o.first, k - 1)
                             : far ? endpoint_node_dd<Accurate>(o.second, n - k)
                                   : endpoint_node_dd<Accurate>(o.first, k);
    const DD mirror = add(kPiDD, neg(d.angle));
    const DD theta = far ? mirror : d.angle;
    const DD theta_mirror = far ? d.angle : mirror;
    const DD x = far ? neg(d.x) : d.x;
    out[0] = {theta.hi, theta.lo};
    out[1] = {theta_mirror.hi, theta_mirror.lo};
    out[2] = {x.hi, x.lo};
    out[3] = {d.weight.hi, d.weight.lo};
}

// The kernel of the build that includes this header.
constexpr endpoint_detail::Kernel kThisBuild{&pair_entry, &slice_entry, &evaluator_entry,
                                             &expansion_values_entry<false>,
                                             &expansion_values_entry<true>};

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_EVALUATOR_HPP
