// kelvor — Gauss–Legendre quadrature rules, exactly and fast.
//
// The n-point rule integrates polynomials of degree < 2n exactly on [-1, 1]:
//     ∫ f(x) dx ≈ Σ w_k f(x_k),   x_k = cos θ_k the zeros of the Legendre polynomial P_n.
// Nodes are carried as angles θ ∈ [0, π]; the k-th node counted from x = +1 has
// the k-th smallest angle.
//
// All functions are pure: they read only constant tables, keep no state, and may
// be called from any number of threads at once.
#ifndef KELVOR_KELVOR_HPP
#define KELVOR_KELVOR_HPP

#include <cmath>
#include <utility>
#include <vector>

namespace kelvor {

// One node–weight pair: the node's angle θ in radians and its quadrature weight.
struct QuadPair {
    double theta;
    double weight;

    // A pair with both fields 0.0.
    QuadPair() noexcept : theta(0.0), weight(0.0) {}
    // Stores both values unchanged; validates nothing.
    QuadPair(double theta_, double weight_) noexcept : theta(theta_), weight(weight_) {}

    // The node in x-space, cos θ, by the C library's double cos.
    double x() noexcept { return std::cos(theta); }
};

// The k-th node–weight pair (k = 1 nearest x = +1) of the n-point rule.
//
// n ≤ 100 is answered from tables of correctly rounded values; every larger n by
// a closed-form asymptotic evaluation accurate to about 2 ulp in θ and 3 ulp in the
// weight. Nodes with k > (n + 1)/2 are the reflections π − θ of their mirror
// nodes (one double subtraction) and carry bit-identical weights.
//
// Valid input: n ≥ 1 and 1 ≤ k ≤ n. Anything else returns a pair of quiet NaNs
// and reads nothing outside the tables. Constant time, no allocation, no throw.
QuadPair GLPair(unsigned long n, unsigned long k) noexcept;

// The whole n-point rule: `first` the nodes ascending in x (first element nearest
// -1), `second` the weights beside them. Element k - 1 is GLPair(n, n + 1 - k)
// converted to x, bit for bit, whatever the number of OpenMP threads.
//
// O(n) work in one OpenMP parallel loop; the result owns exactly 2n doubles.
// Throws std::length_error ("cannot create std::vector larger than max_size()")
// for n > 2^60 - 1 before allocating anything, std::bad_alloc when memory runs out.
std::pair<std::vector<double>, std::vector<double>> roots_legendre(unsigned long n);

// Output positions [start, stop) of the n-point rule, written to x[0 … stop − start)
// and w[0 … stop − start): the same bits as elements start … stop − 1 of
// roots_legendre(n), so a rule can be produced piece by piece (on many cores or
// many machines) without ever existing whole. Requires start ≤ stop ≤ n and
// 2^60 > n; writes nothing when start = stop. One OpenMP parallel loop.
void roots_legendre_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                          double* w) noexcept;

// The n-point rule by Newton iteration on the three-term recurrence: an
// independent O(n²) reference. Writes elements 0 … n - 1 of `nodes` (ascending)
// and `weights`; writes nothing for n ≤ 0 (null buffers are then allowed).
// One OpenMP parallel loop over the half rule; results do not depend on the
// number of threads. Allocates nothing, throws nothing.
void roots_legendre_brute(int n, double* nodes, double* weights) noexcept;

}  // namespace kelvor

#endif  // KELVOR_KELVOR_HPP
