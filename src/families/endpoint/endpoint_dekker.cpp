// The Lobatto and Radau kernel with exact products by Dekker's splitting: runs
// on any x86-64 CPU.
#define KELVOR_FAITHFUL_FMA 0
#include "families/endpoint/evaluator.hpp"

const kelvor::endpoint_detail::Kernel& kelvor::endpoint_detail::dekker_kernel() noexcept {
    return faithful_detail::kThisBuild;
}
