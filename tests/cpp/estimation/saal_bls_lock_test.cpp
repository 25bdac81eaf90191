#include "estimation/saal_bls_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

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

TEST(SaalBlsLock, OneLockForTheProcess) { EXPECT_EQ(&orvantis::saal_bls_lock(), &orvantis::saal_bls_lock()); }

}  // namespace
