// The evaluator of a rule whose nodes come one at a time as a GaussNode (x, w,
// ln w, the scaled weight and a rounding flag): the rules on infinite domains,
// whose node functions cost O(n) or an expansion's O(1) each. It stores the
// weight form the options ask for and counts the nodes whose rounding the node
// function reports in doubt. Internal, not installed.
#ifndef KELVOR_ENGINE_NODE_EVALUATOR_HPP
#define KELVOR_ENGINE_NODE_EVALUATOR_HPP

#include <atomic>

#include "engine/rule_engine.hpp"
#include "numeric/gauss_node.hpp"

namespace kelvor::engine {

// Node m (1 ≤ m ≤ n, counted from the upper end, as IndexRun counts) of the
// rule of order n with one real parameter (ignored by a family without one).
// Called only with n and m in the family's range: it must not throw there.
using NodeFunction = GaussNode (*)(unsigned long n, unsigned long m, double parameter);

// The weight of a node in the form asked for.
inline double weight_in_form(const GaussNode& node, WeightForm form) noexcept {
    switch (form) {
        case WeightForm::log: return node.log_weight;
        case WeightForm::scaled: return node.scaled_weight;
        default: return node.weight;
    }
}

class NodeEvaluator final : public Evaluator {
  public:
    // cost: the work of one node in fast-formula pairs (rule_engine.hpp);
    // in_doubt: the counter of nodes reported in doubt, shared by every call.
    NodeEvaluator(bool mirrored_, unsigned long cost_, NodeFunction node, double parameter,
                  WeightForm form, std::atomic<unsigned long long>* in_doubt) noexcept
        : Evaluator(mirrored_, cost_, 1),
          node_(node),
          parameter_(parameter),
          form_(form),
          in_doubt_(in_doubt) {}

    void evaluate(const Target& target, const IndexRun& run) const noexcept override {
        unsigned long doubtful = 0;
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const GaussNode node = node_(target.n, m, parameter_);
            doubtful += node.in_doubt ? 1 : 0;
            const double w = weight_in_form(node, form_);
            if (mirrored) {
                target.put_mirrored(run, m, node.x, w);
            } else {
                target.put_right(m, node.x, w);
            }
        }
        if (doubtful != 0) in_doubt_->fetch_add(doubtful, std::memory_order_relaxed);
    }

  private:
    NodeFunction node_;
    double parameter_;
    WeightForm form_;
    std::atomic<unsigned long long>* in_doubt_;
};

}  // namespace kelvor::engine

#endif  // KELVOR_ENGINE_NODE_EVALUATOR_HPP
