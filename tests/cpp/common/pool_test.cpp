/*
 * Exercises the shared thread pool's map and parallel_for. The tests check that map returns
 * results in index order and that a loop with throwing indices still runs every index before the
 * caller gets the exception of the lowest failing index. They also check that loops started at the
 * same moment from several threads keep their own results and failures, that the size cannot
 * change once read, and that a zero count runs nothing.
 */
#include "common/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/internal_failure.h"

namespace orvantis {
namespace {

TEST(PoolThreads, MapKeepsIndexOrder) {
    const auto squares = pool::map(1000, [](std::size_t i) { return i * i; });
    ASSERT_EQ(squares.size(), 1000u);
    for (std::size_t i = 0; i < squares.size(); ++i) EXPECT_EQ(squares[i], i * i);
}

TEST(PoolThreads, FailureIsRaisedInTheCallerAfterEveryIndexRan) {
    std::atomic<int> ran{0};
    try {
        pool::parallel_for(200, [&](std::size_t i) {
            ++ran;
            // Two indices throw, and index 150 may throw first on another worker, so expecting
            // "index 40" shows the failure is chosen by index, not by timing.
            if (i == 150 || i == 40) throw std::runtime_error("index " + std::to_string(i));
        });
        FAIL() << "no failure raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index 40");  // the lowest failing index
    }
    // All 200 indices were counted, so no index was skipped after the first throw.
    EXPECT_EQ(ran.load(), 200);
}

// Callers on several threads share the pool; each loop, running at the same time as the others, keeps its own
// results and its own failure.
TEST(PoolThreads, LoopsOfSeveralCallersStayApart) {
    static constexpr std::size_t kCallers = 6, kCount = 200;
    std::vector<std::vector<std::size_t>> results(kCallers);
    std::vector<std::string> failures(kCallers);
    // The latch releases all six callers together, so their loops overlap in the pool.
    std::latch start(kCallers);
    {
        std::vector<std::jthread> callers;
        for (std::size_t c = 0; c < kCallers; ++c)
            callers.emplace_back([&, c] {
                start.arrive_and_wait();
                // Each caller's values are distinct from every other caller's, e.g. caller 2 at
                // index 5 gives 405, so a result written into the wrong caller's vector would
                // show.
                results[c] = pool::map(kCount, [c](std::size_t i) { return c * kCount + i; });
                try {
                    pool::parallel_for(kCount, [c](std::size_t i) {
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                        // Each caller fails at its own index c + 1 with message c, and the sleep
                        // keeps the loops running side by side.
                        if (i == c + 1) throw std::runtime_error(std::to_string(c));
                    });
                } catch (const std::runtime_error& e) {
                    failures[c] = e.what();
                }
            });
    }
    // The jthreads joined when the block above closed, so every caller has finished before these
    // checks.
    for (std::size_t c = 0; c < kCallers; ++c) {
        ASSERT_EQ(results[c].size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(results[c][i], c * kCount + i);
        EXPECT_EQ(failures[c], std::to_string(c));
    }
}

TEST(Pool, SizeIsFixedOnceCreated) {
    const std::size_t size = pool::thread_count();
    EXPECT_EQ(size, pool::default_size());
    testing::internal::CaptureStderr();
    // Once the size has been read, setting it throws InternalFailure and writes an "internal
    // failure at" report to stderr, and the size stays as it was.
    EXPECT_THROW(pool::set_thread_count(2), InternalFailure);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("internal failure at"), std::string::npos);
    EXPECT_EQ(pool::thread_count(), size);
}

TEST(Pool, EmptyLoopRunsNothing) {
    bool ran = false;
    pool::parallel_for(0, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(pool::map(0, [](std::size_t i) { return i; }).empty());
}

}  // namespace
}  // namespace orvantis
