// Gauss–Hermite rules for the registry and the driver (rules.hpp).
#include "families/hermite/rules.hpp"

#include <atomic>
#include <limits>

#include "engine/node_evaluator.hpp"
#include "families/hermite/hermite.hpp"

namespace kelvor::hermite {
namespace {

std::atomic<unsigned long long> in_doubt_nodes{0};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool in_range(unsigned long n, unsigned long m) noexcept {
    return n >= 1 && n <= hermite::kHermiteRecurrenceMaxOrder && m >= 1 && m <= n;
}

GaussNode node_from_top(unsigned long n, unsigned long m, HermiteWeight kind) noexcept {
    if (!in_range(n, m)) return {kNaN, kNaN, kNaN, kNaN, false};
    // In range hermite_node does not throw; a bad_alloc cannot happen (it
    // allocates nothing). The try keeps the noexcept promise regardless.
    try {
        return hermite::hermite_node(n, n + 1 - m, kind);
    } catch (...) {
        return {kNaN, kNaN, kNaN, kNaN, false};
    }
}

FaithfulPair pair_of(const GaussNode& node) noexcept { return {kNaN, node.x, node.weight}; }

// Work of one node in fast-formula pairs (about 20 ns each): about 0.1 µs per
// unit of n by the recurrence (below order 256, and the 78 edge nodes above),
// about 10 µs by the expansion (hermite.hpp's measurements, scaled to the
// loaded machine this unit was measured on).
unsigned long node_cost(unsigned long n) noexcept {
    constexpr unsigned long kRecurrencePerOrder = 5;
    constexpr unsigned long kExpansion = 500;
    return n < 256 ? kRecurrencePerOrder * n + 1 : kExpansion + kRecurrencePerOrder * 78;
}

const engine::Evaluator& evaluator(engine::NodeFunction node, unsigned long n,
                                   const engine::Options& options,
                                   engine::EvaluatorSlot& slot) noexcept {
    return engine::emplace<engine::NodeEvaluator>(slot, true, node_cost(n), node, 0.0,
                                                  options.weights, &in_doubt_nodes);
}

}  // namespace

unsigned long hermite_largest_order(engine::Parameters) noexcept {
    return hermite::kHermiteRecurrenceMaxOrder;
}

GaussNode hermite_physicists_node(unsigned long n, unsigned long m, double) noexcept {
    return node_from_top(n, m, HermiteWeight::physicists);
}
GaussNode hermite_probabilists_node(unsigned long n, unsigned long m, double) noexcept {
    return node_from_top(n, m, HermiteWeight::probabilists);
}

FaithfulPair hermite_physicists_pair(unsigned long n, unsigned long k,
                                     engine::Parameters) noexcept {
    return pair_of(hermite_physicists_node(n, k, 0.0));
}
FaithfulPair hermite_probabilists_pair(unsigned long n, unsigned long k,
                                       engine::Parameters) noexcept {
    return pair_of(hermite_probabilists_node(n, k, 0.0));
}

const engine::Evaluator& hermite_physicists_evaluator(unsigned long n, engine::Parameters,
                                                      const engine::Options& options,
                                                      engine::EvaluatorSlot& slot) noexcept {
    return evaluator(&hermite_physicists_node, n, options, slot);
}
const engine::Evaluator& hermite_probabilists_evaluator(unsigned long n, engine::Parameters,
                                                        const engine::Options& options,
                                                        engine::EvaluatorSlot& slot) noexcept {
    return evaluator(&hermite_probabilists_node, n, options, slot);
}

unsigned long long hermite_in_doubt() noexcept {
    return in_doubt_nodes.load(std::memory_order_relaxed);
}

}  // namespace kelvor::hermite
