#include "estimation/saal_bls_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../support/recorded_log.h"

namespace {

using orvantis::InternalFailure;
using orvantis::SaalBlsLock;

TEST(SaalBlsLockThreads, SerialisesItsHolders) {
    SaalBlsLock lock;
    int inside = 0, most = 0, runs = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k)
                lock.run([&] {
                    most = std::max(most, ++inside);
                    ++runs;
                    --inside;
                });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(runs, 800);
    EXPECT_EQ(lock.run([] { return 42; }), 42);
}

// A holder that fails breaks the lock for every later taker, on any thread.
TEST(SaalBlsLockThreads, AFailingHolderPoisonsItForGood) {
    SaalBlsLock lock;
    EXPECT_THROW(lock.run([]() -> int { throw std::runtime_error("library state lost"); }), std::runtime_error);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            lock.run([] {});
            FAIL() << "the lock was taken";
        } catch (const InternalFailure& failure) {
            EXPECT_STREQ(failure.what(), "saal bls lock poisoned");
        }
    }
    std::thread other([&] { EXPECT_THROW(lock.run([] {}), InternalFailure); });
    other.join();

    // A failure after the body has given the lock back breaks nothing.
    SaalBlsLock healthy;
    EXPECT_THROW(
        {
            healthy.run([] {});
            throw std::runtime_error("after");
        },
        std::runtime_error);
    EXPECT_NO_THROW(healthy.run([] {}));
}

// A log record written by a holder reaches the sink once the lock is free: the sink runs Python's handlers, and a
// handler may start another solve. The hook takes the lock on a thread of its own and waits for it (a stuck taker
// finds the lock free when the holder is done, so nothing is left hanging).
TEST(SaalBlsLockThreads, RecordsOfAHolderAreWrittenOnceTheLockIsFree) {
    auto lock = std::make_shared<SaalBlsLock>();
    auto& log = orvantis::testing::recorded_log();
    log.taken();
    std::vector<bool> free_when_written;
    log.on_write = [&](const std::string&) {
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> done = taken->get_future();
        std::thread([lock, taken] {
            lock->run([] {});
            taken->set_value();
        }).detach();
        free_when_written.push_back(done.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    };
    lock->run([] {
        orvantis::log::debug("orvantis::test", [] { return std::string("one"); });
        orvantis::log::debug("orvantis::test", [] { return std::string("two"); });
    });
    log.on_write = nullptr;
    EXPECT_EQ(free_when_written, (std::vector<bool>{true, true}));
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"one", "two"}));
}

TEST(SaalBlsLock, OneLockForTheProcess) { EXPECT_EQ(&orvantis::saal_bls_lock(), &orvantis::saal_bls_lock()); }

}  // namespace
