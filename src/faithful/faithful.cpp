// Faithful Gauss–Legendre rules: the public functions of kelvor/faithful.hpp,
// the tabulated orders up to 100, the Dekker build of the double-double kernel
// and the run-time choice of kernel.
#include "kelvor/faithful.hpp"

#include <cmath>
#include <limits>

#include "faithful/detail.hpp"
#include "core/rule_storage.hpp"

#define KELVOR_FAITHFUL_FMA 0
#define KELVOR_FAITHFUL_KERNEL_NAME dekker_kernel
#include "faithful/kernel_instance.inc"

namespace kelvor {
namespace faithful_detail {

bool cpu_has_fma() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

const Kernel& active_kernel() noexcept {
    static const Kernel& chosen = cpu_has_fma() ? fma_kernel() : dekker_kernel();
    return chosen;
}

}  // namespace faithful_detail

namespace {

constexpr unsigned long kMaxTabulatedOrder = 100;

// Slot of node k ≤ (n + 1)/2 of an order n ≤ 100 in the tabulated columns.
inline unsigned tabulated_slot(unsigned long n, unsigned long k) noexcept {
    return faithful_detail::FaithfulOffset[n] + static_cast<unsigned>(k) - 1;
}

inline bool in_lower_half(unsigned long n, unsigned long k) noexcept { return k - 1 <= n - k; }

}  // namespace

FaithfulPair faithful_pair(unsigned long n, unsigned long k) noexcept {
    if (n == 0 || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    const bool lower = in_lower_half(n, k);
    const unsigned long node = lower ? k : n - k + 1;
    if (n <= kMaxTabulatedOrder) {
        using namespace faithful_detail;
        const unsigned slot = tabulated_slot(n, node);
        if (lower) return {FaithfulTheta[slot], FaithfulX[slot], FaithfulW[slot]};
        return {FaithfulThetaMirror[slot], -FaithfulX[slot], FaithfulW[slot]};
    }
    const faithful_detail::LowerNode p = faithful_detail::active_kernel().lower_node(n, node);
    if (lower) return {p.theta, p.x, p.weight};
    return {p.theta_mirror, -p.x, p.weight};
}

void roots_legendre_faithful_slice(unsigned long n, unsigned long start, unsigned long stop,
                                   double* x, double* w) noexcept {
    if (start >= stop) return;
    if (n > kMaxTabulatedOrder) {
        faithful_detail::active_kernel().rule_slice(n, start, stop, x, w);
        return;
    }
    // Position p holds node n − p; the tables are a few thousand entries, no threads needed.
    for (unsigned long p = start; p < stop; ++p) {
        const FaithfulPair pair = faithful_pair(n, n - p);
        x[p - start] = pair.x;
        w[p - start] = pair.weight;
    }
}

std::pair<std::vector<double>, std::vector<double>> roots_legendre_faithful(unsigned long n) {
    auto rule = detail::zeroed_rule(n);
    roots_legendre_faithful_slice(n, 0, n, rule.first.data(), rule.second.data());
    return rule;
}

}  // namespace kelvor
