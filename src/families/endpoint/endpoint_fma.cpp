// The Lobatto and Radau kernel with exact products by fused multiply–add,
// compiled for CPUs with FMA and AVX2 (-mfma -mavx2) on x86-64, for the NEON
// registers and fused multiply–add every aarch64 CPU has, and only called after a
// run-time check; -ffp-contract=off still keeps the compiler from fusing
// anything on its own.
#define KELVOR_FAITHFUL_FMA 1
#include "families/endpoint/evaluator.hpp"

const kelvor::endpoint_detail::Kernel& kelvor::endpoint_detail::fma_kernel() noexcept {
    return faithful_detail::kThisBuild;
}
