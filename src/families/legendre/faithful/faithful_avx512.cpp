// The faithful kernel with exact products by fused multiply–add, in AVX-512
// registers. Compiled for CPUs with AVX-512F, FMA and AVX2 and only ever called
// after a run-time check; the same bits as the other two builds.
#define KELVOR_FAITHFUL_FMA 1
#include "families/legendre/faithful/evaluator.hpp"

const kelvor::faithful_detail::Kernel& kelvor::faithful_detail::avx512_kernel() noexcept {
    return kThisBuild;
}
