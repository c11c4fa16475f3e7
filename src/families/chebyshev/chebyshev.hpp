// Gauss–Chebyshev rules of the four kinds, correctly rounded, in constant time
// per node: the Gauss–Jacobi rules of (α, β) = (−½, −½), (½, ½), (−½, ½) and
// (½, −½), whose nodes and weights are closed forms in cosines of rational
// multiples of π. With node k = 1 nearest x = +1, x = cos θ:
//   first kind:  θ_k = (2k − 1)π/(2n),     w_k = π/n;
//   second kind: θ_k = kπ/(n + 1),         w_k = π/(n + 1) · sin²θ_k;
//   third kind:  θ_k = (2k − 1)π/(2n + 1), w_k = 4π/(2n + 1) · cos²(θ_k/2);
//   fourth kind: θ_k = 2kπ/(2n + 1),       w_k = 4π/(2n + 1) · sin²(θ_k/2).
// Every θ, x and w is the double nearest its exact value: the cosine of the
// exact angle (reduced to [0, π/4] in integers first), not cos of a rounded θ.
// Internal, not installed.
#ifndef KELVOR_FAMILIES_CHEBYSHEV_HPP
#define KELVOR_FAMILIES_CHEBYSHEV_HPP

#include "engine/rule_engine.hpp"
#include "kelvor/faithful.hpp"

namespace kelvor::chebyshev {

enum class Kind { first = 1, second = 2, third = 3, fourth = 4 };

// Orders from 1 up to below this one: 2(2n + 1) stays below 2^63.
inline constexpr unsigned long kMaxOrder = 1UL << 60;

// θ, x and w of node k (k = 1 nearest x = +1) of the n-point rule, each the
// correctly rounded double. Valid input: 1 ≤ n < kMaxOrder, 1 ≤ k ≤ n;
// anything else returns three quiet NaNs. Constant time (a precise path of a
// few microseconds for about one value in a thousand); no allocation;
// thread-safe.
FaithfulPair pair(Kind kind, unsigned long n, unsigned long k) noexcept;

// Positions [start, stop) of the n-point rule in ascending x (position p is
// node n − p) through the whole-rule driver; requires 1 ≤ n < kMaxOrder and
// start ≤ stop ≤ n. The same values as pair().
engine::Status slice(Kind kind, unsigned long n, unsigned long start, unsigned long stop, double* x,
                     double* w, const engine::Options& options) noexcept;

// The evaluator of the n-point rule that the driver runs (slice's); the same
// requirements.
const engine::Evaluator& evaluator(Kind kind, unsigned long n,
                                   engine::EvaluatorSlot& slot) noexcept;

// The same values from the precise path alone, at 256 bits (512 where those
// do not decide; NaN where neither does): for the tests.
FaithfulPair precise_pair(Kind kind, unsigned long n, unsigned long k) noexcept;

// Totals since the library was loaded, over every thread: values that the
// double-double's rounding test left in doubt, and those of them that the
// precise path could not decide (none is expected: the exact values are
// irrational or doubles, so more bits always decide).
struct Stats {
    unsigned long long in_doubt;
    unsigned long long undecided;
};
Stats stats() noexcept;

}  // namespace kelvor::chebyshev

#endif  // KELVOR_FAMILIES_CHEBYSHEV_HPP
