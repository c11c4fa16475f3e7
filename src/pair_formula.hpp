// The asymptotic node–weight formula for orders above 100, written once over a
// lane type D: `double` for a single pair, or a SIMD vector of doubles
// (simd_lanes.hpp) evaluating several consecutive indices side by side.
//
// D provides +, −, ×, ÷ as single IEEE double operations lane by lane (rounded
// to nearest, never fused into a multiply–add) and construction from a double
// (the same value in every lane). Every function below therefore performs, in
// every lane, exactly the operations of the scalar evaluation in exactly the
// same order, and yields the same bits. The one `sin` per pair lies between
// the two halves, bessel_argument and pair_from_sine: libm's scalar `sin` is
// called lane by lane by the caller.
//
// Internal linkage on purpose: each translation unit (the scalar core and the
// kernels compiled for wider instruction sets) gets its own copy, so code built
// for AVX-512 can never be shared with code that runs on any x86-64.
#ifndef KELVOR_PAIR_FORMULA_HPP
#define KELVOR_PAIR_FORMULA_HPP

namespace kelvor {
namespace {

constexpr double kPi = 3.141592653589793;

// t ← t·z + c over the coefficients from the highest power down; each step is
// a rounded product followed by a rounded sum (never a fused multiply–add).
template <typename D, typename... Lower>
inline D horner(D z, double top, Lower... lower) noexcept {
    D t = D(top);
    ((t = t * z + D(lower)), ...);
    return t;
}

// j_{0,k} by McMahon's expansion in u = 1/β, β = π(k − ¼); coefficients are the
// doubles nearest the exact rationals of the powers u, u³, …, u¹⁷.
template <typename D>
inline D bessel_zero_series(D beta) noexcept {
    const D u = D(1.0) / beta;
    const D u2 = u * u;
    const D t = horner(u2,
                       50922546.24022268,     // 211026030732939549307449949/4144058895591014400
                       -849353.5802991488,    // -3697238718425172707533/4353003041587200
                       18690.476528232066,    // 423748443625564327/22671890841600
                       -567.6444121351834,    // -8249725736393/14533263360
                       25.336414797343906,    // 2092163573/82575360
                       -1.824438767206101,    // -6277237/3440640
                       0.24602864583333334,   // 3779/15360
                       -0.08072916666666667,  // -31/384
                       0.125);                // 1/8
    return t * u + beta;
}

// J1(j_{0,k})² as a series in e = 1/(k − ¼) (Hankel's expansion of J0 at
// McMahon's zero); the e³ coefficient vanishes exactly.
template <typename D>
inline D bessel_j1_squared_series(D h) noexcept {
    const D e = D(1.0) / h;
    const D e2 = e * e;
    D t = horner(e2,
                 0.18539539820634562,       // 4047448388111980703/(2489344000 π^20)
                 -0.026683739370232377,     // -169604793300440821/(7153090560 π^18)
                 0.0049610142326888314,     // 3210742707811/(7188480 π^16)
                 -0.001236323497271754,     // -171497088497/(15206400 π^14)
                 0.0004337107191307463,     // 461797/(1152 π^12)
                 -0.00022896990277211166,   // -172913/(8064 π^10)
                 0.0001989243642459693,     // 151/(80 π^8)
                 -0.00030338042971129027);  // -7/(24 π^6)
    const D e4 = e2 * e2;
    t = t * e4 + D(0.20264236728467555);  // 2/π²
    return t * e;
}

// Fitted corrections on 0 < α ≤ π/2 (a = α²), used exactly as stored: A1..A3 for
// the angle, W1..W3 for the weight. A1 approximates (α cos α − sin α)/(8α³) to a
// relative 1.2e-14; none of them is a truncated Taylor series.
template <typename D>
inline D poly_A1(D a) noexcept {
    return horner(a, -1.2905299627428051e-12, 2.4072468586433013e-10, -3.1314865463599204e-08,
                  2.7557316896206124e-06, -0.00014880952371390914, 0.004166666666651934,
                  -0.0416666666666663);
}
template <typename D>
inline D poly_A2(D a) noexcept {
    return horner(a, 2.20639421781871e-09, -7.530367713737693e-08, 1.6196925945383627e-06,
                  -2.53300326008232e-05, 0.00028211688605756045, -0.002090222483878529,
                  0.008159722217729322);
}
template <typename D>
inline D poly_A3(D a) noexcept {
    return horner(a, -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06,
                  4.184981003295046e-05, -0.0002513952932839659, 0.0012865419854284513,
                  -0.004160121656202043);
}
template <typename D>
inline D poly_W1(D a) noexcept {
    return horner(a, -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10,
                  1.037560669279168e-08, -4.639686475532213e-07, 1.4964459362502864e-05,
                  -0.0003262786595944122, 0.004365079365075981, -0.0305555555555553,
                  0.08333333333333333);
}
template <typename D>
inline D poly_W2(D a) noexcept {
    return horner(a, 3.631174121526548e-12, 7.676435450698932e-11, -7.129128572336422e-09,
                  2.1148388068594716e-07, -3.818179186800454e-06, 4.659695306949684e-05,
                  -0.00040729718561133575, 0.002689594356947297, -0.011111111111121492);
}
template <typename D>
inline D poly_W3(D a) noexcept {
    return horner(a, 2.018267912567033e-09, -4.386471225202067e-08, 5.088983472886716e-07,
                  -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
                  -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848);
}

// The quantities of the order alone, v = 1/(N + ½) with N = n as the nearest
// double (n read as unsigned), and the two products of v that every pair uses.
// Forming them once per rule instead of once per pair changes no bit: each is
// the same rounded operation on the same operands.
struct OrderScale {
    double v;       // 1/(N + ½)
    double v2;      // v·v
    double two_v;   // v + v, exactly 2v
};

inline OrderScale order_scale(unsigned long n) noexcept {
    const double N = static_cast<double>(n);
    const double v = 1.0 / (N + 0.5);
    return OrderScale{v, v * v, v + v};
}

// j_{0,k} and J1(j_{0,k})², both from their series in k (valid for k ≥ 22),
// given h = k − ¼ as computed from the index converted to double.
template <typename D>
struct BesselAtZero {
    D j;  // the zero j_{0,k} of J0
    D J;  // J1(j_{0,k})²
};

template <typename D>
inline BesselAtZero<D> bessel_series(D h) noexcept {
    return BesselAtZero<D>{bessel_zero_series(D(kPi) * h), bessel_j1_squared_series(h)};
}

// α = v·j, the argument of the pair's one sine.
template <typename D>
inline D bessel_argument(const OrderScale& o, D j) noexcept {
    return D(o.v) * j;
}

template <typename D>
struct AngleWeight {
    D theta;
    D weight;
};

// Everything after s = sin α:
//   θ = α + v²(α²/sin α)A1 + v⁴(α⁴/sin³α)A2 + v⁶(α⁶/sin⁵α)A3,
//   w = 2v²(sin α/α)/J1(j)² / (1 + qW1 + q²W2 + q³W3),   q = (vα/sin α)².
// The order of these roundings is part of the result's bit pattern.
template <typename D>
inline AngleWeight<D> pair_from_sine(const OrderScale& o, BesselAtZero<D> b, D alpha,
                                     D s) noexcept {
    const D a = alpha * alpha;
    const D r = b.j / s;
    const D y = D(o.v2) * r;
    const D y2 = y * y;
    const D p = y * alpha;
    const D R = b.J * r;
    const D theta = ((((poly_A3(a) * y2 + poly_A2(a)) * y2 + poly_A1(a)) * p) + b.j) * D(o.v);
    D W = poly_W3(a) * y2;
    W = W + poly_W2(a);
    W = W * y2;
    W = W + poly_W1(a);
    const D E = (y2 * R) * W + R;
    const D weight = D(o.two_v) / E;
    return AngleWeight<D>{theta, weight};
}

}  // namespace
}  // namespace kelvor

#endif  // KELVOR_PAIR_FORMULA_HPP
