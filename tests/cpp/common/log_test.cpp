/*
 * Tests held log records. A record goes straight to the recorded sink unless a HeldRecords object
 * is alive on the same thread. In that case it waits until the outermost hold is destroyed, and
 * then all waiting records are written in order.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../support/recorded_log.h"

namespace {

using orvantis::log::HeldRecords;
using orvantis::testing::recorded_log;
using Messages = std::vector<std::string>;

void record(const std::string& message) {
    orvantis::log::debug("orvantis::test", [&] { return message; });
}

TEST(Log, RecordsReachTheSinkAtOnceWhenNothingHoldsThem) {
    auto& log = recorded_log();
    // Drains records left by earlier tests so only this test's records are compared.
    log.taken();
    record("a");
    EXPECT_EQ(log.taken(), Messages{"a"});
}

TEST(Log, HeldRecordsAreWrittenInOrderWhenTheOutermostHoldEnds) {
    auto& log = recorded_log();
    log.taken();
    {
        const HeldRecords outer;
        record("a");
        {
            const HeldRecords inner;
            record("b");
        }
        EXPECT_EQ(log.taken(), Messages{});
        record("c");
    }
    EXPECT_EQ(log.taken(), (Messages{"a", "b", "c"}));
    record("d");
    EXPECT_EQ(log.taken(), Messages{"d"});
}

TEST(LogThreads, AHoldKeepsOnlyTheRecordsOfItsOwnThread) {
    auto& log = recorded_log();
    log.taken();
    const HeldRecords held;
    record("held");
    // The other thread has no hold, so its record arrives at once while this thread's record stays
    // held.
    std::thread([] { record("other thread"); }).join();
    EXPECT_EQ(log.taken(), Messages{"other thread"});
}

}  // namespace
