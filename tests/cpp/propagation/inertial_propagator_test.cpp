/*
 * Eight threads share copies of one propagator: the even-numbered ones reload it 300 times each,
 * while the odd-numbered ones propagate three hours past the element epoch and compare against a
 * state taken beforehand. Any failed reload, failed propagation or changed position counts toward
 * a total that must stay zero.
 */
#include "propagation/inertial_propagator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../support/orbits.h"

namespace {

using namespace orvantis;

// Copies share one key: reloading it on several threads at once, while other copies propagate, never fails.
TEST(InertialPropagatorThreads, ConcurrentReloadsOfOneKeyNeverFail) {
    const InertialPropagator original = InertialPropagator::from_tle(orvantis::testing::iss());
    const Epoch at = original.tle()->keplerian_state.epoch + TimeSpan::from_hours(3.0);
    // Taken before any thread starts, so the reference state is computed without concurrent
    // reloads.
    const auto expected = expect_ok(original.get_state_at_epoch(at));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([&, copy = original, reloading = w % 2 == 0] {
            for (int round = 0; round < 300; ++round) {
                if (reloading) {
                    if (!copy.reload()) ++failures;
                } else {
                    auto state = copy.get_state_at_epoch(at);
                    // The exact comparison of x means that a reload that changes the result fails
                    // the test, just as an error would.
                    if (!state || state->position.x != expected.position.x) ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
