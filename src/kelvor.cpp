// Gauss–Legendre nodes and weights: table lookup (n ≤ 100), asymptotic
// evaluation (n > 100), the parallel whole-rule generator and the Newton
// reference solver.
//
// Every floating-point step below is one IEEE double operation, rounded to
// nearest, in the order written: results are reproducible bit for bit only
// when the build keeps -ffp-contract=off and never enables -ffast-math.
#include "kelvor/kelvor.hpp"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kelvor {
namespace {

// Angles and weights of the nodes with x > 0 for the orders 2 … 100, the
// values P_n(0) / P_n'(0) (`Cl`), and the first zeros of J0 with J1² there.
#include "kelvor_tables.inc"

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// cos(kHalfPi), correctly rounded: the centre node of an odd tabulated rule.
constexpr double kCosHalfPi = 6.123233995736766e-17;

constexpr unsigned long kMaxTabulatedOrder = 100;
constexpr unsigned long kMaxRuleLength = 1152921504606846975UL;  // 2^60 - 1

// t ← t·z + c over the coefficients from the highest power down; each step is
// a rounded product followed by a rounded sum (never a fused multiply–add).
template <typename... Lower>
constexpr double horner(double z, double top, Lower... lower) noexcept {
    double t = top;
    ((t = t * z + lower), ...);
    return t;
}

// The middle weight of an odd order ≤ 100: 2 / P_n'(0)², the square rounded first.
inline double middle_weight(unsigned long n) noexcept {
    const double c = Cl[n];
    return 2.0 / (c * c);
}

// Table entry of node k (1 ≤ k ≤ ⌊n/2⌋, counted from x = +1) of the order n ≤ 100.
// Entry 0 of every table is the node nearest π/2, entry L − 1 the one nearest 0.
inline QuadPair tabulated_lower(unsigned long n, unsigned long k) noexcept {
    const unsigned long L = n / 2;
    const double* theta = (n % 2 == 0) ? EvenThetaZeros[L - 1] : OddThetaZeros[L - 1];
    const double* weight = (n % 2 == 0) ? EvenWeights[L - 1] : OddWeights[L - 1];
    return QuadPair(theta[L - k], weight[L - k]);
}

// j_{0,k} by McMahon's expansion in u = 1/β, β = π(k − ¼); coefficients are the
// doubles nearest the exact rationals of the powers u, u³, …, u¹⁷.
inline double bessel_zero_series(double beta) noexcept {
    const double u = 1.0 / beta;
    const double u2 = u * u;
    const double t = horner(u2,
                            50922546.24022268,     // 211026030732939549307449949/4144058895591014400
                            -849353.5802991488,    // -3697238718425172707533/4353003041587200
                            18690.476528232066,    // 423748443625564327/22671890841600
                            -567.6444121351834,    // -8249725736393/14533263360
                            25.336414797343906,    // 2092163573/82575360
                            -1.824438767206101,    // -6277237/3440640
                            0.24602864583333334,   // 3779/15360
                            -0.08072916666666667,  // -31/384
                            0.125);                // 1/8
    return t * u + beta;
}

// J1(j_{0,k})² as a series in e = 1/(k − ¼) (Hankel's expansion of J0 at
// McMahon's zero); the e³ coefficient vanishes exactly.
inline double bessel_j1_squared_series(double h) noexcept {
    const double e = 1.0 / h;
    const double e2 = e * e;
    double t = horner(e2,
                      0.18539539820634562,      // 4047448388111980703/(2489344000 π^20)
                      -0.026683739370232377,    // -169604793300440821/(7153090560 π^18)
                      0.0049610142326888314,    // 3210742707811/(7188480 π^16)
                      -0.001236323497271754,    // -171497088497/(15206400 π^14)
                      0.0004337107191307463,    // 461797/(1152 π^12)
                      -0.00022896990277211166,  // -172913/(8064 π^10)
                      0.0001989243642459693,    // 151/(80 π^8)
                      -0.00030338042971129027); // -7/(24 π^6)
    const double e4 = e2 * e2;
    t = t * e4 + 0.20264236728467555;  // 2/π²
    return t * e;
}

// Fitted corrections on 0 < α ≤ π/2 (a = α²), used exactly as stored: A1..A3 for
// the angle, W1..W3 for the weight. A1 approximates (α cos α − sin α)/(8α³) to a
// relative 1.2e-14; none of them is a truncated Taylor series.
inline double poly_A1(double a) noexcept {
    return horner(a, -1.2905299627428051e-12, 2.4072468586433013e-10, -3.1314865463599204e-08,
                  2.7557316896206124e-06, -0.00014880952371390914, 0.004166666666651934,
                  -0.0416666666666663);
}
inline double poly_A2(double a) noexcept {
    return horner(a, 2.20639421781871e-09, -7.530367713737693e-08, 1.6196925945383627e-06,
                  -2.53300326008232e-05, 0.00028211688605756045, -0.002090222483878529,
                  0.008159722217729322);
}
inline double poly_A3(double a) noexcept {
    return horner(a, -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06,
                  4.184981003295046e-05, -0.0002513952932839659, 0.0012865419854284513,
                  -0.004160121656202043);
}
inline double poly_W1(double a) noexcept {
    return horner(a, -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10,
                  1.037560669279168e-08, -4.639686475532213e-07, 1.4964459362502864e-05,
                  -0.0003262786595944122, 0.004365079365075981, -0.0305555555555553,
                  0.08333333333333333);
}
inline double poly_W2(double a) noexcept {
    return horner(a, 3.631174121526548e-12, 7.676435450698932e-11, -7.129128572336422e-09,
                  2.1148388068594716e-07, -3.818179186800454e-06, 4.659695306949684e-05,
                  -0.00040729718561133575, 0.002689594356947297, -0.011111111111121492);
}
inline double poly_W3(double a) noexcept {
    return horner(a, 2.018267912567033e-09, -4.386471225202067e-08, 5.088983472886716e-07,
                  -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
                  -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848);
}

// Node k (1 ≤ k ≤ (n + 1)/2, counted from x = +1) of the n-point rule, n > 100,
// from the Bessel-zero asymptotics with v = 1/(n + ½):
//   θ = α + v²(α²/sin α)A1 + v⁴(α⁴/sin³α)A2 + v⁶(α⁶/sin⁵α)A3,   α = v·j_{0,k},
//   w = 2v²(sin α/α)/J1(j_{0,k})² / (1 + qW1 + q²W2 + q³W3),   q = (vα/sin α)².
// Within 2 ulp in θ and 3 ulp in w of the exact values. The index is carried as
// a 64-bit integer, so indices above 2^31 − 1 (orders ≥ 2^32 − 1) are served by
// the same formula.
QuadPair GLPairS(unsigned long n, unsigned long k) noexcept {
    const double N = static_cast<double>(n);  // nearest double, n read as unsigned
    const double v = 1.0 / (N + 0.5);

    double j;  // the zero j_{0,k} of J0
    double J;  // J1(j_{0,k})²
    if (k <= 20) {
        j = JZ[k - 1];
        J = J1[k - 1];
    } else {
        const double h = static_cast<double>(k) - 0.25;
        j = bessel_zero_series(kPi * h);
        J = (k == 21) ? J1[20] : bessel_j1_squared_series(h);
    }

    // The order of these roundings is part of the result's bit pattern.
    const double alpha = v * j;
    const double a = alpha * alpha;
    const double s = std::sin(alpha);
    const double r = j / s;
    const double y = (v * v) * r;
    const double y2 = y * y;
    const double p = y * alpha;
    const double R = J * r;

    const double theta = ((((poly_A3(a) * y2 + poly_A2(a)) * y2 + poly_A1(a)) * p) + j) * v;

    double D = poly_W3(a) * y2;
    D = D + poly_W2(a);
    D = D * y2;
    D = D + poly_W1(a);
    const double E = (y2 * R) * D + R;
    const double weight = (v + v) / E;
    return QuadPair(theta, weight);
}

// True for the half of the rule with θ ≤ π/2 (k ≤ (n + 1)/2), decided as
// k − 1 ≤ n − k so that no index near 2^64 can wrap around. Requires 1 ≤ k ≤ n.
inline bool in_lower_half(unsigned long n, unsigned long k) noexcept {
    return k - 1 <= n - k;
}

// The angle and weight of node k (1 ≤ k ≤ n, counted from x = +1), with the
// upper half formed as the reflection π − θ of its mirror node. The centre of
// an odd table rule is flagged because its x is the stored constant cos(π/2).
struct HalfRulePair {
    QuadPair pair;
    bool exact_centre;  // the centre of an odd order ≤ 100: θ = π/2 exactly
};

inline HalfRulePair pair_of(unsigned long n, unsigned long k) noexcept {
    if (n > kMaxTabulatedOrder) {
        if (in_lower_half(n, k)) return {GLPairS(n, k), false};
        const QuadPair mirror = GLPairS(n, n - k + 1);
        return {QuadPair(kPi - mirror.theta, mirror.weight), false};
    }
    const unsigned long L = n / 2;
    if (n % 2 == 1 && k == L + 1) return {QuadPair(kHalfPi, middle_weight(n)), true};
    if (k <= L) return {tabulated_lower(n, k), false};
    const QuadPair mirror = tabulated_lower(n, n - k + 1);
    return {QuadPair(kPi - mirror.theta, mirror.weight), false};
}

// GNU OpenMP's thread pool does not survive fork(): in a child of a process
// that has run a parallel region, the next region waits forever for workers
// that were not copied. Python's multiprocessing forks by default on Linux, so
// a forked child runs every loop on its calling thread instead; the results do
// not depend on the number of threads, so its bits are the same.
std::atomic<bool> forked_child{false};
const bool fork_handler_registered =
    pthread_atfork(nullptr, nullptr, [] { forked_child.store(true, std::memory_order_relaxed); }) == 0;

inline bool may_run_in_parallel() noexcept {
    return !forked_child.load(std::memory_order_relaxed);
}

}  // namespace

