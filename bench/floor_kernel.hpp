// The floor that the whole-rule loop is measured against: per node one libm
// `cos` and one libm `sin` at different arguments (so the compiler cannot merge
// them into one sincos) and two stores, in the same OpenMP static loop. The
// arguments cover the ranges of the real loop: cos over (0, π) like the nodes,
// sin over (0, π/2) like the evaluator's α.
#ifndef KELVOR_BENCH_FLOOR_KERNEL_HPP
#define KELVOR_BENCH_FLOOR_KERNEL_HPP

#include <math.h>

namespace kelvor_bench {

inline void floor_kernel(unsigned long n, double* x, double* w) noexcept {
    const double step = 3.141592653589793 / static_cast<double>(n);
#pragma omp parallel for schedule(static)
    for (unsigned long i = 0; i < n; ++i) {
        const double theta = (static_cast<double>(i) + 0.5) * step;
        x[i] = cos(theta);
        w[i] = sin(0.5 * theta);
    }
}

}  // namespace kelvor_bench

#endif  // KELVOR_BENCH_FLOOR_KERNEL_HPP
