// Gauss–Chebyshev rules (chebyshev.hpp): each angle, cosine and weight in
// double-double from the faithful evaluator's arithmetic and sine/cosine, a
// rounding test on its error bound, and for the values it leaves in doubt a
// precise path in BigFloat arithmetic (integers only) at 256, 512 and 1024 bits.
//
// Every value is a rational multiple of π, or of π times the square of a
// cosine of one, so both paths share one description of a node (NodeForm).
// The cosine of π·p/q (0 ≤ p ≤ q) is reduced in integers first: cos(π − t) =
// −cos t and cos t = sin(π/2 − t) bring the angle to [0, π/4], so its double-
// double keeps the full relative accuracy of the sine/cosine next to x = 0,
// where cos of a rounded angle would lose it. Error bounds, relative to the value:
//   double-double: θ and π/n below 2^-100 (π/q once per rule, then products);
//   cos below 2^-64 (the table sine/cosine's 2^-68, measured against quad
//   precision over its range, with a factor 16 to spare); w = π·c/d·cos² below
//   2^-62;
//   BigFloat with L words, u = 2^(2 − 64L): π by Machin's formula within 2^8 u,
//   the angle within 2^9 u, its sine or cosine (Taylor series, at most 2^6 u of
//   their own) within 2^11 u, and the weight within 2^13 u; the tests below use
//   twice these.
// A value whose double is decided by neither path keeps the double-double's
// rounding (within one ulp) and is counted; the exact values are irrational
// except 0 and the doubles ±1, so more bits always decide in the end.
#define KELVOR_FAITHFUL_FMA 0
#include "families/chebyshev/chebyshev.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "families/legendre/faithful/rounding_test.hpp"
#include "families/legendre/faithful/sincos.hpp"
#include "numeric/big_float.hpp"
#include "numeric/double_double.hpp"

