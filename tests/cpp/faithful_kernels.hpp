// The builds of the double-double kernel this CPU can run, for tests that hold
// every build to the same bits: Dekker's everywhere, the FMA build where the
// CPU has FMA, and on x86-64 the AVX-512 build where it has that too.
#ifndef KELVOR_TESTS_FAITHFUL_KERNELS_HPP
#define KELVOR_TESTS_FAITHFUL_KERNELS_HPP

#include <string>
#include <vector>

#include "families/legendre/faithful/detail.hpp"
#include "simd/cpu.hpp"

namespace kelvor_tests {

inline std::vector<const kelvor::faithful_detail::Kernel*> faithful_kernels() {
    namespace detail = kelvor::faithful_detail;
    std::vector<const detail::Kernel*> all{&detail::dekker_kernel()};
    if (kelvor::simd::runs_fused_multiply_add()) all.push_back(&detail::fma_kernel());
#if defined(__x86_64__)
    if (kelvor::simd::runs_fused_multiply_add() && kelvor::simd::runs_avx512())
        all.push_back(&detail::avx512_kernel());
#endif
    return all;
}

inline std::string faithful_kernel_name(const kelvor::faithful_detail::Kernel* kernel) {
    namespace detail = kelvor::faithful_detail;
    if (kernel == &detail::fma_kernel()) return "fma";
#if defined(__x86_64__)
    if (kernel == &detail::avx512_kernel()) return "avx512";
#endif
    return "dekker";
}

}  // namespace kelvor_tests

#endif  // KELVOR_TESTS_FAITHFUL_KERNELS_HPP
