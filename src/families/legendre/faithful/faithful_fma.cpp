// The faithful kernel with exact products by fused multiply–add. This unit is
// compiled for CPUs with FMA and AVX2 (-mfma -mavx2) on x86-64, for the NEON
// registers and fused multiply–add every aarch64 CPU has, and is only ever called
// after a run-time check; -ffp-contract=off still keeps the compiler from
// fusing anything on its own.
#define KELVOR_FAITHFUL_FMA 1
#include "families/legendre/faithful/evaluator.hpp"

const kelvor::faithful_detail::Kernel& kelvor::faithful_detail::fma_kernel() noexcept {
    return kThisBuild;
}
