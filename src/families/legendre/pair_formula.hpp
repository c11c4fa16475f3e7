// The asymptotic node–weight formula for orders above 100, written once over a
// lane type D: `double` for a single pair, or a SIMD vector of doubles
// (simd/lanes.hpp) evaluating several consecutive indices side by side.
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
#ifndef KELVOR_FAMILIES_LEGENDRE_PAIR_FORMULA_HPP
#define KELVOR_FAMILIES_LEGENDRE_PAIR_FORMULA_HPP

#include "families/legendre/asymptotic_coefficients.hpp"
#include "families/legendre/polynomials.hpp"
#include "numeric/limits.hpp"

namespace kelvor {
namespace {

// j_{0,k} by McMahon's expansion in u = 1/β, β = π(k − ¼).
template <typename D>
inline D bessel_zero_series(D beta) noexcept {
    const D u = D(1.0) / beta;
    const D u2 = u * u;
    const D t = horner(u2, coefficients::kMcMahon);
    return t * u + beta;
}

// J1(j_{0,k})² as a series in e = 1/(k − ¼).
template <typename D>
inline D bessel_j1_squared_series(D h) noexcept {
    const D e = D(1.0) / h;
    const D e2 = e * e;
    D t = horner(e2, coefficients::kJ1SquaredTail);
    const D e4 = e2 * e2;
    t = t * e4 + D(coefficients::kJ1SquaredLead);
    return t * e;
}

// The quantities of the order alone, v = 1/(N + ½) with N = n as the nearest
// double (n read as unsigned), and the two products of v that every pair uses.
// Forming them once per rule instead of once per pair changes no bit: each is
// the same rounded operation on the same operands.
struct OrderScale {
    double v;      // 1/(N + ½)
    double v2;     // v·v
    double two_v;  // v + v, exactly 2v
};

inline OrderScale order_scale(unsigned long n) noexcept {
    const double N = nearest_double(n);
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

#endif  // KELVOR_FAMILIES_LEGENDRE_PAIR_FORMULA_HPP
