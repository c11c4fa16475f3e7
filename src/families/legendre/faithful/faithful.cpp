// Faithful Gauss–Legendre rules: the public functions of kelvor/faithful.hpp,
// the evaluator of the tabulated orders up to 100, and the run-time choice of
// the double-double kernel (evaluator.hpp) that builds the evaluator above.
#include "kelvor/faithful.hpp"

#include <limits>

#include "engine/rule_engine.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/legendre/faithful/tables.hpp"
#include "families/legendre/rules.hpp"
#include "families/legendre/tables.hpp"
#include "numeric/limits.hpp"
#include "simd/cpu.hpp"

namespace kelvor {
namespace faithful_detail {

const Kernel& active_kernel() noexcept {
    static const Kernel& chosen =
        simd::fastest<Kernel>({&dekker_kernel, &fma_kernel, KELVOR_AVX512_BUILD(avx512_kernel)});
    return chosen;
}

}  // namespace faithful_detail

namespace {

// Node k ≤ (n + 1)/2 of an order n ≤ 100: its slot in the faithful columns
// (π − θ and x), and its angle and weight, which are the core's table entries
// except at the centre of an odd order (θ = π/2, and the correctly rounded
// centre weight of the faithful table).
inline unsigned tabulated_slot(unsigned long n, unsigned long k) noexcept {
    return faithful_detail::FaithfulOffset[n] + static_cast<unsigned>(k) - 1;
}

inline QuadPair tabulated_lower(unsigned long n, unsigned long k) noexcept {
    if (n % 2 == 1 && k == n / 2 + 1)
        return QuadPair(kHalfPi, faithful_detail::FaithfulCentreW[n / 2]);
    return detail::tabulated_node(n, k);
}

// Orders up to 100, as the driver runs them: position n − k gets x, its
// mirror position k − 1 gets −x, both the weight.
class TableEvaluator final : public engine::Evaluator {
  public:
    explicit TableEvaluator(unsigned long n) noexcept : Evaluator(true, 1, 1), n_(n) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long k = run.m_begin; k < run.m_end; ++k) {
            const double x = faithful_detail::FaithfulX[tabulated_slot(n_, k)];
            const double w = tabulated_lower(n_, k).weight;
            t.put_mirrored(run, k, x, w);
        }
    }

  private:
    unsigned long n_;
};

}  // namespace

FaithfulPair faithful_pair(unsigned long n, unsigned long k) noexcept {
    if (n == 0 || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    const bool lower = in_lower_half(n, k);
    const unsigned long node = lower ? k : n - k + 1;
    if (n <= kMaxTabulatedOrder) {
        using namespace faithful_detail;
        const unsigned slot = tabulated_slot(n, node);
        const QuadPair q = tabulated_lower(n, node);
        if (lower) return {q.theta, FaithfulX[slot], q.weight};
        return {FaithfulThetaMirror[slot], -FaithfulX[slot], q.weight};
    }
    const faithful_detail::LowerNode p = faithful_detail::active_kernel().lower_node(n, node);
    if (lower) return {p.theta, p.x, p.weight};
    return {p.theta_mirror, -p.x, p.weight};
}

const engine::Evaluator& detail::legendre_rounded_evaluator(unsigned long n, engine::Parameters,
                                                            const engine::Options&,
                                                            engine::EvaluatorSlot& slot) noexcept {
    if (n > kMaxTabulatedOrder) return faithful_detail::active_kernel().evaluator(n, slot);
    return engine::emplace<TableEvaluator>(slot, n);
}

engine::Status detail::roots_legendre_faithful_slice(unsigned long n, unsigned long start,
                                                     unsigned long stop, double* x, double* w,
                                                     const engine::Options& options) noexcept {
    return engine::run(&legendre_rounded_evaluator, {}, n, start, stop, x, w, options);
}

void roots_legendre_faithful_slice(unsigned long n, unsigned long start, unsigned long stop,
                                   double* x, double* w) noexcept {
    detail::roots_legendre_faithful_slice(n, start, stop, x, w, engine::Options{});
}

std::pair<std::vector<double>, std::vector<double>> roots_legendre_faithful(unsigned long n) {
    engine::Rule rule;
    engine::whole_rule(&detail::legendre_rounded_evaluator, {}, n, rule, engine::Options{});
    return rule;
}

}  // namespace kelvor
