// Gauss–Jacobi nodes and weights by Newton's method on the recurrence
// (general.hpp), on the faithful evaluator's double-double arithmetic.
//
// 1. The zero is isolated in double: the zeros of P_n are the eigenvalues of
//    the symmetric tridiagonal Jacobi matrix, and a Sturm count (the signs of
//    the pivots of T − xI) tells how many lie above x. The start is the
//    asymptotic angle refined by Newton's method in double, accepted when the
//    counts at 2^-40 on either side show zero k alone between them; where
//    the expansion does not fit or the counts reject it, bisection from
//    [−1, 1] brackets zero k alone to a few ulps (about 60 counts).
// 2. Newton's method in x in double-double, the unknown carried as the
//    distance t of x from its nearer end (x = 1 − t or t − 1), on P_n with
//    (P_n, P_{n−1}) from the three-term recurrence
//      2j(j+α+β)(2j+α+β−2) P_j
//        = (2j+α+β−1)((2j+α+β)(2j+α+β−2) x + α² − β²) P_{j−1}
//          − 2(j+α−1)(j+β−1)(2j+α+β) P_{j−2}
//    rescaled by powers of two against overflow, and
//      (2n+α+β)(1 − x²) P_n'(x) = n((α−β) − (2n+α+β)x) P_n + 2(n+α)(n+β) P_{n−1}.
//    The iterates must stay inside the bracket of step 1; from its double
//    start, two or three steps reach double-double accuracy. No sine or
//    cosine is on this path: t keeps 1 − x² = t(2 − t) relatively accurate
//    next to the ends, which x = cos θ from the table sine/cosine (2^-68)
//    would not (there the error of θ would be that of x over θ²).
// 3. w = C_n (1 − x²)(2n+α+β)² / (n((α−β) − (2n+α+β)x) P_n + 2(n+α)(n+β) P_{n−1})²
//    as exp of its logarithm (numeric/scaled.hpp), with ln C_n from ln Γ in
//    double-double (numeric/log_gamma.hpp), rounded once through the
//    subnormal range.
// 4. θ from t by two Newton steps on 2 sin²(θ/2) = t: accurate to the table
//    sine's 2^-68 only, so its bound is 2^-64.
//
// Error bound (stated, measured rather than proven): relative to the value,
// 2^-80 for x, 2^-64 for θ, and 2^-76 for w and ln w (for ln w, relative to
// max(|ln w|, 1)). Checked, not derived: with these bounds every value of the
// reference data of tests/data (every node of orders up to 30 and 100, samples
// of orders up to 4096, parameters up to 1000) is correctly rounded and 3 of
// its 26712 values are flagged; so is every value of every node of orders
// 1–150 for the sweep's 17 parameter pairs (tools/jacobi_sweep.py sweep
// --orders 1-150: 577575 values, 118 flagged). The recurrence's rounding errors grow with the
// order and with the parameters, which is why the orders served stop at
// kGeneralMaxOrder.
#define KELVOR_FAITHFUL_FMA 0
#include "families/jacobi/general.hpp"

#include <atomic>
#include <cmath>
#include <limits>

#include "families/legendre/faithful/rounding_test.hpp"
#include "families/legendre/faithful/sincos.hpp"
#include "numeric/double_double.hpp"
#include "numeric/log_gamma.hpp"
#include "numeric/scaled.hpp"

