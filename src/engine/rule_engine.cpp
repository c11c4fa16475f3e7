// The whole-rule driver (rule_engine.hpp): positions to node indices, chunks,
// threads, the fork guard, storage and the poll between chunks.
#include "engine/rule_engine.hpp"

#include <omp.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "numeric/limits.hpp"

namespace kelvor::engine {
namespace {

// GNU OpenMP's thread pool does not survive fork(): in a child of a process
// that has run a parallel region, the next region waits forever for workers
// that were not copied. Python's multiprocessing forks by default on Linux, so
// a forked child runs every rule on its calling thread instead; the results do
// not depend on the number of threads, so its bits are the same.
std::atomic<bool> forked_child{false};
const bool fork_handler_registered = pthread_atfork(nullptr, nullptr, [] {
                                         forked_child.store(true, std::memory_order_relaxed);
                                     }) == 0;

// Below this much work (indices × cost, in fast-formula pairs) a rule runs on
// the calling thread. Measured here (2 cores): with the worker threads still
// spinning from a previous region, two threads win from a few hundred pairs
// on; but once they have gone to sleep (any pause between calls) and the
// machine is busy, waking one costs 2–8 ms whatever the size of the rule. The
// threshold puts that risk only on rules whose serial work is itself about
// 0.5 ms or more: 32768 fast pairs (orders from 65536), Newton rules of order
// 256 and up.
constexpr unsigned long kDefaultSerialWork = 32768;
// Work handed out at a time: at most 2048 fast pairs (about 40 µs), and for
// smaller rules about a sixteenth of the rule, so two threads still share it
// evenly; always a whole number of the evaluator's blocks.
constexpr unsigned long kMaxChunkWork = 2048;
// The poll is asked at most this often.
constexpr std::chrono::milliseconds kPollInterval{5};

unsigned long ceil_div(unsigned long a, unsigned long b) noexcept { return a / b + (a % b != 0); }

unsigned long default_chunk(unsigned long indices, const Evaluator& e) noexcept {
    const unsigned long block = std::max(1UL, e.block);
    const unsigned long cost = std::max(1UL, e.cost);
    const unsigned long most = std::max(block, kMaxChunkWork / cost / block * block);
    const unsigned long sixteenth = indices / 16 / block * block;
    return std::clamp(sixteenth, block, most);
}

// The node indices that positions [start, stop) need, as at most three runs
// of consecutive indices, each with the sides it stores.
struct Plan {
    IndexRun runs[3];
    int count;
    unsigned long indices;  // in all runs
};

Plan plan_mirrored(unsigned long n, unsigned long start, unsigned long stop) noexcept {
    const unsigned long half = n / 2;  // positions [0, half) lie left of the centre
    if (start == 0 && stop == n) {  // the whole rule: both sides, then the centre of an odd order
        Plan plan{};
        if (half > 0) plan.runs[plan.count++] = IndexRun{1, half + 1, true, true};
        if (n % 2 == 1) plan.runs[plan.count++] = IndexRun{half + 1, half + 2, false, true};
        plan.indices = n - half;
        return plan;
    }
    // Left positions p ∈ [start, min(stop, half)) belong to m = p + 1,
    // right positions p ∈ [max(start, half), stop) to m = n − p.
    const unsigned long left_stop = std::min(stop, half);
    const unsigned long right_start = std::max(start, half);
    const unsigned long la = start + 1, lb = start < left_stop ? left_stop + 1 : la;
    const unsigned long ra = n - stop + 1, rb = right_start < stop ? n - right_start + 1 : ra;
    // The four ends in ascending order (a sorting network: no call, no loop).
    unsigned long cut[4] = {la, lb, ra, rb};
    const auto order = [&cut](int i, int j) noexcept {
        if (cut[j] < cut[i]) std::swap(cut[i], cut[j]);
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    Plan plan{};
    for (int i = 0; i < 3; ++i) {
        const unsigned long a = cut[i], b = cut[i + 1];
        if (a == b) continue;
        const bool left = la <= a && b <= lb;
        const bool right = ra <= a && b <= rb;
        if (!left && !right) continue;
        plan.runs[plan.count++] = IndexRun{a, b, left, right};
        plan.indices += b - a;
    }
    return plan;
}

// Without mirror symmetry position p is index n − p, stored on the right.
Plan plan_direct(unsigned long n, unsigned long start, unsigned long stop) noexcept {
    Plan plan{};
    plan.runs[0] = IndexRun{n - stop + 1, n - start + 1, false, true};
    plan.count = 1;
    plan.indices = stop - start;
    return plan;
}

// Asks the options' poll, at most every kPollInterval. Used on the calling
// thread only.
class Poller {
  public:
    // Reads the clock only when there is a poll: small rules skip it.
    explicit Poller(const Options& o) noexcept : poll_(o.poll), context_(o.poll_context) {
        if (poll_ != nullptr) last_ = std::chrono::steady_clock::now();
    }
    bool active() const noexcept { return poll_ != nullptr; }
    bool says_stop() noexcept {
        if (poll_ == nullptr) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < kPollInterval) return false;
        const bool stop = poll_(context_);
        last_ = std::chrono::steady_clock::now();
        return stop;
    }

  private:
    bool (*poll_)(void*);
    void* context_;
    std::chrono::steady_clock::time_point last_;
};

// ---- storage ---------------------------------------------------------------
//
// Fresh memory can cost a rule more than computing it: every 4 KiB page
// faults and is cleared by the kernel (here, in a virtual machine, at about
// 2 GB/s), and then the vector's zero-fill writes it once more. Whether a
// rule's vectors are fresh depends on the C library's allocator: above 32 MiB
// always, below that whenever the heap was trimmed after the previous rule.
// Rules of at least kLargeRule nodes (those that use threads anyway) therefore
// ask for transparent huge pages (one fault per 2 MiB) and map each vector's
// pages ahead of the zero-fill; pages already mapped are passed over. Advice
// only: where the kernel ignores it, nothing changes.
constexpr unsigned long kLargeRule = 2 * kDefaultSerialWork;
// Zeroed at a time between two looks at the poll: 16 MiB, about 8 ms.
constexpr unsigned long kFillPiece = 1UL << 21;

constexpr std::uintptr_t kHugePage = 2UL << 20;
// Fresh storage (fresh_rule) of at least this many elements per array (4 MiB,
// two huge pages) is aligned to huge pages.
constexpr unsigned long kHugePageRule = (4UL << 20) / sizeof(double);

void advise_huge_pages(double* v, unsigned long n) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(v), e = b + n * sizeof(double);
    const std::uintptr_t hb = (b + kHugePage - 1) & ~(kHugePage - 1), he = e & ~(kHugePage - 1);
    if (hb < he) madvise(reinterpret_cast<void*>(hb), he - hb, MADV_HUGEPAGE);
#else
    (void)v;
    (void)n;
#endif
}

void map_pages(double* v, unsigned long n) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(v), e = b + n * sizeof(double);
    const std::uintptr_t pb = (b + kPage - 1) & ~(kPage - 1), pe = e & ~(kPage - 1);
    if (pb < pe) madvise(reinterpret_cast<void*>(pb), pe - pb, MADV_POPULATE_WRITE);
#else
    (void)v;
    (void)n;
#endif
}

