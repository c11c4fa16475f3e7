// The faithful evaluator of orders above 100 as the whole-rule driver
// (core/rule_engine.hpp) runs it, and the entry points of one build of the
// double-double kernel (faithful_dekker.cpp, faithful_fma.cpp: define
// KELVOR_FAITHFUL_FMA, include this header once).
#ifndef KELVOR_FAITHFUL_EVALUATOR_HPP
#define KELVOR_FAITHFUL_EVALUATOR_HPP

#include <algorithm>

#include "core/limits.hpp"
#include "core/rule_engine.hpp"
#include "faithful/detail.hpp"
#include "faithful/expansion.hpp"

namespace kelvor::faithful_detail {
namespace {

// Each node index k ≤ (n + 1)/2 of a run is evaluated once: position n − k
// gets x, and below the centre position k − 1 (the mirror node) gets −x; both
// get the weight. Consecutive indices of one regime go through series_block
// kBlock at a time, the others (the Bessel tables' indices below 22, blocks
// that straddle the change of regime, the tabulated nodes (refined_nodes.hpp), and the tail
// of a run) one by one through lower_node: the same bits either way.
class FaithfulEvaluator final : public engine::Evaluator {
  public:
    // Every node costs O(1): the expansion, or a table entry where the
    // expansion alone would not decide the rounding.
    explicit FaithfulEvaluator(unsigned long n) noexcept
        : Evaluator(true, 1, kBlock),
          order_(order_of(n)),
          blocks_(n > kRefinedAllNodesMaxOrder && n < kMaxExactIndexOrder) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long k0 = run.m_begin; k0 < run.m_end; k0 += kBlock) {
            const unsigned long k_last = k0 + (kBlock - 1);
            if (blocks_ && k_last < run.m_end && k0 >= 22 &&
                is_near_middle(order_, k0) == is_near_middle(order_, k_last) &&
                !is_refined_node(order_.n, k_last)) {
                const bool middle = is_near_middle(order_, k0);
                if (order_.short_corrections) {
                    middle ? block<true, true>(t, run, k0) : block<false, true>(t, run, k0);
                } else {
                    middle ? block<true, false>(t, run, k0) : block<false, false>(t, run, k0);
                }
                continue;
            }
            const unsigned long end = std::min(run.m_end, k0 + kBlock);
            for (unsigned long k = k0; k < end; ++k) {
                const LowerNode node = lower_node(order_, k);
                store(t, run, k, node.x, node.weight);
            }
        }
    }

  private:
    static void store(const engine::Target& t, const engine::IndexRun& run, unsigned long k,
                      double x, double w) noexcept {
        if (run.right) {
            t.x[t.n - k - t.start] = x;
            t.w[t.n - k - t.start] = w;
        }
        if (run.left) {
            t.x[k - 1 - t.start] = -x;
            t.w[k - 1 - t.start] = w;
        }
    }

    // One block, evaluated and stored: a function of its own for each variant,
    // so that the compiler allots the registers of each apart. Positions n − k
    // descend as k rises: the right side takes the lanes reversed.
    template <bool NearMiddle, bool Short>
    [[gnu::noinline]] void block(const engine::Target& t, const engine::IndexRun& run,
                                 unsigned long k0) const noexcept {
        const BlockNodes nodes = series_block<NearMiddle, Short>(order_, k0);
        if (run.right) {
            const unsigned long first = t.n - (k0 + (kBlock - 1)) - t.start;
            nodes.x.reversed().store(t.x + first);
            nodes.w.reversed().store(t.w + first);
        }
        if (run.left) {
            (-nodes.x).store(t.x + (k0 - 1 - t.start));
            nodes.w.store(t.w + (k0 - 1 - t.start));
        }
    }

    Order order_;
    bool blocks_;
};

LowerNode lower_node_entry(unsigned long n, unsigned long k) noexcept {
    return lower_node(order_of(n), k);
}

engine::Status rule_slice_entry(unsigned long n, unsigned long start, unsigned long stop, double* x,
                                double* w, const engine::Options& options) noexcept {
    return engine::run(FaithfulEvaluator(n), n, start, stop, x, w, options);
}

void sincos_entry(DoubleDouble t, DoubleDouble* sin_t, DoubleDouble* cos_t) noexcept {
    const SinCos sc = sincos(DD{t.hi, t.lo});
    *sin_t = {sc.sin.hi, sc.sin.lo};
    *cos_t = {sc.cos.hi, sc.cos.lo};
}

// The kernel of the build that includes this header.
constexpr Kernel kThisBuild{&lower_node_entry, &rule_slice_entry, &sincos_entry};

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAITHFUL_EVALUATOR_HPP
