// The tabulated nodes of refined_nodes.hpp: one copy of the table, shared by
// every build of the faithful kernel.
#include "families/legendre/faithful/refined_nodes.hpp"

namespace kelvor::faithful_detail {
namespace {

#include "families/legendre/faithful/refined_tables.inc"

}  // namespace

LowerNode refined_node(unsigned long n, unsigned long k) noexcept {
    // The first tabulated node of the order: k = 1, or the first with m ≤ kRefinedMaxDistance.
    const unsigned long first =
        n <= kRefinedAllNodesMaxOrder ? 1 : (n + 2 - kRefinedMaxDistance) / 2;
    const double* row = RefinedNodes + 4 * (RefinedOffset[n - RefinedFirstOrder] + (k - first));
    return {row[0], row[1], row[2], row[3]};
}

}  // namespace kelvor::faithful_detail
