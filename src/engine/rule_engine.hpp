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

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace kelvor::engine {

// Where the positions of a rule go: output position p (0-based, ascending x)
// of the rule of order n is element p − start of x and of w.
struct Target {
    unsigned long n;
    unsigned long start;
    double* x;
    double* w;
};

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
};

enum class Status { complete, cancelled };

// Positions [start, stop) of the rule of order n, 0 ≤ start ≤ stop ≤ n, into
// target buffers of stop − start elements. A cancelled call leaves the buffers
// partly written.
Status run(const Evaluator& evaluator, unsigned long n, unsigned long start, unsigned long stop,
           double* x, double* w, const Options& options) noexcept;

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

// A slice function of a family: positions [start, stop) of the rule of order n.
using SliceFunction = Status (*)(unsigned long n, unsigned long start, unsigned long stop,
                                 double* x, double* w, const Options& options) noexcept;

// The whole rule of order n: storage, then every position. Same failures as
// zeroed_rule; a cancelled call leaves `rule` empty.
Status whole_rule(SliceFunction slice, unsigned long n, Rule& rule, const Options& options);

// Positions [start, stop) of the rule of order n into `rule`, fresh storage of
// stop − start elements each (see FreshRule): the same values as whole_rule and
// the slice function give, without the pass over the memory before them.
// Throws std::length_error ("cannot create std::vector larger than max_size()")
// when stop − start > 2^60 − 1, std::bad_alloc when memory runs out; leaves
// `rule` empty, storage given back, when the poll stops it.
Status fresh_rule(SliceFunction slice, unsigned long n, unsigned long start, unsigned long stop,
                  FreshRule& rule, const Options& options);

// False in a child created by fork() from a process that may have run a
// parallel region: there everything runs on the calling thread.
bool may_use_threads() noexcept;

}  // namespace kelvor::engine

#endif  // KELVOR_ENGINE_RULE_ENGINE_HPP