namespace kelvor::chebyshev {
namespace {

using faithful_detail::BigFloat;
using faithful_detail::DD;
using faithful_detail::Word;

std::atomic<unsigned long long> doubt_count{0};
std::atomic<unsigned long long> undecided_count{0};

// π·num/den, 0 ≤ num ≤ den < 2^63.
struct Turns {
    unsigned long num;
    unsigned long den;
};

// A node as closed forms: θ = π·angle, x = cos θ,
// w = π·weight_num/weight_den · (cos²(π·half) when `squared`).
struct NodeForm {
    Turns angle;
    unsigned long weight_num;
    unsigned long weight_den;
    Turns half;
    bool squared;
};

NodeForm node_form(Kind kind, unsigned long n, unsigned long k) noexcept {
    switch (kind) {
        case Kind::first: return {{2 * k - 1, 2 * n}, 1, n, {0, 1}, false};
        case Kind::second: {
            // sin²θ = cos²(π/2 − θ), π/2 − θ = π(n + 1 − 2k)/(2(n + 1)); cos is even
            const unsigned long m = n + 1;
            const unsigned long off = 2 * k > m ? 2 * k - m : m - 2 * k;
            return {{k, m}, 1, m, {off, 2 * m}, true};
        }
        case Kind::third:
            return {{2 * k - 1, 2 * n + 1}, 4, 2 * n + 1, {2 * k - 1, 4 * n + 2}, true};
        default:  // sin²(θ/2) = cos²(π/2 − θ/2), π/2 − θ/2 = π(2n + 1 − 2k)/(2(2n + 1))
            return {{2 * k, 2 * n + 1}, 4, 2 * n + 1, {2 * n + 1 - 2 * k, 4 * n + 2}, true};
    }
}

// cos(π·p/q) as ±sin(π·r) or ±cos(π·r), r = num/den ∈ [0, ¼], or exactly 0.
struct ReducedTurns {
    Turns r;
    bool sine;
    bool negative;
    bool zero;
};

ReducedTurns reduce_turns(Turns t) noexcept {
    ReducedTurns out{t, false, false, false};
    if (2 * out.r.num > out.r.den) {  // cos(π − s) = −cos s
        out.r.num = out.r.den - out.r.num;
        out.negative = true;
    }
    if (2 * out.r.num == out.r.den) {
        out.zero = true;
    } else if (4 * out.r.num > out.r.den) {  // cos s = sin(π/2 − s)
        out.r = {out.r.den - 2 * out.r.num, 2 * out.r.den};
        out.sine = true;
    }
    return out;
}

// --- double-double --------------------------------------------------------------------

DD pi_times(unsigned long num, unsigned long den) noexcept {
    using namespace faithful_detail;
    const DD scaled = mul(kPiDD, exact_integer_plus(num, 0.0));
    return mul(scaled, recip(exact_integer_plus(den, 0.0)));
}

// What the nodes of one rule share: π/q and π/(2q) for the denominator q of
// the angles and for that of the half angles (the reduction keeps q or
// doubles it), and the weight's factor π·c/d; each once per rule.
struct RuleConstants {
    DD pi_over_angle[2];
    DD pi_over_half[2];
    DD weight_factor;
};

RuleConstants rule_constants(Kind kind, unsigned long n) noexcept {
    using namespace faithful_detail;
    const NodeForm f = node_form(kind, n, 1);  // the denominators do not depend on k
    const auto pi_over = [](unsigned long den) {
        return mul(kPiDD, recip(exact_integer_plus(den, 0.0)));
    };
    return {{pi_over(f.angle.den), pi_over(2 * f.angle.den)},
            {pi_over(f.half.den), pi_over(2 * f.half.den)},
            pi_times(f.weight_num, f.weight_den)};
}

// cos(π·t), the angle's denominator's π/q and π/(2q) given.
DD cos_turns(Turns t, const DD (&pi_over_den)[2]) noexcept {
    using namespace faithful_detail;
    const ReducedTurns red = reduce_turns(t);
    if (red.zero) return {0.0, 0.0};
    const DD unit = red.sine ? pi_over_den[1] : pi_over_den[0];
    const SinCos sc = sincos(mul(unit, exact_integer_plus(red.r.num, 0.0)));
    const DD v = red.sine ? sc.sin : sc.cos;
    return red.negative ? neg(v) : v;
}

constexpr double kAngleBound = 0x1p-100;
constexpr double kCosineBound = 0x1p-64;
constexpr double kWeightBound = 0x1p-62;

// --- BigFloat ----------------------------------------------------------------------------

// π = 16 atan(1/5) − 4 atan(1/239) (Machin), atan(1/m) = Σ (−1)^i / ((2i + 1) m^(2i+1)).
template <int L>
BigFloat<L> atan_inverse(Word m) noexcept {
    using namespace faithful_detail;
    BigFloat<L> power = divided(big_from_integer<L>(1), m);  // 1/m^(2i+1)
    BigFloat<L> sum = power;
    for (Word i = 1; i < 64 * L; ++i) {
        power = divided(power, m * m);
        if (power.sign == 0 || power.exponent < -64L * L - 8) break;
        const BigFloat<L> term = divided(power, 2 * i + 1);
        sum = i % 2 == 1 ? sum - term : sum + term;
    }
    return sum;
}

template <int L>
BigFloat<L> big_pi() noexcept {
    using namespace faithful_detail;
    return scaled(times(atan_inverse<L>(5), 4) - atan_inverse<L>(239), 2);
}

template <int L>
BigFloat<L> big_pi_times(const BigFloat<L>& pi, unsigned long num, unsigned long den) noexcept {
    using namespace faithful_detail;
    if (num == 0) return BigFloat<L>{};
    return divided(times(pi, num), den);
}

// sin t (odd) or cos t by their Taylor series, 0 ≤ t ≤ π/4.
template <int L>
BigFloat<L> taylor(const BigFloat<L>& t, bool sine) noexcept {
    using namespace faithful_detail;
    const BigFloat<L> t2 = t * t;
    BigFloat<L> term = sine ? t : big_from_integer<L>(1);
    BigFloat<L> sum = term;
    const Word first = sine ? 2 : 1;  // the denominators (2i)(2i + 1) or (2i − 1)(2i)
    for (Word i = 1; i < 200; ++i) {
        term = divided(term * t2, (2 * i + first - 2) * (2 * i + first - 1));
        if (term.sign == 0 || term.exponent < sum.exponent - 64L * L - 8) break;
        sum = i % 2 == 1 ? sum - term : sum + term;
    }
    return sum;
}

template <int L>
BigFloat<L> big_cos_turns(const BigFloat<L>& pi, Turns t) noexcept {
    using namespace faithful_detail;
    const ReducedTurns red = reduce_turns(t);
    if (red.zero) return BigFloat<L>{};
    const BigFloat<L> v = taylor(big_pi_times(pi, red.r.num, red.r.den), red.sine);
    return red.negative ? negated(v) : v;
}

// The double nearest v (v > 0, normal range) if every value within
// v·2^log2_bound of v rounds to it.
template <int L>
bool round_surely(const BigFloat<L>& v, int log2_units, double& out) noexcept {
    using namespace faithful_detail;
    const BigFloat<L> radius = scaled(v, log2_units + 2 - 64L * L);
    const double low = to_double(v - radius);
    const double high = to_double(v + radius);
    if (low != high) return false;
    out = low;
    return true;
}

enum class Value { theta, x, weight };

// |value| of the node at L words, correctly rounded if decided.
template <int L>
bool precise_value(const NodeForm& f, Value which, double& out) noexcept {
    using namespace faithful_detail;
    const BigFloat<L> pi = big_pi<L>();
    switch (which) {
        case Value::theta: return round_surely(big_pi_times(pi, f.angle.num, f.angle.den), 10, out);
        case Value::x: {
            BigFloat<L> x = big_cos_turns(pi, f.angle);
            if (x.sign < 0) x = negated(x);
            return round_surely(x, 12, out);
        }
        default: {
            BigFloat<L> w = big_pi_times(pi, f.weight_num, f.weight_den);
            if (f.squared) {
                const BigFloat<L> c = big_cos_turns(pi, f.half);
                w = w * (c * c);
            }
            return round_surely(w, 14, out);
        }
    }
}

// |value|'s correctly rounded double in place of `rounded` (from the double-double).
void decide(const NodeForm& f, Value which, double& rounded) noexcept {
    doubt_count.fetch_add(1, std::memory_order_relaxed);
    double out = 0.0;
    if (precise_value<4>(f, which, out) || precise_value<8>(f, which, out) ||
        precise_value<16>(f, which, out)) {
        rounded = out;
        return;
    }
    undecided_count.fetch_add(1, std::memory_order_relaxed);
}

// |v| rounded, settled by the precise path when its rounding is in doubt.
double rounded_magnitude(const NodeForm& f, Value which, DD v, double bound) noexcept {
    using namespace faithful_detail;
    if (v.hi < 0) v = neg(v);
    double result = v.hi;
    if (in_doubt(v, bound)) decide(f, which, result);
    return result;
}

FaithfulPair node(const RuleConstants& rule, Kind kind, unsigned long n, unsigned long k) noexcept {
    using namespace faithful_detail;
    const NodeForm f = node_form(kind, n, k);
    const DD theta = mul(rule.pi_over_angle[0], exact_integer_plus(f.angle.num, 0.0));
    const DD x = cos_turns(f.angle, rule.pi_over_angle);
    DD w = rule.weight_factor;
    if (f.squared) {
        const DD c = cos_turns(f.half, rule.pi_over_half);
        w = mul(w, mul(c, c));
    }
    const double x_magnitude = rounded_magnitude(f, Value::x, x, kCosineBound);
    return {rounded_magnitude(f, Value::theta, theta, kAngleBound),
            x.hi < 0 ? -x_magnitude : x_magnitude,
            rounded_magnitude(f, Value::weight, w, f.squared ? kWeightBound : kAngleBound)};
}

bool symmetric(Kind kind) noexcept { return kind == Kind::first || kind == Kind::second; }

// The rule for the driver: the first two kinds are symmetric about x = 0 (node
// n + 1 − k is −x_k, same weight, as the reduction makes it bit for bit), so
// only their upper half is evaluated; the third and fourth are not.
class ChebyshevEvaluator final : public engine::Evaluator {
  public:
    ChebyshevEvaluator(Kind kind, unsigned long n) noexcept
        : Evaluator(symmetric(kind), 8, 1), kind_(kind), n_(n), rule_(rule_constants(kind, n)) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const FaithfulPair p = node(rule_, kind_, n_, m);
            if (run.right) {
                t.x[n_ - m - t.start] = p.x;
                t.w[n_ - m - t.start] = p.weight;
            }
            if (run.left) {
                t.x[m - 1 - t.start] = -p.x;
                t.w[m - 1 - t.start] = p.weight;
            }
        }
    }

