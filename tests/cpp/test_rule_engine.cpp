// The whole-rule driver with evaluators that record what they are asked for:
// which positions a slice needs, that each node index is evaluated exactly
// once whatever the chunks and threads, that a family without mirror symmetry
// is served too, and that the poll stops a computation and its storage.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/rule_engine.hpp"
#include "families/legendre/rules.hpp"

namespace {

using kelvor::engine::IndexRun;
using kelvor::engine::Options;
using kelvor::engine::Status;
using kelvor::engine::Target;

// Writes index m as x (negated on the mirror side) and counts how often each
// index was evaluated.
class CountingEvaluator final : public kelvor::engine::Evaluator {
  public:
    CountingEvaluator(unsigned long n, bool mirrored, unsigned long block)
        : Evaluator(mirrored, 1, block), counts_(n + 2) {}

    void evaluate(const Target& t, const IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            counts_[m].fetch_add(1);
            const double value = static_cast<double>(m);
            if (run.right) {
                t.x[t.n - m - t.start] = value;
                t.w[t.n - m - t.start] = 1.0;
            }
            if (run.left) {
                t.x[m - 1 - t.start] = -value;
                t.w[m - 1 - t.start] = 1.0;
            }
        }
    }

    unsigned long count(unsigned long m) const { return counts_[m].load(); }

  private:
    mutable std::vector<std::atomic<unsigned long>> counts_;
};

// What position p of the rule of order n holds: node n − p, or for a mirrored
// family below the centre the mirror of node p + 1.
double expected(unsigned long n, unsigned long p, bool mirrored) {
    if (mirrored && p < n / 2) return -static_cast<double>(p + 1);
    return static_cast<double>(n - p);
}

TEST(RuleEngine, EverySliceWritesItsPositionsAndEvaluatesEachIndexOnce) {
    const int default_threads = omp_get_max_threads();
    for (bool mirrored : {true, false}) {
        for (unsigned long n : {1UL, 2UL, 7UL, 64UL, 257UL, 1000UL}) {
            const std::vector<unsigned long> ends = {0, 1, n / 3, n / 2, n / 2 + 1, n - 1, n};
            for (unsigned long start : ends) {
                for (unsigned long stop : ends) {
                    if (start > stop || stop > n) continue;
                    for (int threads : {1, 3}) {
                        SCOPED_TRACE(std::string(mirrored ? "mirrored" : "direct") +
                                     " n=" + std::to_string(n) + " [" + std::to_string(start) +
                                     ", " + std::to_string(stop) + ") " + std::to_string(threads) +
                                     " threads");
                        omp_set_num_threads(threads);
                        CountingEvaluator e(n, mirrored, 8);
                        Options split;
                        split.serial_work = 1;
                        split.chunk = 3;  // chunk edges inside the evaluator's blocks
                        const unsigned long length = stop - start;
                        std::vector<double> x(length + 1, 0.5), w(length + 1, 0.5);  // one guard
                        ASSERT_EQ(kelvor::engine::run(e, n, start, stop, x.data(), w.data(), split),
                                  Status::complete);
                        for (unsigned long p = start; p < stop; ++p) {
                            ASSERT_EQ(x[p - start], expected(n, p, mirrored)) << "position " << p;
                            ASSERT_EQ(w[p - start], 1.0) << "position " << p;
                        }
                        ASSERT_EQ(x[length], 0.5);
                        ASSERT_EQ(w[length], 0.5);
                        // Each needed index once: the nodes of the positions, the
                        // mirrored positions sharing their node's evaluation.
                        for (unsigned long m = 1; m <= n; ++m) {
                            const bool own = n - m >= start && n - m < stop;
                            const bool mirror =
                                mirrored && m - 1 < n / 2 && m - 1 >= start && m - 1 < stop;
                            const bool evaluated =
                                mirrored ? m <= n - n / 2 && (own || mirror) : own;
                            ASSERT_EQ(e.count(m), evaluated ? 1UL : 0UL) << "index " << m;
                        }
                    }
                }
            }
        }
    }
    omp_set_num_threads(default_threads);
}

// Returns true (stop) from its first call on, and records it.
bool stop_at_once(void* calls) noexcept {
    static_cast<std::atomic<int>*>(calls)->fetch_add(1);
    return true;
}

bool never_stop(void* calls) noexcept {
    static_cast<std::atomic<int>*>(calls)->fetch_add(1);
    return false;
}

// Costs about a millisecond per index, so a rule runs for seconds unless stopped.
class SlowEvaluator final : public kelvor::engine::Evaluator {
  public:
    SlowEvaluator() : Evaluator(true, 50000, 1) {}
    void evaluate(const Target&, const IndexRun& run) const noexcept override {
        for (unsigned long m = run.m_begin; m < run.m_end; ++m) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < until) {
            }
            evaluated.fetch_add(1);
        }
    }
    mutable std::atomic<unsigned long> evaluated{0};
};

TEST(RuleEngine, PollStopsTheComputationBetweenChunks) {
    const int default_threads = omp_get_max_threads();
    for (int threads : {1, 2}) {
        omp_set_num_threads(threads);
        const unsigned long n = 20000;  // 10,000 indices: 10 s of work
        std::vector<double> x(n), w(n);
        std::atomic<int> calls{0};
        Options options;
        options.poll = &stop_at_once;
        options.poll_context = &calls;
        SlowEvaluator e;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kelvor::engine::run(e, n, 0, n, x.data(), w.data(), options), Status::cancelled);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(calls.load(), 1) << threads << " threads";
        // Asked after about 5 ms; every thread finishes the index it is on.
        EXPECT_LT(e.evaluated.load(), 200UL) << threads << " threads";
        EXPECT_LT(seconds, 2.0) << threads << " threads";
    }
    omp_set_num_threads(default_threads);
}