// Gives a vector reserved for n elements its n zeros: value-initialised, all
// bits zero, through memset, piece by piece within the reserved capacity
// (allocates nothing). Stops early, returning false, once `stop` is set or the
// poller (the calling thread's only) says so.
bool zero_fill(std::vector<double>& v, unsigned long n, Poller* poller,
               std::atomic<bool>& stop) noexcept {
    const bool large = n >= kLargeRule;
    if (large) advise_huge_pages(v.data(), n);
    for (unsigned long done = 0; done < n;) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const unsigned long next =
            (poller != nullptr || large) ? std::min(n, done + kFillPiece) : n;
        if (large) map_pages(v.data() + done, next - done);
        v.resize(next);
        done = next;
        if (poller != nullptr && done < n && poller->says_stop()) {
            stop.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

}  // namespace

bool may_use_threads() noexcept { return !forked_child.load(std::memory_order_relaxed); }

namespace {

// The plan's indices in chunks handed out on demand, on the threads of one
// parallel region or on the calling thread alone: a thread that the operating
// system preempts delays the rule by one chunk, not by its share. Only the
// calling thread asks the poll; once it says stop, no thread takes another
// chunk. Kept out of run() so that small rules do not pay for its frame.
[[gnu::noinline]] Status run_in_chunks(const Evaluator& evaluator, const Plan& plan,
                                       const Target& target, bool threads,
                                       const Options& options) noexcept {
    // Indices [begin, end) of the concatenated runs.
    const auto evaluate = [&](unsigned long begin, unsigned long end) noexcept {
        unsigned long offset = 0;  // indices in the runs before run i
        for (int i = 0; i < plan.count; ++i) {
            const IndexRun& r = plan.runs[i];
            const unsigned long length = r.m_end - r.m_begin;
            const unsigned long lo = std::max(begin, offset), hi = std::min(end, offset + length);
            if (lo < hi) {
                evaluator.evaluate(target, {r.m_begin + (lo - offset), r.m_begin + (hi - offset),
                                            r.left, r.right});
            }
            offset += length;
        }
    };
    Poller poller(options);
    const unsigned long chunk =
        options.chunk != 0 ? options.chunk : default_chunk(plan.indices, evaluator);
    const unsigned long chunks = ceil_div(plan.indices, chunk);
    std::atomic<unsigned long> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&](bool caller) noexcept {
        while (!stopped.load(std::memory_order_relaxed)) {
            const unsigned long c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) break;
            evaluate(c * chunk, std::min(plan.indices, (c + 1) * chunk));
            if (caller && poller.says_stop()) stopped.store(true, std::memory_order_relaxed);
        }
    };
    if (threads) {
#pragma omp parallel
        work(omp_get_thread_num() == 0);
    } else {
        work(true);
    }
    return stopped.load() ? Status::cancelled : Status::complete;
}

}  // namespace