QuadPair GLPair(unsigned long n, unsigned long k) noexcept {
    if (n == 0 || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return QuadPair(nan, nan);
    }
    return pair_of(n, k).pair;
}

void roots_legendre_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                          double* w) noexcept {
    // Output position k (1-based) holds node n + 1 − k of GLPair's numbering.
#pragma omp parallel for schedule(static) if (may_run_in_parallel())
    for (unsigned long k = start + 1; k < stop + 1; ++k) {
        const HalfRulePair hp = pair_of(n, n + 1 - k);
        x[k - 1 - start] = hp.exact_centre ? kCosHalfPi : std::cos(hp.pair.theta);
        w[k - 1 - start] = hp.pair.weight;
    }
}

std::pair<std::vector<double>, std::vector<double>> roots_legendre(unsigned long n) {
    if (n > kMaxRuleLength) throw std::length_error("cannot create std::vector larger than max_size()");
    std::vector<double> nodes(n, 0.0);
    std::vector<double> weights(n, 0.0);
    roots_legendre_slice(n, 0, n, nodes.data(), weights.data());
    return {std::move(nodes), std::move(weights)};
}

void roots_legendre_brute(int n, double* nodes, double* weights) noexcept {
    // (n + 1)/2 without forming n + 1, which overflows for n = 2^31 − 1.
    const int half = (n <= 0) ? 0 : n / 2 + n % 2;
    const double d = 0.5 + static_cast<double>(n);
    const double nd = static_cast<double>(n);

#pragma omp parallel for schedule(static) if (may_run_in_parallel())
    for (int i = 0; i < half; ++i) {
        double x = std::cos(((static_cast<double>(i) + 0.75) * kPi) / d);
        double u;
        double dp;
        for (;;) {
            double a = 0.0;  // P_{j-2}
            double b = 1.0;  // P_{j-1}
            for (long long jj = 1; jj <= n; ++jj) {
                const double j = static_cast<double>(jj);
                const double c = ((((j + j) - 1.0) * x) * b - (j - 1.0) * a) / j;
                a = b;
                b = c;
            }
            dp = ((x * b - a) * nd) / (x * x - 1.0);
            u = x - b / dp;
            // Stops on a small step, and also when the step is NaN.
            if (!(std::fabs(u - x) > 1e-15)) break;
            x = u;
        }
        // dp is the derivative at the previous iterate, not at u.
        const double wt = 2.0 / (((1.0 - u * u) * dp) * dp);
        weights[i] = wt;
        weights[n - 1 - i] = wt;
        nodes[i] = -u;
        nodes[n - 1 - i] = u;
    }
}

}  // namespace kelvor
