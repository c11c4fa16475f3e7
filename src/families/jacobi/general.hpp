// Gauss–Jacobi rules for any α, β > −1 at moderate orders: Newton's method in
// double-double on the three-term recurrence, O(n) per node. The path for
// large parameters and small orders, where asymptotic expansions in n do not
// yet hold; internal, not installed.
//
// Weight (1 − x)^α (1 + x)^β on [−1, 1]; node k = 1 nearest x = +1, x = cos θ.
// The weight is the Christoffel number
//   w_k = C_n / f'(θ_k)²,  f(θ) = P_n^(α,β)(cos θ),
//   C_n = 2^(α+β+1) Γ(n+α+1) Γ(n+β+1) / (Γ(n+α+β+1) n!),
// formed as exp(ln C_n − 2 ln |f'|), so that ln w stays finite where w is
// beyond the double range (w is then inf or 0, or a subnormal).
#ifndef KELVOR_FAMILIES_JACOBI_GENERAL_HPP
#define KELVOR_FAMILIES_JACOBI_GENERAL_HPP

#include "engine/rule_engine.hpp"

namespace kelvor::jacobi {

// The range served: orders 1 ≤ n ≤ kGeneralMaxOrder, parameters
// −1 < α, β ≤ kGeneralMaxParameter (finite doubles).
inline constexpr unsigned long kGeneralMaxOrder = 4096;
inline constexpr double kGeneralMaxParameter = 1e4;

// One node: θ, x = cos θ, w and ln w, each rounded once from its double-double.
struct Node {
    double theta;
    double x;
    double weight;
    double log_weight;
};

// Whether (α, β, n) lies in the range above.
bool general_accepts(double alpha, double beta, unsigned long n) noexcept;

// Node k of the n-point rule; for α = β, node k > (n + 1)/2 is the exact
// reflection of node n + 1 − k. Invalid input (see general_accepts, and
// 1 ≤ k ≤ n) returns four quiet NaNs. O(n) time: a few passes of the
// recurrence in double from the asymptotic start and two Sturm counts (about
// 60 counts of a bisection where the start does not fit), then two or three
// double-double evaluations of the recurrence; no allocation; thread-safe.
Node general_node(double alpha, double beta, unsigned long n, unsigned long k) noexcept;

// Positions [start, stop) of the n-point rule in ascending x (position p is
// node n − p) through the whole-rule driver: the x and w of general_node (ln w
// when the options ask for WeightForm::log).
// Requires general_accepts(α, β, n) and start ≤ stop ≤ n. O(n) per node.
engine::Status general_slice(double alpha, double beta, unsigned long n, unsigned long start,
                             unsigned long stop, double* x, double* w,
                             const engine::Options& options) noexcept;

// The evaluator of the n-point rule that the driver runs (general_slice's);
// requires general_accepts(α, β, n). For α = β it is mirrored: the upper half
// is computed and reflected, as general_node does. It stores w, or ln w for
// WeightForm::log (general_node's log_weight).
const engine::Evaluator& general_evaluator(
    double alpha, double beta, unsigned long n, engine::EvaluatorSlot& slot,
    engine::WeightForm form = engine::WeightForm::plain) noexcept;

// μ₀ = 2^(α+β+1) Γ(α+1) Γ(β+1) / Γ(α+β+2), the integral of (1 − x)^α (1 + x)^β
// over [−1, 1] (the weights' sum), from its logarithm in double-double: the
// double nearest it, inf beyond the double range, 0 or a subnormal below.
// Requires α, β > −1 (quiet NaN otherwise). No allocation; thread-safe.
double total_weight(double alpha, double beta) noexcept;

// ln v for a positive normal double v (the weights of the closed-form and
// Legendre rules): its logarithm in double-double, rounded once (within half
// an ulp and a few units of 2^−100 relative of ln v). No allocation;
// thread-safe.
double rounded_log(double v) noexcept;

// Totals since the library was loaded, over every thread: values whose
// rounding the stated error bound leaves in doubt (they keep the
// double-double's rounding, within one ulp: this path has no precise
// fallback yet), and nodes where Newton's method failed to converge inside
// its bracket (none is expected; they keep the last iterate).
struct GeneralStats {
    unsigned long long in_doubt;
    unsigned long long not_converged;
};
GeneralStats general_stats() noexcept;

}  // namespace kelvor::jacobi

#endif  // KELVOR_FAMILIES_JACOBI_GENERAL_HPP
