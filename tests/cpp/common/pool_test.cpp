#include "common/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "common/internal_failure.h"

namespace orvantis {
namespace {

TEST(Pool, MapKeepsIndexOrder) {
    const auto squares = pool::map(1000, [](std::size_t i) { return i * i; });
    ASSERT_EQ(squares.size(), 1000u);
    for (std::size_t i = 0; i < squares.size(); ++i) EXPECT_EQ(squares[i], i * i);
}

TEST(Pool, FailureIsRaisedInTheCallerAfterEveryIndexRan) {
    std::atomic<int> ran{0};
    try {
        pool::parallel_for(200, [&](std::size_t i) {
            ++ran;
            if (i == 150 || i == 40) throw std::runtime_error("index " + std::to_string(i));
        });
        FAIL() << "no failure raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index 40");  // the lowest failing index
    }
    EXPECT_EQ(ran.load(), 200);
}

TEST(Pool, SizeIsFixedOnceCreated) {
    const std::size_t size = pool::thread_count();
    EXPECT_EQ(size, pool::default_size());
    testing::internal::CaptureStderr();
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
