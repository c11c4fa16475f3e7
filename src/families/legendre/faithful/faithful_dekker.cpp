// The faithful kernel with exact products by Dekker's splitting: runs on any
// CPU.
#define KELVOR_FAITHFUL_FMA 0
#include "families/legendre/faithful/evaluator.hpp"

const kelvor::faithful_detail::Kernel& kelvor::faithful_detail::dekker_kernel() noexcept {
    return kThisBuild;
}
