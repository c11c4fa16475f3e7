// Prints a digest of the bits of a fixed set of rules and pairs, one line each:
// "<path> <family> <n> <digest>". The test command runs it on x86-64 and, cross
// built, on aarch64 under emulation, and compares the lines of the paths that
// do not depend on the C library ("exact": the faithful, Lobatto and Radau
// rules, computed with the library's own double-double sine and cosine); the
// lines of the fast path ("libm"), whose nodes are the C library's cosines of
// the angles, are printed for the record and may differ between machines.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kelvor/endpoint.hpp"
#include "kelvor/faithful.hpp"
#include "kelvor/kelvor.hpp"

namespace {

// 64-bit FNV-1a over the little-endian bytes of the doubles, in order.
class Digest {
  public:
    void add(double d) noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            state_ ^= (bits >> (8 * i)) & 0xFF;
            state_ *= 0x100000001B3ULL;
        }
    }
    void add(const std::vector<double>& v) noexcept {
        for (double d : v) add(d);
    }
    std::uint64_t value() const noexcept { return state_; }

  private:
    std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

using Rule = std::pair<std::vector<double>, std::vector<double>>;

void print(const char* path, const char* family, unsigned long n, const Digest& d) {
    std::printf("%s %s %lu %016llx\n", path, family, n, static_cast<unsigned long long>(d.value()));
}

void print_rule(const char* path, const char* family, unsigned long n, const Rule& rule) {
    Digest d;
    d.add(rule.first);
    d.add(rule.second);
    print(path, family, n, d);
}

// Pairs k = 1, 2, 3, ⌊n/3⌋, ⌊n/2⌋, ⌊n/2⌋ + 1, n − 1, n of an order far beyond any whole rule.
template <typename PairAt>
void print_pairs(const char* family, unsigned long n, PairAt pair_at) {
    Digest d;
    for (unsigned long k : {1UL, 2UL, 3UL, n / 3, n / 2, n / 2 + 1, n - 1, n}) {
        const kelvor::FaithfulPair p = pair_at(n, k);
        d.add(p.theta);
        d.add(p.x);
        d.add(p.weight);
    }
    print("exact", family, n, d);
}

}  // namespace

int main() {
    using kelvor::RadauEnd;
    // Table orders, the boundaries of the tabulated and the expansion regimes, and
    // orders whose blocks end in partial lanes.
    for (unsigned long n : {1UL, 2UL, 5UL, 64UL, 65UL, 100UL, 101UL, 300UL, 301UL, 700UL, 701UL,
                            1000UL, 4099UL, 100003UL}) {
        print_rule("exact", "legendre", n, kelvor::roots_legendre_faithful(n));
        if (n >= 2) print_rule("exact", "lobatto", n, kelvor::roots_lobatto(n));
        print_rule("exact", "radau_left", n, kelvor::roots_radau(n, RadauEnd::left));
        print_rule("exact", "radau_right", n, kelvor::roots_radau(n, RadauEnd::right));
        print_rule("libm", "legendre_fast", n, kelvor::roots_legendre(n));
    }
    for (unsigned long n : {1000000007UL, 4294967297UL, 18446744073709551615UL}) {
        print_pairs("legendre_pairs", n, kelvor::faithful_pair);
        print_pairs("lobatto_pairs", n, kelvor::lobatto_pair);
        print_pairs("radau_left_pairs", n, [](unsigned long m, unsigned long k) {
            return kelvor::radau_pair(m, k, RadauEnd::left);
        });
    }
    return 0;
}