  private:
    Kind kind_;
    unsigned long n_;
    RuleConstants rule_;
};

}  // namespace

FaithfulPair pair(Kind kind, unsigned long n, unsigned long k) noexcept {
    if (n == 0 || n >= kMaxOrder || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    return node(rule_constants(kind, n), kind, n, k);
}

engine::Status slice(Kind kind, unsigned long n, unsigned long start, unsigned long stop, double* x,
                     double* w, const engine::Options& options) noexcept {
    return engine::run(ChebyshevEvaluator(kind, n), n, start, stop, x, w, options);
}

const engine::Evaluator& evaluator(Kind kind, unsigned long n,
                                   engine::EvaluatorSlot& slot) noexcept {
    return engine::emplace<ChebyshevEvaluator>(slot, kind, n);
}

FaithfulPair precise_pair(Kind kind, unsigned long n, unsigned long k) noexcept {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (n == 0 || n >= kMaxOrder || k == 0 || k > n) return {nan, nan, nan};
    const NodeForm f = node_form(kind, n, k);
    double values[3] = {nan, nan, nan};
    const Value which[3] = {Value::theta, Value::x, Value::weight};
    for (int i = 0; i < 3; ++i) {
        if (!precise_value<4>(f, which[i], values[i])) precise_value<8>(f, which[i], values[i]);
    }
    if (reduce_turns(f.angle).negative) values[1] = -values[1];
    return {values[0], values[1], values[2]};
}

Stats stats() noexcept {
    return {doubt_count.load(std::memory_order_relaxed),
            undecided_count.load(std::memory_order_relaxed)};
}

}  // namespace kelvor::chebyshev
