// Generalized Gauss–Laguerre rules for the registry and the driver (rules.hpp).
#include "families/laguerre/rules.hpp"

#include <atomic>
#include <limits>

#include "engine/node_evaluator.hpp"
#include "families/laguerre/laguerre.hpp"

namespace kelvor::laguerre {
namespace {

std::atomic<unsigned long long> in_doubt_nodes{0};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Work of one node in fast-formula pairs (about 20 ns each): about 0.18 µs
// per unit of n (laguerre.hpp's measurements).
constexpr unsigned long kCostPerOrder = 9;

double alpha_of(engine::Parameters parameters) noexcept {
    return parameters.count == 0 ? kNaN : parameters[0];
}

}  // namespace

unsigned long laguerre_largest_order(engine::Parameters) noexcept {
    return laguerre::kLaguerreMaxOrder;
}

GaussNode laguerre_node_from_top(unsigned long n, unsigned long m, double alpha) noexcept {
    const bool valid = n >= 1 && n <= laguerre::kLaguerreMaxOrder && m >= 1 && m <= n &&
                       alpha > -1.0 && alpha <= laguerre::kLaguerreMaxAlpha;
    if (!valid) return {kNaN, kNaN, kNaN, kNaN, false};
    // In range laguerre_node does not throw (it allocates nothing); the try
    // keeps the noexcept promise regardless.
    try {
        return laguerre::laguerre_node(n, n + 1 - m, alpha);
    } catch (...) {
        return {kNaN, kNaN, kNaN, kNaN, false};
    }
}

FaithfulPair laguerre_pair(unsigned long n, unsigned long k,
                           engine::Parameters parameters) noexcept {
    const GaussNode node = laguerre_node_from_top(n, k, alpha_of(parameters));
    return {kNaN, node.x, node.weight};
}

const engine::Evaluator& laguerre_evaluator(unsigned long n, engine::Parameters parameters,
                                            const engine::Options& options,
                                            engine::EvaluatorSlot& slot) noexcept {
    return engine::emplace<engine::NodeEvaluator>(slot, false, kCostPerOrder * n + 1,
                                                  &laguerre_node_from_top, alpha_of(parameters),
                                                  options.weights, &in_doubt_nodes);
}

unsigned long long laguerre_in_doubt() noexcept {
    return in_doubt_nodes.load(std::memory_order_relaxed);
}

}  // namespace kelvor::laguerre
