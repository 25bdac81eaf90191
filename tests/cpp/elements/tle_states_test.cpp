/*
 * Checks for_each_state, which walks every cell of a list of TLE pointers against a list of
 * epochs. It hands each cell's Result to a visitor, whose boolean return decides whether to go on.
 * The tests check that cells arrive set by set and epoch by epoch across shapes spanning several
 * library calls. They also check that states and failures match single get_state_at_epoch calls,
 * and that a false return stops the walk.
 */
#include "elements/tle_states.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/orbits.h"

namespace orvantis {
namespace {

using testing::decaying;
using testing::iss;

const TLE& station() {
    // A function-local static keeps one ISS set alive for the whole run, so the pointers repeated
    // in the set lists stay valid.
    static const TLE tle = iss();
    return tle;
}

std::vector<Epoch> minutes_after(const TLE& tle, std::size_t count, double step_minutes) {
    std::vector<Epoch> epochs;
    for (std::size_t j = 0; j < count; ++j)
        epochs.push_back(tle.keplerian_state.epoch + TimeSpan{j * step_minutes * TimeSpan::kDaysPerMinute});
    return epochs;
}

struct Shape {
    const char* name;
    std::size_t sets;
    std::size_t epochs;
};

// Every cell is visited once, set after set and epoch after epoch, also where the cells take several library
// calls (more epochs than a call holds, or more sets), each with the single propagation's state.
TEST(TleStates, CellsComeInOrderWithTheSinglePropagationsStates) {
    // The shapes straddle kStatesPerCall. The second splits one set's epochs over calls, and the
    // third splits the sets themselves.
    const Shape shapes[] = {
        {"one set", 1, 10},
        {"epochs over several calls", 2, kStatesPerCall + 5},
        {"sets over several calls", kStatesPerCall + 3, 1},
        {"several sets a call", 9, 1000},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<const TLE*> sets(shape.sets, &station());
        const auto epochs = minutes_after(station(), shape.epochs, 7.0);
        std::vector<std::pair<std::size_t, std::size_t>> visited;
        for_each_state(sets, epochs, [&](std::size_t i, std::size_t j, Result<CartesianState>&& state) {
            visited.emplace_back(i, j);
            EXPECT_TRUE(state.ok());
            // Only cells where (i·31 + j) mod 97 is 0 are compared with a single propagation, e.g.
            // cell (0, 0) and cell (3, 4).
            if (!state || (i * 31 + j) % 97 != 0) return true;
            const CartesianState single = expect_ok(station().get_state_at_epoch(epochs[j]));
            EXPECT_EQ(state->epoch, epochs[j]);
            EXPECT_EQ(state->frame, ReferenceFrame::TEME);
            EXPECT_NEAR(state->position.x, single.position.x, 1e-9);
            EXPECT_NEAR(state->velocity.z, single.velocity.z, 1e-12);
            return true;
        });
        ASSERT_EQ(visited.size(), shape.sets * shape.epochs);
        for (std::size_t cell = 0; cell < visited.size(); ++cell)
            ASSERT_EQ(visited[cell], std::make_pair(cell / shape.epochs, cell % shape.epochs));
    }
}

// A failing cell carries the single propagation's failure, and the visits end where the visitor says.
TEST(TleStates, FailuresAreThoseOfTheSinglePropagation) {
    const double epoch = station().keplerian_state.epoch.days_since_1950;
    const TLE falling = decaying("D", epoch);
    const std::vector<const TLE*> sets{&station(), &falling, &station()};
    // The epochs are at 0, 15, 30, 45, 60 and 75 minutes, so several of the middle set's cells
    // fail.
    const auto epochs = minutes_after(falling, 6, 15.0);  // it fails from about half an hour on
    std::size_t failures = 0;
    for_each_state(sets, epochs, [&](std::size_t i, std::size_t j, Result<CartesianState>&& state) {
        const auto single = sets[i]->get_state_at_epoch(epochs[j]);
        EXPECT_EQ(state.ok(), single.ok()) << i << ", " << j;
        if (!state) {
            ++failures;
            EXPECT_EQ(state.error(), single.error());
        }
        return true;
    });
    EXPECT_GE(failures, 3u);

    std::vector<std::pair<std::size_t, std::size_t>> visited;
    for_each_state(sets, epochs, [&](std::size_t i, std::size_t j, Result<CartesianState>&& state) {
        visited.emplace_back(i, j);
        // The walk stops at the first failing cell. The first set never fails, so the last visit
        // falls in set 1.
        return state.ok();
    });
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.back().first, 1u);
    // The last visited epoch fails on its own while the one before succeeds, so the walk ended
    // exactly at the first failure.
    EXPECT_FALSE(falling.get_state_at_epoch(epochs[visited.back().second]).ok());
    EXPECT_TRUE(falling.get_state_at_epoch(epochs[visited.back().second - 1]).ok());
}

}  // namespace
}  // namespace orvantis