namespace kelvor::jacobi {
namespace {

using faithful_detail::DD;
using numeric::kLn2;

std::atomic<unsigned long long> doubt_count{0};
std::atomic<unsigned long long> not_converged_count{0};

constexpr double kAngleBound = 0x1p-80;
constexpr double kWeightBound = 0x1p-76;

// --- double-double helpers ------------------------------------------------------------

DD dd(double a) noexcept { return {a, 0.0}; }
DD sub(DD a, DD b) noexcept { return faithful_detail::add(a, faithful_detail::neg(b)); }
DD quotient(DD a, DD b) noexcept { return faithful_detail::mul(a, faithful_detail::recip(b)); }
DD scaled(DD a, int e) noexcept { return {std::ldexp(a.hi, e), std::ldexp(a.lo, e)}; }
DD integer(unsigned long m) noexcept { return faithful_detail::exact_integer_plus(m, 0.0); }

// --- the recurrence -----------------------------------------------------------------

struct Params {
    double alpha;
    double beta;
    DD sum;         // α + β
    DD difference;  // α − β
    DD squares;     // α² − β²
};

Params params_of(double alpha, double beta) noexcept {
    using namespace faithful_detail;
    const DD sum = two_sum(alpha, beta);
    const DD difference = two_sum(alpha, -beta);
    return {alpha, beta, sum, difference, mul(sum, difference)};
}

// P_n(x)·2^−scale and P_{n−1}(x)·2^−scale.
struct Pair {
    DD p;
    DD q;
    int scale;
};

constexpr int kRescale = 600;

Pair recurrence(const Params& a, unsigned long n, DD x) noexcept {
    using namespace faithful_detail;
    // P_1 = (α + 1) + (α + β + 2)(x − 1)/2
    DD prev = dd(1.0);
    DD cur = add(mul(add(a.sum, 2.0), scaled(add(x, -1.0), -1)), add(dd(a.alpha), 1.0));
    int scale = 0;
    for (unsigned long j = 2; j <= n; ++j) {
        const DD jj = integer(j);
        const DD s = add(scaled(jj, 1), a.sum);  // 2j + α + β
        const DD s1 = add(s, -1.0), s2 = add(s, -2.0);
        const DD lead = mul(scaled(jj, 1), mul(add(jj, a.sum), s2));
        const DD factor = add(mul(mul(s, s2), x), a.squares);
        const DD j1 = add(jj, -1.0);  // exact: the sums with α and β below are then double-double
        const DD back = scaled(mul(mul(add(j1, a.alpha), add(j1, a.beta)), s), 1);
        const DD next = quotient(sub(mul(mul(s1, factor), cur), mul(back, prev)), lead);
        prev = cur;
        cur = next;
        if (std::fabs(cur.hi) > 0x1p600) {
            cur = scaled(cur, -kRescale);
            prev = scaled(prev, -kRescale);
            scale += kRescale;
        }
    }
    return {cur, prev, scale};
}

// --- isolating the zero -------------------------------------------------------------

// The number of zeros of P_n above x: n minus the negative pivots of
// LDLᵀ = T − xI, the Jacobi matrix's diagonal a_j = (β² − α²)/(s(s + 2)) and
// squared off-diagonal b_j² = 4j(j+α)(j+β)(j+α+β)/(s²(s+1)(s−1)), s = 2j + α + β
// (j = 0 and j = 1 in their cancelled forms).
unsigned long zeros_above(double alpha, double beta, unsigned long n, double x) noexcept {
    const double ab = alpha + beta;
    double d = (beta - alpha) / (ab + 2.0) - x;
    unsigned long negative = 0;
    for (unsigned long j = 1;; ++j) {
        if (d == 0.0) d = -0x1p-1000;
        negative += d < 0.0;
        if (j == n) break;
        const double jd = static_cast<double>(j);
        const double s = 2.0 * jd + ab;
        const double b2 =
            j == 1 ? 4.0 * (1.0 + alpha) * (1.0 + beta) / ((2.0 + ab) * (2.0 + ab) * (3.0 + ab))
                   : 4.0 * jd * (jd + alpha) * (jd + beta) * (jd + ab) /
                         (s * s * (s + 1.0) * (s - 1.0));
        const double diag = (beta - alpha) * (beta + alpha) / (s * (s + 2.0));
        d = (diag - x) - b2 / d;
    }
    return n - negative;
}

struct Bracket {
    double low;
    double high;
};

// The margin added to each side of a bracket whose ends the Sturm counts
// decided: the counts in double may misplace a zero by a few units of 2^-53
// (the pivots' recurrence is backward stable), while neighbouring zeros of the
// orders served lie more than 1e-7 apart.
Bracket widened(Bracket b) noexcept {
    return {std::fmax(-1.0, b.low - 0x1p-46), std::fmin(1.0, b.high + 0x1p-46)};
}

// Whether [low, high] holds zero k and no other, by the counts at its ends.
bool holds_zero_alone(double alpha, double beta, unsigned long n, unsigned long k,
                      Bracket b) noexcept {
    return zeros_above(alpha, beta, n, b.high) == k - 1 && zeros_above(alpha, beta, n, b.low) == k;
}

// Zero k alone in [low, high] by bisection, to within 2^-60 or adjacent
// doubles: about 60 counts, the safe start where the fast one below fails.
Bracket isolate(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    Bracket b{-1.0, 1.0};
    while (b.high - b.low > 0x1p-60) {
        const double mid = 0.5 * (b.low + b.high);
        if (mid <= b.low || mid >= b.high) break;
        (zeros_above(alpha, beta, n, mid) >= k ? b.low : b.high) = mid;
    }
    return b;
}

// --- the fast start -------------------------------------------------------------------

// θ_k of zero k from the expansion in ρ = n + (α+β+1)/2 (Gatteschi and
// Pittaluga's, with McMahon's Bessel-zero term as its limit at the end):
//   θ ≈ φ + ((¼ − α²) cot(φ/2) − (¼ − β²) tan(φ/2)) / (4ρ²),  φ = (k + α/2 − ¼)π/ρ,
// taken from the nearer end: for the lower half, π minus the same formula with
// α and β exchanged and k counted from x = −1. Error O(ρ^-3) for moderate α,
// β; where the parameters are large against n it is only a start, which
// Newton's method and the Sturm counts below judge.
double first_end_angle(double alpha, double beta, double rho, double k) noexcept {
    const double phi = (k + 0.5 * alpha - 0.25) * faithful_detail::kPiDD.hi / rho;
    const double half = 0.5 * phi;
    const double correction =
        ((0.25 - alpha * alpha) / std::tan(half) - (0.25 - beta * beta) * std::tan(half)) /
        (4.0 * rho * rho);
    return phi + correction;
}

double angle_guess(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    const double rho = static_cast<double>(n) + 0.5 * (alpha + beta + 1.0);
    if (2 * k <= n + 1) return first_end_angle(alpha, beta, rho, static_cast<double>(k));
    return faithful_detail::kPiDD.hi -
           first_end_angle(beta, alpha, rho, static_cast<double>(n + 1 - k));
}

// The Newton step in x for P_n in double, at x = 1 − t (upper) or t − 1: the
// recurrence's factor (2j+α+β)(2j+α+β−2) x + α² − β² is formed from t, so that
// the step keeps its relative accuracy in t next to the ends. Rescaled as the
// double-double recurrence is; NaN where the values are not finite.
double double_step(double alpha, double beta, unsigned long n, bool upper, double t) noexcept {
    const double ab = alpha + beta;
    const double squares = ab * (alpha - beta);
    const double sign = upper ? -1.0 : 1.0;  // x = end + sign·t
    const double end = -sign;
    double prev = 1.0;
    double cur = upper ? (alpha + 1.0) - 0.5 * (ab + 2.0) * t : 0.5 * (ab + 2.0) * t - (beta + 1.0);
    for (unsigned long j = 2; j <= n; ++j) {
        const double jd = static_cast<double>(j);
        const double s = 2.0 * jd + ab;
        const double product = s * (s - 2.0);
        const double factor = (product * end + squares) + product * sign * t;
        const double back = 2.0 * (jd - 1.0 + alpha) * (jd - 1.0 + beta) * s;
        const double next =
            ((s - 1.0) * factor * cur - back * prev) / (2.0 * jd * (jd + ab) * (s - 2.0));
        prev = cur;
        cur = next;
        if (std::fabs(cur) > 0x1p600) {
            cur = std::ldexp(cur, -kRescale);
            prev = std::ldexp(prev, -kRescale);
        }
    }
    const double nd = static_cast<double>(n);
    const double s = 2.0 * nd + ab;
    const double x = end + sign * t;
    const double derivative =
        nd * ((alpha - beta) - s * x) * cur + 2.0 * (nd + alpha) * (nd + beta) * prev;
    return cur * s * (t * (2.0 - t)) / derivative;
}

// A start for zero k and a bracket that holds it alone.
struct Start {
    double x;
    Bracket bracket;
};

// Whether the expansion is worth trying for zero k: its error grows with the
// end's parameter over the distance from that end in zeros (McMahon's term is
// then no longer small), and where the parameters are large against n the
// zeros crowd away from the ends, where no expansion in n holds. Where it
// fails anyway the counts below reject it; this only avoids the wasted work.
// The bounds are measured: with them, 29 of the 3696 starts tried at
// (−0.9, 400) and n = 4096 are rejected, and none at (100, 20), n = 1000.
bool expansion_fits(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    const bool upper = 2 * k <= n + 1;
    const double parameter = upper ? alpha : beta;
    const double from_end = static_cast<double>(upper ? k : n + 1 - k);
    return from_end > parameter && 10.0 * std::fmax(alpha, beta) <= static_cast<double>(n);
}

// Newton's method in double from the expansion's angle, to a start within a
// few units of 2^-53 in t, then two counts at 2^-40 on either side; false
// where they do not prove that it is zero k alone.
bool fast_start(double alpha, double beta, unsigned long n, unsigned long k, Start& out) noexcept {
    const double theta = angle_guess(alpha, beta, n, k);
    if (!(theta > 0.0 && theta < faithful_detail::kPiDD.hi)) return false;
    const bool upper = 2 * k <= n + 1;
    const double half = 0.5 * (upper ? theta : faithful_detail::kPiDD.hi - theta);
    double t = 2.0 * std::sin(half) * std::sin(half);
    // Quadratic convergence: once a step is below 2^-44 t, one more brings t
    // to the noise of the evaluation in double, and further steps only wander.
    bool small = false;
    for (int iteration = 0; iteration < 10 && t > 0.0 && t < 2.0; ++iteration) {
        const double step = double_step(alpha, beta, n, upper, t);
        t = upper ? t + step : t - step;
        if (small) break;
        small = std::fabs(step) <= 0x1p-44 * t;
    }
    if (!(t > 0.0 && t < 2.0)) return false;
    const double x = upper ? 1.0 - t : t - 1.0;
    const Bracket b{std::fmax(-1.0, x - 0x1p-40), std::fmin(1.0, x + 0x1p-40)};
    if (!holds_zero_alone(alpha, beta, n, k, b)) return false;
    out = {x, widened(b)};
    return true;
}

// The fast start where the expansion fits and the counts prove it, the
// bisection's otherwise.
Start start_of(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    Start out{};
    if (expansion_fits(alpha, beta, n, k) && fast_start(alpha, beta, n, k, out)) return out;
    const Bracket b = isolate(alpha, beta, n, k);
    return {0.5 * (b.low + b.high), widened(b)};
}

// --- x, w and θ ------------------------------------------------------------------------

// The unknown of Newton's method: the distance t of x from its nearer end,
// x = 1 − t (x ≥ 0) or x = t − 1, so that x and 1 − x² = t(2 − t) keep their
// relative accuracy next to the ends, where a double-double x alone would not
// give 1 − x to the accuracy the weights need.
struct Solved {
    bool upper;  // x = 1 − t
    DD t;
    DD x;
    DD derivative;  // n((α−β) − (2n+α+β)x) P_n + 2(n+α)(n+β) P_{n−1}, times 2^−scale
    int scale;
};

DD x_of(bool upper, DD t) noexcept {
    using namespace faithful_detail;
    return upper ? add(neg(t), 1.0) : add(t, -1.0);
}

// Newton's method in x from the bracket's midpoint, with
//   P_n'(x) = derivative / ((2n+α+β)(1 − x²));
// once a step is below 2^-44 t it is taken, and one more evaluation gives the
// last step and the derivative at the result. Convergence is quadratic with a
// constant near t over the gap to the next zero (below 2^11 at the orders
// served): the relative error after the step is then below 2^-77, and after
// the last one below 2^-140, far under the double-double's noise.
Solved solve(const Params& a, unsigned long n, unsigned long k) noexcept {
    using namespace faithful_detail;
    const Start st = start_of(a.alpha, a.beta, n, k);
    const Bracket b = st.bracket;
    const double start = st.x;
    Solved out{};
    out.upper = start >= 0.0;
    // t = 1 − x or 1 + x, exact for a double start
    out.t = out.upper ? two_sum(1.0, -start) : two_sum(1.0, start);
    const DD nn = integer(n);
    const DD s = add(scaled(nn, 1), a.sum);  // 2n + α + β
    const DD lead = scaled(mul(add(nn, a.alpha), add(nn, a.beta)), 1);
    const auto newton = [&](Solved& state) {  // the step in x
        state.x = x_of(state.upper, state.t);
        const Pair v = recurrence(a, n, state.x);
        state.derivative =
            add(mul(sub(mul(nn, a.difference), mul(mul(nn, s), state.x)), v.p), mul(lead, v.q));
        state.scale = v.scale;
        const DD one_minus_x2 = mul(state.t, add(neg(state.t), 2.0));
        return quotient(mul(mul(v.p, s), one_minus_x2), state.derivative);
    };
    const auto advance = [&](Solved& state, DD step) {  // x − step
        state.t = state.upper ? add(state.t, step) : sub(state.t, step);
    };
    for (int iteration = 0; iteration < 12; ++iteration) {
        const DD step = newton(out);
        advance(out, step);
        const double x = x_of(out.upper, out.t).hi;
        if (!(x >= b.low && x <= b.high)) break;
        if (std::fabs(step.hi) <= 0x1p-44 * out.t.hi) {
            advance(out, newton(out));
            out.x = x_of(out.upper, out.t);
            return out;
        }
    }
    not_converged_count.fetch_add(1, std::memory_order_relaxed);
    return out;
}

// θ from t: 2 sin²(θ/2) = t for x ≥ 0 (θ ≤ π/2), θ = π − φ with 2 sin²(φ/2) = t
// otherwise; Newton's method on h = θ/2 or φ/2 ≤ π/4 from the double estimate:
// h ← h − (2 sin²h − t)/(2 sin 2h). Accurate to the table sine's 2^-68.
DD theta_of(bool upper, DD t) noexcept {
    using namespace faithful_detail;
    DD h = dd(std::asin(std::sqrt(0.5 * t.hi)));
    for (int i = 0; i < 2; ++i) {
        const SinCos sc = sincos(h);
        const DD residual = sub(scaled(mul(sc.sin, sc.sin), 1), t);
        h = sub(h, quotient(residual, scaled(mul(sc.sin, sc.cos), 2)));
    }
    const DD angle = scaled(h, 1);
    return upper ? angle : sub(kPiDD, angle);
}

constexpr double kThetaBound = 0x1p-64;

DD log_scale(const Params& a, unsigned long n) noexcept {
    using namespace faithful_detail;
    const DD nn = integer(n);
    DD log_c = mul(kLn2, add(a.sum, 1.0));
    log_c = add(log_c, numeric::log_gamma(add(add(nn, a.alpha), 1.0)));
    log_c = add(log_c, numeric::log_gamma(add(add(nn, a.beta), 1.0)));
    log_c = sub(log_c, numeric::log_gamma(add(add(nn, a.sum), 1.0)));
    return sub(log_c, numeric::log_gamma(add(nn, 1.0)));
}

// |v| rounded once, the doubt counted when the bound does not decide it.
double rounded(DD v, double bound) noexcept {
    using namespace faithful_detail;
    const DD magnitude = v.hi < 0 ? neg(v) : v;
    if (in_doubt(magnitude, bound)) doubt_count.fetch_add(1, std::memory_order_relaxed);
    return v.hi;
}

// e^{ln w} as the double nearest it, through the subnormal range (0 only
// below half the smallest subnormal, inf beyond the largest double), the
// doubt counted when the bound does not decide it.
double weight_from_log(DD log_w) noexcept {
    const numeric::Scaled w = numeric::exp_scaled(log_w);
    if (numeric::scaled_in_doubt(w, kWeightBound)) {
        doubt_count.fetch_add(1, std::memory_order_relaxed);
    }
    return numeric::round_scaled(w);
}

// Whether node k is taken as the reflection of node n + 1 − k: for α = β the
// rule is symmetric about 0, and computing the upper half only makes the
// symmetry exact (x_{n+1−k} = −x_k bit for bit, the same weight).
bool reflected(const Params& a, unsigned long n, unsigned long k) noexcept {
    return a.alpha == a.beta && 2 * k > n + 1;
}

Node node_of(const Params& a, DD log_c, unsigned long n, unsigned long k) noexcept {
    using namespace faithful_detail;
    const bool reflect = reflected(a, n, k);
    Solved s = solve(a, n, reflect ? n + 1 - k : k);
    if (reflect) {  // x = −x_{n+1−k}: the same distance t from the other end
        s.upper = !s.upper;
        s.x = neg(s.x);
    }
    // w = C_n (1 − x²) (2n+α+β)² / derivative², derivative = d·2^scale
    const DD nn = integer(n);
    const DD one_minus_x2 = mul(s.t, add(neg(s.t), 2.0));
    const DD magnitude = s.derivative.hi < 0 ? neg(s.derivative) : s.derivative;
    const DD log_derivative = numeric::log_scaled({magnitude, static_cast<long>(s.scale)});
    const DD log_s = numeric::log_scaled({add(scaled(nn, 1), a.sum), 0});
    const DD log_w = add(add(log_c, numeric::log_scaled({one_minus_x2, 0})),
                         scaled(sub(log_s, log_derivative), 1));
    Node out;
    const bool centre = a.alpha == a.beta && 2 * k == n + 1;  // θ = π/2, x = 0 exactly
    out.theta = centre ? kHalfPiDD.hi : rounded(theta_of(s.upper, s.t), kThetaBound);
    out.x = centre ? 0.0 : rounded(s.x, kAngleBound);
    out.weight = weight_from_log(log_w);
    const double log_magnitude = std::fmax(std::fabs(log_w.hi), 1.0);
    out.log_weight = rounded(log_w, kWeightBound * log_magnitude / std::fabs(log_w.hi));
    return out;
}

class GeneralEvaluator final : public engine::Evaluator {
  public:
    GeneralEvaluator(double alpha, double beta, unsigned long n, bool log_weights) noexcept
        : Evaluator(alpha == beta, 25 * n, 1),
          params_(params_of(alpha, beta)),
          log_c_(log_scale(params_, n)),
          n_(n),
          log_weights_(log_weights) {}

