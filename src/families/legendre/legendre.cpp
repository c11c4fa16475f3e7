// The fast rules: table lookup (n ≤ 100), the asymptotic evaluator GLPairS
// (n > 100), single pairs (GLPair), and the two evaluators that the whole-rule
// driver (rule_engine.cpp) runs for whole rules and slices: the tables, and
// the formula in SIMD lanes (series_kernel.hpp).
//
// Every floating-point step below is one IEEE double operation, rounded to
// nearest, in the order written: results are reproducible bit for bit only
// when the build keeps -ffp-contract=off and never enables -ffast-math.
#include "kelvor/kelvor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/rule_engine.hpp"
#include "families/legendre/dispatch.hpp"
#include "families/legendre/pair_formula.hpp"
#include "families/legendre/rules.hpp"
#include "families/legendre/series_kernel.hpp"
#include "families/legendre/tables.hpp"
#include "numeric/limits.hpp"
#include "simd/cpu.hpp"

namespace kelvor {
namespace {

// Angles and weights of the nodes with x > 0 for the orders 2 … 100, the
// values P_n(0) / P_n'(0) (`Cl`), and the first zeros of J0 with J1² there.
#include "families/legendre/tables.inc"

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

// Node k (1 ≤ k ≤ (n + 1)/2, counted from x = +1) of the n-point rule, n > 100,
// from the Bessel-zero asymptotics with v = 1/(n + ½) (pair_formula.hpp):
//   θ = α + v²(α²/sin α)A1 + v⁴(α⁴/sin³α)A2 + v⁶(α⁶/sin⁵α)A3,   α = v·j_{0,k},
//   w = 2v²(sin α/α)/J1(j_{0,k})² / (1 + qW1 + q²W2 + q³W3),   q = (vα/sin α)².
// About 2 ulp in θ and 3 ulp in w from the exact values (at worst 2.7 and 5.5 ulp
// measured, bench/accuracy.md). The index is carried as
// a 64-bit integer, so indices above 2^31 − 1 (orders ≥ 2^32 − 1) are served by
// the same formula. j_{0,k} and J1(j_{0,k})² come from tables for k ≤ 20, and
// J1² also for k = 21.
inline QuadPair pair_at(const OrderScale& o, unsigned long k) noexcept {
    BesselAtZero<double> b;
    if (k <= 20) {
        b = BesselAtZero<double>{JZ[k - 1], J1[k - 1]};
    } else {
        const double h = nearest_double(k) - 0.25;
        b = (k == 21) ? BesselAtZero<double>{bessel_zero_series(kPi * h), J1[20]}
                      : bessel_series(h);
    }
    const double alpha = bessel_argument(o, b.j);
    const AngleWeight<double> aw = pair_from_sine(o, b, alpha, std::sin(alpha));
    return QuadPair(aw.theta, aw.weight);
}

QuadPair GLPairS(unsigned long n, unsigned long k) noexcept { return pair_at(order_scale(n), k); }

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

// ---- The evaluators of whole rules and slices -----------------------------------
//
// The driver hands each evaluator runs of consecutive half-rule indices m; each
// pair is evaluated once and stored in both of its output slots: position
// n − m gets cos θ, and position m − 1 (for m ≤ ⌊n/2⌋; the centre of an odd
// order has no mirror) gets cos(π − θ); both get the weight. Those are exactly
// the values that the per-position mapping (pair_of) gives, bit for bit. Which
// thread computes a pair never changes its bits.

// Orders up to 100: at most 50 table reads and 100 cosines. Node m ≤ L = ⌊n/2⌋
// is entry L − m of the order's tables (tabulated_lower); the centre of an odd
// order has no mirror, and its x is the stored cos(π/2).
class TableEvaluator final : public engine::Evaluator {
  public:
    explicit TableEvaluator(unsigned long n) noexcept
        : Evaluator(true, 1, 1),
          n_(n),
          half_(n / 2),
          theta_(half_ == 0   ? nullptr
                 : n % 2 == 0 ? EvenThetaZeros[half_ - 1]
                              : OddThetaZeros[half_ - 1]),
          weight_(half_ == 0   ? nullptr
                  : n % 2 == 0 ? EvenWeights[half_ - 1]
                               : OddWeights[half_ - 1]) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            if (m > half_) {  // the centre of an odd order, right side only
                if (run.right) t.put_right(m, kCosHalfPi, middle_weight(n_));
                continue;
            }
            const double theta = theta_[half_ - m];
            const double weight = weight_[half_ - m];
            // The formula's mirror node is cos(π − θ), rounded by itself.
            if (run.right) t.put_right(m, std::cos(theta), weight);
            if (run.left) t.put_left(m, std::cos(kPi - theta), weight);
        }
    }

