// The one whole-rule driver. Every rule of every family — fast, faithful,
// Newton, whole or a slice — is produced here: this file and rule_engine.cpp
// decide which node indices a range of output positions needs, how they are
// cut into chunks, whether threads are used at all (small rules, a forked
// child), how the threads share the chunks, how the storage of a whole rule is
// obtained, and when a long computation asks its caller whether to stop.
//
// What a family contributes is an Evaluator: given a run of consecutive node
// indices, it computes each node once and stores it in the output positions
// the run asks for. Internal, not installed.
#ifndef KELVOR_ENGINE_RULE_ENGINE_HPP
#define KELVOR_ENGINE_RULE_ENGINE_HPP

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvor::engine {

// Consecutive node indices m ∈ [m_begin, m_end), numbered from x = +1 like
// GLPair (m = 1 the node nearest x = +1). Index m owns output position n − m
// (stored when `right`); for a mirrored family it also owns, below the centre,
// position m − 1, the mirror node n + 1 − m (stored when `left`).
struct IndexRun {
    unsigned long m_begin;
    unsigned long m_end;
    bool left;
    bool right;
};

// Where the positions of a rule go: output position p (0-based, ascending x)
// of the rule of order n is element p − start of x and of w.
struct Target {
    unsigned long n;
    unsigned long start;
    double* x;
    double* w;

    // Node index m at its own position, n − m.
    void put_right(unsigned long m, double xm, double wm) const noexcept {
        x[n - m - start] = xm;
        w[n - m - start] = wm;
    }
    // Its mirror node, n + 1 − m, at position m − 1.
    void put_left(unsigned long m, double xm, double wm) const noexcept {
        x[m - 1 - start] = xm;
        w[m - 1 - start] = wm;
    }
    // Node m where `run` stores it: at n − m when run.right, and its exact
    // reflection, −x with the same weight, at m − 1 when run.left.
    void put_mirrored(const IndexRun& run, unsigned long m, double xm, double wm) const noexcept {
        if (run.right) put_right(m, xm, wm);
        if (run.left) put_left(m, -xm, wm);
    }
};

// A rule family at one order. Its evaluate() is called from any thread of
// the parallel region at once, on disjoint runs, and must write exactly the
// positions the run names.
class Evaluator {
  public:
    // True when node n + 1 − m is the reflection of node m (angle π − θ, the
    // same weight): then only the indices 1 … ⌈n/2⌉ are evaluated, each once,
    // and stored on both sides. False for a family without that symmetry:
    // every index 1 … n is evaluated and stored on the right side only.
    bool mirrored;
    // Work of one index, in units of one pair of the fast formula (about
    // 20 ns): decides when threads pay and how long a chunk is.
    unsigned long cost;
    // Chunks hold a multiple of this many indices (the evaluator's block).
    unsigned long block;

    Evaluator(bool mirrored_, unsigned long cost_, unsigned long block_) noexcept
        : mirrored(mirrored_), cost(cost_), block(block_) {}
    virtual void evaluate(const Target& target, const IndexRun& run) const noexcept = 0;

  protected:
    ~Evaluator() = default;
};

// A family's parameter values in its registry row's order (Jacobi's α and β,
// Laguerre's α; none for a family without parameters).
struct Parameters {
    const double* values = nullptr;
    std::size_t count = 0;

    double operator[](std::size_t i) const noexcept { return values[i]; }
};

// Room on the driver's stack for the evaluator a family builds for one call:
// the family constructs it in place (emplace) inside the instruction-set build
// it chose, and the driver runs it. An evaluator placed here is never
// destroyed, so it must be trivially destructible (it holds numbers and
// pointers to tables, nothing it owns). The largest today, the end-point
// rules' with its two orders' constants, takes 720 bytes; emplace refuses, at
// compile time, one that does not fit.
struct alignas(64) EvaluatorSlot {
    unsigned char bytes[1024];
};

template <class Concrete, class... Arguments>
const Evaluator& emplace(EvaluatorSlot& slot, Arguments&&... arguments) noexcept {
    static_assert(
        sizeof(Concrete) <= sizeof slot.bytes && alignof(Concrete) <= alignof(EvaluatorSlot),
        "an evaluator must fit the driver's slot");
    static_assert(std::is_trivially_destructible_v<Concrete>,
                  "the driver never destroys an evaluator");
    return *::new (static_cast<void*>(slot.bytes)) Concrete(std::forward<Arguments>(arguments)...);
}

struct Options;

// The form in which a rule's weights are stored: w itself; ln w; or w divided
// by the exponential factor of the weight function (w·e^{x²} for e^{−x²}),
// which stays representable where w underflows. A family states which forms
// it has (its registry row); the bindings refuse the others before running.
enum class WeightForm { plain, log, scaled };

// A family's evaluator factory: the evaluator of the rule of order n with these
// parameters, built in `slot` by the instruction-set build that suits this CPU
// (and the options' lane width). The driver asks it once per call.
using EvaluatorFactory = const Evaluator& (*)(unsigned long n, Parameters parameters,
                                              const Options& options, EvaluatorSlot& slot) noexcept;

// How a call runs. Public functions use the defaults; the tests and the
// Python bindings set the fields they need.
struct Options {
    // SIMD lanes of the fast formula: 1, 2, 4 or 8 doubles, 0 for the CPU's best.
    int lane_width = 0;
    // Rules whose work (indices × cost) is below this run on the calling
    // thread alone; 0 for the measured default.
    unsigned long serial_work = 0;
    // Indices handed out at a time; 0 for the default that depends on the rule.
    unsigned long chunk = 0;
    // Asked on the calling thread between chunks, at most about every 5 ms:
    // returns true to stop. Once it has, no thread takes a new chunk and the
    // call reports Status::cancelled. Null: never asked.
    bool (*poll)(void* context) = nullptr;
    void* poll_context = nullptr;
    // The form of the weights the evaluator stores (families with the form only).
    WeightForm weights = WeightForm::plain;
};

enum class Status { complete, cancelled };

// Positions [start, stop) of the rule of order n, 0 ≤ start ≤ stop ≤ n, into
// target buffers of stop − start elements. A cancelled call leaves the buffers
// partly written.
Status run(const Evaluator& evaluator, unsigned long n, unsigned long start, unsigned long stop,
           double* x, double* w, const Options& options) noexcept;

// The same with the evaluator the family's factory builds for this order and
// these parameters: the driver's one entry for a family's slice.
Status run(EvaluatorFactory make, Parameters parameters, unsigned long n, unsigned long start,
           unsigned long stop, double* x, double* w, const Options& options) noexcept;

using Rule = std::pair<std::vector<double>, std::vector<double>>;

// Makes `rule` two zero-filled vectors of n doubles, nodes first, obtained the
// fast way for large rules. Throws std::length_error ("cannot create std::vector
// larger than max_size()") for n > 2^60 − 1 before allocating, std::bad_alloc
// when memory runs out. Returns Status::cancelled, with `rule` empty, when the
// poll stops it.
Status zeroed_rule(unsigned long n, Rule& rule, const Options& options);
Rule zeroed_rule(unsigned long n);

// Storage that nothing has written yet, for a rule that is computed into it
// straight away: no zero-fill. The pages of a large rule (from 65,536 nodes)
// are mapped first, in pieces shared among the threads, so that the kernel
// clears them on all threads at once; from 4 MiB per array they are huge
// pages. Every position is written by the slice function (or the storage is
// given back unseen when it is cancelled).
struct FreeDeleter {
    void operator()(double* p) const noexcept { std::free(p); }
};
using Buffer = std::unique_ptr<double[], FreeDeleter>;

struct FreshRule {
    Buffer x;
    Buffer w;
    unsigned long size = 0;
};

// The whole rule of order n of the family whose factory is `make`: storage,
// then every position. Same failures as zeroed_rule; a cancelled call leaves
// `rule` empty.
Status whole_rule(EvaluatorFactory make, Parameters parameters, unsigned long n, Rule& rule,
                  const Options& options);

// Positions [start, stop) of the rule of order n into `rule`, fresh storage of
// stop − start elements each (see FreshRule): the same values as whole_rule and
// run() give, without the pass over the memory before them.
// Throws std::length_error ("cannot create std::vector larger than max_size()")
// when stop − start > 2^60 − 1, std::bad_alloc when memory runs out; leaves
// `rule` empty, storage given back, when the poll stops it.
Status fresh_rule(EvaluatorFactory make, Parameters parameters, unsigned long n,
                  unsigned long start, unsigned long stop, FreshRule& rule, const Options& options);

// False in a child created by fork() from a process that may have run a
// parallel region: there everything runs on the calling thread.
bool may_use_threads() noexcept;

}  // namespace kelvor::engine

#endif  // KELVOR_ENGINE_RULE_ENGINE_HPP
