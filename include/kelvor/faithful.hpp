// kelvor faithful rules: every angle, node and weight within one unit in the
// last place of the exact value, and almost always the nearest double to it.
//
// An addition beside the fast path of kelvor.hpp, which stays as it is. Orders
// up to 100 come from tables of correctly rounded values; larger orders from
// the same Bessel-zero asymptotics as the fast path with its main terms carried
// in double-double; where that expansion's truncation is not negligible (every
// node of the orders up to 300, the nodes nearest x = 0 up to order 700) from
// tables of correctly rounded values too.
// The node x is computed from the double-double angle (never as cos of a rounded
// θ), so it keeps its relative accuracy next to x = 0 as well.
//
// The results do not depend on the CPU (fused multiply–add or not) or on the
// number of OpenMP threads.
#ifndef KELVOR_FAITHFUL_HPP
#define KELVOR_FAITHFUL_HPP

#include <utility>
#include <vector>

namespace kelvor {

// One node of a faithful rule: its angle θ (radians), x = cos θ and its weight.
struct FaithfulPair {
    double theta;
    double x;
    double weight;
};

// The k-th node (k = 1 nearest x = +1) of the n-point rule, faithfully rounded:
// θ, x and w each within 1 ulp of the exact value. The upper half (k > (n + 1)/2)
// has θ rounded from π − θ′ of its mirror node in double-double, x = −x′ and the
// same weight; the centre of an odd order is θ = 1.5707963267948966, x = 0.
//
// Valid input: n ≥ 1 and 1 ≤ k ≤ n (every n below 2^64). Anything else returns
// three quiet NaNs. Constant time; no allocation.
FaithfulPair faithful_pair(unsigned long n, unsigned long k) noexcept;

// Output positions [start, stop) of the faithful n-point rule in ascending x, as
// roots_legendre_slice has them: x[i] and w[i] hold position start + i, which is
// node n − start − i of faithful_pair's numbering. Each node is evaluated once even
// when both it and its mirror lie in the range. Requires start ≤ stop ≤ n < 2^60;
// writes nothing when start = stop. One OpenMP parallel loop.
void roots_legendre_faithful_slice(unsigned long n, unsigned long start, unsigned long stop,
                                   double* x, double* w) noexcept;

// The whole faithful n-point rule: nodes ascending in x, weights beside them.
// Throws std::length_error for n > 2^60 - 1, std::bad_alloc when memory runs out.
std::pair<std::vector<double>, std::vector<double>> roots_legendre_faithful(unsigned long n);

}  // namespace kelvor

#endif  // KELVOR_FAITHFUL_HPP