  private:
    unsigned long n_;
    unsigned long half_;
    const double* theta_;
    const double* weight_;
};

constexpr unsigned long kFirstSeriesIndex = 22;  // both Bessel quantities from series

detail::SeriesKernel kernel_for(int width) noexcept {
    switch (width) {
#if defined(__x86_64__)
        case 8: return detail::series_pairs_avx512;
        case 4: return detail::series_pairs_avx2;
        case 2: return detail::series_pairs_sse2;
#elif defined(__aarch64__)
        case 2: return detail::series_pairs_neon;
#endif
        default: return detail::series_pairs_scalar;
    }
}

// Orders above 100: indices below 22 read the Bessel tables one pair at a
// time, the others go through the formula in SIMD lanes, blocks of up to 64.
class FormulaEvaluator final : public engine::Evaluator {
  public:
    FormulaEvaluator(unsigned long n, int lane_width) noexcept
        : Evaluator(true, 1, 64),
          order_(order_scale(n)),
          kernel_(kernel_for(lane_width != 0 && simd::runs_lanes(lane_width)
                                 ? lane_width
                                 : simd::widest_lanes())) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        const unsigned long split = std::clamp(kFirstSeriesIndex, run.m_begin, run.m_end);
        if (run.m_begin < split) leading_pairs(t, {run.m_begin, split, run.left, run.right});
        if (split < run.m_end) {
            const detail::RuleTarget target{t.n,      t.start,   t.x,         t.w,
                                            order_.v, order_.v2, order_.two_v};
            kernel_(target, {split, run.m_end, run.left, run.right});
        }
    }

  private:
    void leading_pairs(const engine::Target& t, const engine::IndexRun& run) const noexcept {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const QuadPair q = pair_at(order_, m);
            if (run.right) t.put_right(m, std::cos(q.theta), q.weight);
            if (run.left) t.put_left(m, std::cos(kPi - q.theta), q.weight);
        }
    }

    OrderScale order_;
    detail::SeriesKernel kernel_;
};

}  // namespace

void detail::series_pairs_scalar(const RuleTarget& t, const engine::IndexRun& run) noexcept {
    series_pairs<double>(t, run);
}

QuadPair detail::tabulated_node(unsigned long n, unsigned long k) noexcept {
    return tabulated_lower(n, k);
}

QuadPair GLPair(unsigned long n, unsigned long k) noexcept {
    if (n == 0 || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return QuadPair(nan, nan);
    }
    return pair_of(n, k).pair;
}

const engine::Evaluator& detail::legendre_formula_evaluator(unsigned long n, engine::Parameters,
                                                            const engine::Options& options,
                                                            engine::EvaluatorSlot& slot) noexcept {
    if (n > kMaxTabulatedOrder)
        return engine::emplace<FormulaEvaluator>(slot, n, options.lane_width);
    return engine::emplace<TableEvaluator>(slot, n);
}

engine::Status detail::roots_legendre_slice(unsigned long n, unsigned long start,
                                            unsigned long stop, double* x, double* w,
                                            const engine::Options& options) noexcept {
    return engine::run(&legendre_formula_evaluator, {}, n, start, stop, x, w, options);
}

void roots_legendre_slice(unsigned long n, unsigned long start, unsigned long stop, double* x,
                          double* w) noexcept {
    detail::roots_legendre_slice(n, start, stop, x, w, engine::Options{});
}

std::pair<std::vector<double>, std::vector<double>> roots_legendre(unsigned long n) {
    engine::Rule rule;
    engine::whole_rule(&detail::legendre_formula_evaluator, {}, n, rule, engine::Options{});
    return rule;
}

}  // namespace kelvor