Status run(const Evaluator& evaluator, unsigned long n, unsigned long start, unsigned long stop,
           double* x, double* w, const Options& options) noexcept {
    if (start >= stop) return Status::complete;
    const Plan plan =
        evaluator.mirrored ? plan_mirrored(n, start, stop) : plan_direct(n, start, stop);
    const Target target{n, start, x, w};
    const unsigned long serial_work =
        options.serial_work != 0 ? options.serial_work : kDefaultSerialWork;
    unsigned long total_work;
    const bool threads =
        may_use_threads() && (__builtin_mul_overflow(plan.indices, evaluator.cost, &total_work) ||
                              total_work >= serial_work);
    // Small rules never enter the OpenMP runtime (even a region that runs on
    // one thread costs a few hundred nanoseconds), nor cut their runs.
    if (!threads && options.poll == nullptr) {
        for (int i = 0; i < plan.count; ++i) evaluator.evaluate(target, plan.runs[i]);
        return Status::complete;
    }
    return run_in_chunks(evaluator, plan, target, threads, options);
}

Status run(EvaluatorFactory make, Parameters parameters, unsigned long n, unsigned long start,
           unsigned long stop, double* x, double* w, const Options& options) noexcept {
    EvaluatorSlot slot;
    return run(make(n, parameters, options, slot), n, start, stop, x, w, options);
}

Status zeroed_rule(unsigned long n, Rule& rule, const Options& options) {
    if (n > kMaxRuleLength)
        throw std::length_error("cannot create std::vector larger than max_size()");
    std::vector<double>& nodes = rule.first;
    std::vector<double>& weights = rule.second;
    nodes.clear();
    weights.clear();
    nodes.reserve(n);
    weights.reserve(n);
    Poller poller(options);
    Poller* const caller_poll = poller.active() ? &poller : nullptr;
    std::atomic<bool> stopped{false};
    // Large rules map and zero-fill their two vectors side by side, one per
    // thread, instead of both on the calling thread: the same zeros, in half
    // the time. Nothing is allocated from here on.
    if (n >= kLargeRule && may_use_threads()) {
        std::vector<double>* const vectors[2] = {&nodes, &weights};
#pragma omp parallel for schedule(static, 1)
        for (int i = 0; i < 2; ++i) {
            zero_fill(*vectors[i], n, omp_get_thread_num() == 0 ? caller_poll : nullptr, stopped);
        }
    } else if (n < kLargeRule && caller_poll == nullptr) {
        nodes.resize(n);
        weights.resize(n);
    } else {
        zero_fill(nodes, n, caller_poll, stopped) && zero_fill(weights, n, caller_poll, stopped);
    }
    if (stopped.load()) {
        rule = Rule{};  // gives the memory back
        return Status::cancelled;
    }
    return Status::complete;
}