    void evaluate(const engine::Target& t, const engine::IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const Node node = node_of(params_, log_c_, n_, m);
            const double w = log_weights_ ? node.log_weight : node.weight;
            if (mirrored) {
                t.put_mirrored(run, m, node.x, w);
            } else {
                t.put_right(m, node.x, w);
            }
        }
    }

  private:
    Params params_;
    DD log_c_;
    unsigned long n_;
    bool log_weights_;
};

}  // namespace

bool general_accepts(double alpha, double beta, unsigned long n) noexcept {
    return alpha > -1.0 && beta > -1.0 && alpha <= kGeneralMaxParameter &&
           beta <= kGeneralMaxParameter && n >= 1 && n <= kGeneralMaxOrder;
}

Node general_node(double alpha, double beta, unsigned long n, unsigned long k) noexcept {
    if (!general_accepts(alpha, beta, n) || k == 0 || k > n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    const Params a = params_of(alpha, beta);
    return node_of(a, log_scale(a, n), n, k);
}

engine::Status general_slice(double alpha, double beta, unsigned long n, unsigned long start,
                             unsigned long stop, double* x, double* w,
                             const engine::Options& options) noexcept {
    const bool log_weights = options.weights == engine::WeightForm::log;
    return engine::run(GeneralEvaluator(alpha, beta, n, log_weights), n, start, stop, x, w,
                       options);
}

const engine::Evaluator& general_evaluator(double alpha, double beta, unsigned long n,
                                           engine::EvaluatorSlot& slot,
                                           engine::WeightForm form) noexcept {
    return engine::emplace<GeneralEvaluator>(slot, alpha, beta, n, form == engine::WeightForm::log);
}

double rounded_log(double v) noexcept { return numeric::log_scaled({dd(v), 0}).hi; }

double total_weight(double alpha, double beta) noexcept {
    using namespace faithful_detail;
    if (!(alpha > -1.0 && beta > -1.0 && std::isfinite(alpha) && std::isfinite(beta))) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const Params a = params_of(alpha, beta);
    DD log_total = mul(kLn2, add(a.sum, 1.0));
    log_total = add(log_total, numeric::log_gamma(add(dd(alpha), 1.0)));
    log_total = add(log_total, numeric::log_gamma(add(dd(beta), 1.0)));
    log_total = sub(log_total, numeric::log_gamma(add(a.sum, 2.0)));
    return weight_from_log(log_total);
}

GeneralStats general_stats() noexcept {
    return {doubt_count.load(std::memory_order_relaxed),
            not_converged_count.load(std::memory_order_relaxed)};
}

}  // namespace kelvor::jacobi
