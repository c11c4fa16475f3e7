// Gauss–Lobatto and Gauss–Radau rules: the public functions of
// kelvor/endpoint.hpp, their evaluator factories and slice functions for the
// driver, and the run-time choice of kernel build.
#include "kelvor/endpoint.hpp"

#include <limits>
#include <stdexcept>

#include "engine/rule_engine.hpp"
#include "families/endpoint/detail.hpp"
#include "families/endpoint/rules.hpp"
#include "simd/cpu.hpp"

namespace kelvor {
namespace endpoint_detail {

// The static reference is initialised once, on the first call, so the CPU check runs only once and
// every later call returns the same kernel; the candidates start with Dekker's build, which runs
// on any CPU.
const Kernel& active_kernel() noexcept {
    static const Kernel& chosen =
        simd::fastest<Kernel>({&dekker_kernel, &fma_kernel, KELVOR_AVX512_BUILD(avx512_kernel)});
    return chosen;
}

}  // namespace endpoint_detail

namespace {

using endpoint_detail::Rule;

// Any value other than RadauEnd::left selects the right rule.
Rule radau_rule(RadauEnd fixed) noexcept {
    return fixed == RadauEnd::left ? Rule::radau_left : Rule::radau_right;
}

// Fills θ, x and w of a FaithfulPair with quiet NaNs; it is returned for an order or index that
// has no node.
FaithfulPair nan_pair() noexcept {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
}

// There is no 1-point Lobatto rule: its positions get quiet NaNs.
class NanEvaluator final : public engine::Evaluator {
  public:
    NanEvaluator() noexcept : Evaluator(false, 1, 1) {}
    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Each index of the run gets NaN for both x and w, written only through put_right.
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) t.put_right(m, nan, nan);
    }
};

}  // namespace

const engine::Evaluator& detail::lobatto_evaluator(unsigned long n, engine::Parameters,
                                                   const engine::Options&,
                                                   engine::EvaluatorSlot& slot) noexcept {
    // The kernel's evaluator requires n ≥ 2 for Lobatto, so order 1 gets the NaN evaluator
    // instead; the driver still fills the requested positions.
    if (n == 1) return engine::emplace<NanEvaluator>(slot);
    // The parameters and options are ignored: the endpoint rules have none, and the kernel builds
    // its evaluator from the rule and order alone.
    return endpoint_detail::active_kernel().evaluator(Rule::lobatto, n, slot);
}

const engine::Evaluator& detail::radau_left_evaluator(unsigned long n, engine::Parameters,
                                                      const engine::Options&,
                                                      engine::EvaluatorSlot& slot) noexcept {
    return endpoint_detail::active_kernel().evaluator(Rule::radau_left, n, slot);
}

const engine::Evaluator& detail::radau_right_evaluator(unsigned long n, engine::Parameters,
                                                       const engine::Options&,
                                                       engine::EvaluatorSlot& slot) noexcept {
    return endpoint_detail::active_kernel().evaluator(Rule::radau_right, n, slot);
}

engine::Status detail::roots_lobatto_slice(unsigned long n, unsigned long start, unsigned long stop,
                                           double* x, double* w,
                                           const engine::Options& options) noexcept {
    // Slices pass the factory itself to the driver, with empty parameters, so a slice and a whole
    // rule build the same evaluator.
    return engine::run(&lobatto_evaluator, {}, n, start, stop, x, w, options);
}

engine::Status detail::roots_radau_left_slice(unsigned long n, unsigned long start,
                                              unsigned long stop, double* x, double* w,
                                              const engine::Options& options) noexcept {
    return engine::run(&radau_left_evaluator, {}, n, start, stop, x, w, options);
}

engine::Status detail::roots_radau_right_slice(unsigned long n, unsigned long start,
                                               unsigned long stop, double* x, double* w,
                                               const engine::Options& options) noexcept {
    return engine::run(&radau_right_evaluator, {}, n, start, stop, x, w, options);
}

FaithfulPair lobatto_pair(unsigned long n, unsigned long k) noexcept {
    // Checks the kernel's precondition (n ≥ 2, 1 ≤ k ≤ n) before calling it: lobatto_pair(1, 1) or
    // lobatto_pair(5, 0) gives the NaN pair.
    if (n < 2 || k == 0 || k > n) return nan_pair();
    return endpoint_detail::active_kernel().pair(Rule::lobatto, n, k);
}

FaithfulPair radau_pair(unsigned long n, unsigned long k, RadauEnd fixed) noexcept {
    // Order 1 is allowed here: radau_pair(1, 1, left) is the fixed node at x = −1 with weight
    // 2/(1·1) = 2, and the right rule mirrors it to x = +1.
    if (n == 0 || k == 0 || k > n) return nan_pair();
    return endpoint_detail::active_kernel().pair(radau_rule(fixed), n, k);
}

void roots_lobatto_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                         double* w) noexcept {
    // The driver's Status is discarded and the default options are used.
    detail::roots_lobatto_slice(n, start, stop, x, w, engine::Options{});
}

// Both slice functions share one signature, so the fixed end only selects which one is called.
void roots_radau_slice(unsigned long n, RadauEnd fixed, unsigned long start, unsigned long stop,
                       double* x, double* w) noexcept {
    (fixed == RadauEnd::left ? detail::roots_radau_left_slice : detail::roots_radau_right_slice)(
        n, start, stop, x, w, engine::Options{});
}

std::pair<std::vector<double>, std::vector<double>> roots_lobatto(unsigned long n) {
    // Unlike the slice functions, which give order 1 NaNs through NanEvaluator, the whole rule
    // rejects order 1 with an exception.
    if (n == 1) throw std::domain_error("a Gauss-Lobatto rule has at least 2 points");
    engine::Rule rule;
    // The same evaluator factory as roots_lobatto_slice, run over the whole rule.
    engine::whole_rule(&detail::lobatto_evaluator, {}, n, rule, engine::Options{});
    return rule;
}

std::pair<std::vector<double>, std::vector<double>> roots_radau(unsigned long n, RadauEnd fixed) {
    // No order check: a 1-point Radau rule exists (its single fixed node), so every order goes
    // straight to the driver.
    engine::Rule rule;
    engine::whole_rule(
        fixed == RadauEnd::left ? &detail::radau_left_evaluator : &detail::radau_right_evaluator,
        {}, n, rule, engine::Options{});
    return rule;
}

}  // namespace kelvor
