// The Lobatto and Radau kernel with exact products by fused multiply–add, in
// AVX-512 registers. Compiled for CPUs with AVX-512F, FMA and AVX2 and only
// called after a run-time check; the same bits as the other two builds.
#define KELVOR_FAITHFUL_FMA 1
#include "families/endpoint/evaluator.hpp"

const kelvor::endpoint_detail::Kernel& kelvor::endpoint_detail::avx512_kernel() noexcept {
    return faithful_detail::kThisBuild;
}
