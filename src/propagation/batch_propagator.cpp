/*
 * Propagates every element set to every epoch on the CPU and collects one row of Cartesian states
 * per element set, in the order the callback delivers them. The first failed state is wrapped in a
 * Failure and returned in place of the rows.
 */
#include "propagation/batch_propagator.h"

#include <optional>

#include "elements/tle_states.h"

namespace orvantis {

Result<std::vector<std::vector<CartesianState>>> cpu_propagate_batch(const std::vector<TLE>& tles,
                                                                     const std::vector<Epoch>& epochs) {
    std::vector<const TLE*> sets;
    sets.reserve(tles.size());
    for (const TLE& tle : tles) sets.push_back(&tle);
    std::vector<std::vector<CartesianState>> rows(tles.size());
    for (auto& row : rows) row.reserve(epochs.size());
    std::optional<Failure> failure;
    for_each_state(sets, epochs, [&](std::size_t i, std::size_t, Result<CartesianState>&& state) {
        if (!state) {
            failure = fail("CPU propagation failed: " + state.error());
            return false;
        }
        rows[i].push_back(std::move(state).value());
        return true;
    });
    if (failure) return std::move(*failure);
    return rows;
}

}  // namespace orvantis
