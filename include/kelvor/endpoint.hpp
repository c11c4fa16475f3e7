// kelvor Gauss–Lobatto and Gauss–Radau rules: quadrature rules on [−1, 1]
// that include one or both end points, every angle, node and weight the
// nearest double to the exact value (as measured against high-precision
// references: no value beyond 1 ulp, and all but a few in a million correctly
// rounded).
//
// * Lobatto, n ≥ 2 points: x = −1 and x = +1 with weight 2/(n(n − 1)), and the
//   n − 2 zeros of P'_{n−1} with weight 2/(n(n − 1) P_{n−1}(x)²); exact for
//   polynomials of degree ≤ 2n − 3. Symmetric: node n + 1 − k is the mirror
//   image of node k (angle π − θ, node −x, the same weight).
// * Radau, n ≥ 1 points, one end fixed. Left (fixed node x = −1, weight 2/n²):
//   the n − 1 zeros of (P_{n−1} + P_n)/(1 + x), with weight
//   (1 − x)/(n² P_{n−1}(x)²). Right: the mirror image of the left rule. Exact
//   for polynomials of degree ≤ 2n − 2. Not symmetric.
//
// Numbering as everywhere in kelvor: node k = 1 is the one nearest x = +1 (the
// smallest angle θ, x = cos θ); whole rules and slices hold the nodes in
// ascending x, position p being node n − p.
//
// Orders up to 64 come from tables of correctly rounded values; larger orders
// from an asymptotic expansion of the nodes (Bessel-function zeros and a
// Liouville transform) carried in double-double, constant time per node for
// every order below 2^64. All functions are pure and may be called from any
// number of threads at once; the results do not depend on the CPU or on the
// number of OpenMP threads.
#ifndef KELVOR_ENDPOINT_HPP
#define KELVOR_ENDPOINT_HPP

#include <utility>
#include <vector>

#include "kelvor/faithful.hpp"

namespace kelvor {

// Which end point a Radau rule fixes: x = −1 (left) or x = +1 (right).
enum class RadauEnd { left, right };

// Node k (1 ≤ k ≤ n, k = 1 nearest x = +1) of the n-point Lobatto rule (n ≥ 2):
// θ, x = cos θ and the weight. Anything else returns three quiet NaNs.
// Constant time, no allocation.
FaithfulPair lobatto_pair(unsigned long n, unsigned long k) noexcept;

// Node k (1 ≤ k ≤ n) of the n-point Radau rule (n ≥ 1) with the given fixed end.
// Anything else returns three quiet NaNs. Constant time, no allocation.
FaithfulPair radau_pair(unsigned long n, unsigned long k, RadauEnd fixed) noexcept;

// Output positions [start, stop) of the n-point rule in ascending x, written to
// x[0 … stop − start) and w[0 … stop − start): the same bits as the pairs (x of
// position p is pair(n, n − p).x). Requires start ≤ stop ≤ n < 2^60; writes
// nothing when start = stop, quiet NaNs for the (non-existent) 1-point Lobatto
// rule. One OpenMP parallel loop.
void roots_lobatto_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                         double* w) noexcept;
void roots_radau_slice(unsigned long n, RadauEnd fixed, unsigned long start, unsigned long stop,
                       double* x, double* w) noexcept;

// The whole rule: nodes ascending in x, weights beside them; n = 0 gives two
// empty vectors. Throws std::domain_error for the 1-point Lobatto rule,
// std::length_error for n > 2^60 − 1, std::bad_alloc when memory runs out.
std::pair<std::vector<double>, std::vector<double>> roots_lobatto(unsigned long n);
std::pair<std::vector<double>, std::vector<double>> roots_radau(unsigned long n, RadauEnd fixed);

}  // namespace kelvor

#endif  // KELVOR_ENDPOINT_HPP