Rule zeroed_rule(unsigned long n) {
    Rule rule;
    zeroed_rule(n, rule, Options{});
    return rule;
}

namespace {

// Maps the pages of a large fresh rule's two arrays before it is computed into
// them, in pieces shared among the threads; between pieces the calling thread
// asks the poll (false: it said stop). The kernel clears each page on the
// thread that faults it, so two threads map large storage in little more than
// half the time (measured here: 160 MB in 9.2 ms against 16.2 ms). Left to the
// computing threads instead, the faults would not overlap: the chunks of the
// threads interleave within every page, and a thread that touches a page
// another is faulting waits for it (two threads then computed a rule of 10^7
// nodes 1.6× faster than one; now 1.9×).
bool map_in_pieces(double* x, double* w, unsigned long n, const Options& options) noexcept {
    const unsigned long per_array = ceil_div(n, kFillPiece);
    Poller poller(options);
    std::atomic<unsigned long> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&](bool caller) noexcept {
        while (!stopped.load(std::memory_order_relaxed)) {
            const unsigned long piece = next.fetch_add(1, std::memory_order_relaxed);
            if (piece >= 2 * per_array) break;
            const unsigned long begin = (piece % per_array) * kFillPiece;
            map_pages((piece < per_array ? x : w) + begin, std::min(n, begin + kFillPiece) - begin);
            if (caller && poller.says_stop()) stopped.store(true, std::memory_order_relaxed);
        }
    };
    if (may_use_threads()) {
#pragma omp parallel
        work(omp_get_thread_num() == 0);
    } else {
        work(true);
    }
    return !stopped.load();
}

}  // namespace

Status fresh_rule(EvaluatorFactory make, Parameters parameters, unsigned long n,
                  unsigned long start, unsigned long stop, FreshRule& rule,
                  const Options& options) {
    const unsigned long length = stop > start ? stop - start : 0;
    if (length > kMaxRuleLength)
        throw std::length_error("cannot create std::vector larger than max_size()");
    rule = FreshRule{};
    const auto obtain = [length] {
        // At least one element, so that an empty rule has storage too (never read).
        const std::size_t bytes = std::max(1UL, length) * sizeof(double);
        void* p = nullptr;
        if (length >= kHugePageRule) {
            // Aligned to a huge page, so that each fault maps 2 MiB at once
            // (advice only, touches nothing).
            if (posix_memalign(&p, kHugePage, bytes) != 0) p = nullptr;
            if (p != nullptr) advise_huge_pages(static_cast<double*>(p), length);
        } else {
            p = std::malloc(bytes);
            // Too small for huge pages: one call maps the pages, far cheaper
            // here than a fault for each 4 KiB page in the loop (a rule of 10^5
            // nodes would take half again its time on one thread).
            if (p != nullptr && length >= kLargeRule) map_pages(static_cast<double*>(p), length);
        }
        if (p == nullptr) throw std::bad_alloc();
        return Buffer(static_cast<double*>(p));
    };
    rule.x = obtain();
    rule.w = obtain();
    rule.size = length;
    if (length >= kHugePageRule && !map_in_pieces(rule.x.get(), rule.w.get(), length, options)) {
        rule = FreshRule{};
        return Status::cancelled;
    }
    if (run(make, parameters, n, start, start + length, rule.x.get(), rule.w.get(), options) ==
        Status::cancelled) {
        rule = FreshRule{};  // partly written: given back unseen
        return Status::cancelled;
    }
    return Status::complete;
}

Status whole_rule(EvaluatorFactory make, Parameters parameters, unsigned long n, Rule& rule,
                  const Options& options) {
    if (zeroed_rule(n, rule, options) == Status::cancelled) return Status::cancelled;
    if (run(make, parameters, n, 0, n, rule.first.data(), rule.second.data(), options) ==
        Status::cancelled) {
        rule = Rule{};
        return Status::cancelled;
    }
    return Status::complete;
}

}  // namespace kelvor::engine
