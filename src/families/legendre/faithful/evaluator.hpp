// The faithful evaluator of orders above 100 as the whole-rule driver
// (core/rule_engine.hpp) runs it, and the entry points of one build of the
// double-double kernel (faithful_dekker.cpp, faithful_fma.cpp: define
// KELVOR_FAITHFUL_FMA, include this header once).
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EVALUATOR_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EVALUATOR_HPP

#include <algorithm>

#include "engine/rule_engine.hpp"
#include "families/legendre/faithful/detail.hpp"
#include "families/legendre/faithful/expansion.hpp"
#include "numeric/limits.hpp"

namespace kelvor::faithful_detail {
namespace {

// Each node index k ≤ (n + 1)/2 of a run is evaluated once: position n − k
// gets x, and below the centre position k − 1 (the mirror node) gets −x; both
// get the weight. The indices from 22 on of each regime go through series_block
// kBlock at a time, the last block of a stretch ending where the stretch ends
// (it may repeat indices of the block before, with the same values); the
// others (the Bessel tables' indices below 22, the tabulated nodes of
// refined_nodes.hpp, stretches shorter than a block) one by one through
// lower_node: the same bits either way.
class FaithfulEvaluator final : public engine::Evaluator {
  public:
    // Every node costs O(1): the expansion, or a table entry where the
    // expansion alone would not decide the rounding.
    explicit FaithfulEvaluator(unsigned long n) noexcept
        : Evaluator(true, 1, kBlock),
          order_(order_of(n)),
          blocks_(n > kRefinedAllNodesMaxOrder && n < kMaxExactIndexOrder) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        unsigned long k = run.m_begin;
        if (blocks_) {
            const unsigned long series_end = std::min(run.m_end, first_refined_node(order_.n));
            const unsigned long middle_begin = order_.n / 4 + 1;  // is_near_middle from here
            k = one_by_one(t, run, k, std::min(series_end, 22UL));
            k = stretch(t, run, k, std::min(series_end, middle_begin), false);
            k = stretch(t, run, k, series_end, true);
        }
        one_by_one(t, run, k, run.m_end);
    }

  private:
    // Indices [begin, end) one by one; returns where it stopped.
    unsigned long one_by_one(const engine::Target& t, const engine::IndexRun& run,
                             unsigned long begin, unsigned long end) const noexcept {
        for (unsigned long k = begin; k < end; ++k) {
            const LowerNode node = lower_node(order_, k);
            store(t, run, k, node.x, node.weight);
        }
        return std::max(begin, end);
    }

    // Indices [begin, end) of one regime, all from the series, in blocks.
    unsigned long stretch(const engine::Target& t, const engine::IndexRun& run, unsigned long begin,
                          unsigned long end, bool middle) const noexcept {
        if (end <= begin) return begin;
        if (end - begin < kBlock) return one_by_one(t, run, begin, end);
        cover_with_blocks(begin, end, kBlock, [&](unsigned long k0) { block(t, run, k0, middle); });
        return end;
    }

    void block(const engine::Target& t, const engine::IndexRun& run, unsigned long k0,
               bool middle) const noexcept {
        if (order_.short_corrections) {
            middle ? block<true, true>(t, run, k0) : block<false, true>(t, run, k0);
        } else {
            middle ? block<true, false>(t, run, k0) : block<false, false>(t, run, k0);
        }
    }

    static void store(const engine::Target& t, const engine::IndexRun& run, unsigned long k,
                      double x, double w) noexcept {
        t.put_mirrored(run, k, x, w);
    }

    // One block, evaluated and stored: a function of its own for each variant,
    // so that the compiler allots the registers of each apart. Positions n − k
    // descend as k rises: the right side takes the lanes reversed.
    template <bool NearMiddle, bool Short>
    [[gnu::noinline]] void block(const engine::Target& t, const engine::IndexRun& run,
                                 unsigned long k0) const noexcept {
        BlockNodes nodes = series_block<NearMiddle, Short>(order_, k0);
        if (any(nodes.doubt)) settle_doubts(nodes, k0);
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

    // The lanes of a block in doubt, evaluated again one by one: the same
    // operations, then the precise path where the test flags them.
    [[gnu::noinline]] void settle_doubts(BlockNodes& nodes, unsigned long k0) const noexcept {
        alignas(64) double x[kBlock];
        alignas(64) double w[kBlock];
        nodes.x.store(x);
        nodes.w.store(w);
        for (int lane = 0; lane < kBlock; ++lane) {
            if (!lane_set(nodes.doubt, lane)) continue;
            const LowerNode node = lower_node(order_, k0 + static_cast<unsigned long>(lane));
            x[lane] = node.x;
            w[lane] = node.weight;
        }
        nodes.x = BlockLanes::load(x);
        nodes.w = BlockLanes::load(w);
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

const engine::Evaluator& evaluator_entry(unsigned long n, engine::EvaluatorSlot& slot) noexcept {
    return engine::emplace<FaithfulEvaluator>(slot, n);
}

template <bool Accurate>
void sincos_entry(DoubleDouble t, DoubleDouble* sin_t, DoubleDouble* cos_t) noexcept {
    const SinCos sc = sincos_of<Accurate>(DD{t.hi, t.lo});
    *sin_t = {sc.sin.hi, sc.sin.lo};
    *cos_t = {sc.cos.hi, sc.cos.lo};
}

template <bool Accurate>
void expansion_values_entry(unsigned long n, unsigned long k, DoubleDouble out[4]) noexcept {
    const NodeDD node = expansion_node<Accurate>(order_of(n), k);
    const DD mirror = add(kPiDD, neg(node.theta));
    out[0] = {node.theta.hi, node.theta.lo};
    out[1] = {mirror.hi, mirror.lo};
    out[2] = {node.x.hi, node.x.lo};
    out[3] = {node.weight.hi, node.weight.lo};
}

// The kernel of the build that includes this header.
constexpr Kernel kThisBuild{&lower_node_entry,
                            &rule_slice_entry,
                            &evaluator_entry,
                            &sincos_entry<false>,
                            &expansion_values_entry<false>,
                            &expansion_values_entry<true>,
                            &sincos_entry<true>};

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_EVALUATOR_HPP