TEST(RuleEngine, PollThatNeverStopsChangesNothing) {
    const unsigned long n = 800;
    std::atomic<int> calls{0};
    Options options;
    options.poll = &never_stop;
    options.poll_context = &calls;
    options.serial_work = 1;
    SlowEvaluator e;
    std::vector<double> x(n), w(n);
    EXPECT_EQ(kelvor::engine::run(e, n, 0, n, x.data(), w.data(), options), Status::complete);
    EXPECT_EQ(e.evaluated.load(), n / 2);
    // Asked at most about every 5 ms of the run (0.4 s of work here).
    EXPECT_GE(calls.load(), 1);
    EXPECT_LE(calls.load(), 100);
}

TEST(RuleEngine, PollStopsTheStorageOfALargeRule) {
    std::atomic<int> calls{0};
    Options options;
    options.poll = &stop_at_once;
    options.poll_context = &calls;
    kelvor::engine::Rule rule;
    // 2 × 2 GiB if it were completed; the first look at the poll stops it.
    const Status status = kelvor::engine::zeroed_rule(1UL << 28, rule, options);
    if (calls.load() == 0) GTEST_SKIP() << "zero-filled before the first poll was due";
    EXPECT_EQ(status, Status::cancelled);
    EXPECT_TRUE(rule.first.empty() && rule.second.empty());
}

TEST(RuleEngine, StorageIsZeroFilledAndChecked) {
    for (unsigned long n : {0UL, 1UL, 65535UL, 65536UL, (1UL << 21) + 3}) {
        const kelvor::engine::Rule rule = kelvor::engine::zeroed_rule(n);
        ASSERT_EQ(rule.first.size(), n);
        ASSERT_EQ(rule.second.size(), n);
        for (unsigned long i = 0; i < n; i += 1 + n / 1000) {
            ASSERT_EQ(rule.first[i], 0.0);
            ASSERT_EQ(rule.second[i], 0.0);
        }
    }
    EXPECT_THROW(kelvor::engine::zeroed_rule(1UL << 60), std::length_error);
}

// Fresh storage has no zeros to rely on: every position must come from the
// evaluator, the same bits as the slice written into zero-filled vectors, on
// both paths, on one thread and with a chunked parallel run.
TEST(RuleEngine, FreshStorageHoldsTheSliceBitForBit) {
    const kelvor::engine::EvaluatorFactory families[] = {
        &kelvor::detail::legendre_formula_evaluator, &kelvor::detail::legendre_rounded_evaluator};
    struct Case {
        unsigned long n, start, stop;
    };
    for (const auto make : families) {
        for (const Case c :
             {Case{1, 0, 1}, Case{7, 2, 7}, Case{101, 0, 101}, Case{200001, 0, 200001},
              Case{1UL << 40, (1UL << 39) - 70000, (1UL << 39) + 3}, Case{5, 3, 3}}) {
            for (unsigned long serial_work : {0UL, 1UL}) {
                Options options;
                options.serial_work = serial_work;
                options.chunk = serial_work == 1 ? 64 : 0;
                const unsigned long length = c.stop - c.start;
                std::vector<double> x(length), w(length);
                ASSERT_EQ(kelvor::engine::run(make, {}, c.n, c.start, c.stop, x.data(), w.data(),
                                              options),
                          Status::complete);
                kelvor::engine::FreshRule rule;
                ASSERT_EQ(kelvor::engine::fresh_rule(make, {}, c.n, c.start, c.stop, rule, options),
                          Status::complete);
                ASSERT_EQ(rule.size, length);
                const std::size_t bytes = length * sizeof(double);
                if (bytes == 0) continue;  // an empty vector's data() may be null
                EXPECT_EQ(std::memcmp(rule.x.get(), x.data(), bytes), 0) << c.n << " " << c.start;
                EXPECT_EQ(std::memcmp(rule.w.get(), w.data(), bytes), 0) << c.n << " " << c.start;
            }
        }
    }
}

TEST(RuleEngine, CancelledFreshStorageIsGivenBack) {
    std::atomic<int> calls{0};
    Options options;
    options.poll = &stop_at_once;
    options.poll_context = &calls;
    options.serial_work = 1;
    options.chunk = 64;
    kelvor::engine::FreshRule rule;
    // 10^7 positions take far longer than the first look at the poll.
    const Status status = kelvor::engine::fresh_rule(&kelvor::detail::legendre_rounded_evaluator,
                                                     {}, 1UL << 40, 0, 10000000, rule, options);
    if (calls.load() == 0) GTEST_SKIP() << "finished before the first poll was due";
    EXPECT_EQ(status, Status::cancelled);
    EXPECT_TRUE(rule.x == nullptr && rule.w == nullptr && rule.size == 0);
    EXPECT_THROW(kelvor::engine::fresh_rule(&kelvor::detail::legendre_formula_evaluator, {},
                                            1UL << 60, 0, 1UL << 60, rule, Options{}),
                 std::length_error);
}

}  // namespace
