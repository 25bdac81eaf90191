#include "propagation/batch_propagator.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/orbits.h"

namespace orvantis {
namespace {

using testing::decaying;
using testing::iss;

// The batch fails with the text of its first failing propagation in order, prefixed.
TEST(BatchPropagator, BatchFailsWithItsFirstFailingPropagation) {
    const TLE station = iss();
    const double epoch = station.keplerian_state.epoch.days_since_1950;
    const TLE early = decaying("early", epoch - 0.5), late = decaying("late", epoch);
    const std::vector<Epoch> epochs{Epoch{epoch}, Epoch{epoch + 0.03}, Epoch{epoch + 1.0}};
    const auto batch = cpu_propagate_batch({station, late, early}, epochs);
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.error(), "CPU propagation failed: " + late.get_state_at_epoch(epochs[1]).error());
    EXPECT_TRUE(late.get_state_at_epoch(epochs[0]).ok());
    EXPECT_FALSE(early.get_state_at_epoch(epochs[0]).ok());  // a later row fails sooner
}

}  // namespace
}  // namespace orvantis
