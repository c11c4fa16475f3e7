// The faithful kernel with exact products by fused multiply–add. This unit is
// compiled for CPUs with FMA and AVX2 (-mfma -mavx2) and is only ever called
// after a run-time check; -ffp-contract=off still keeps the compiler from
// fusing anything on its own.
#include <cmath>

#include "faithful/detail.hpp"

#define KELVOR_FAITHFUL_FMA 1
#define KELVOR_FAITHFUL_KERNEL_NAME fma_kernel
#include "faithful/kernel_instance.inc"
