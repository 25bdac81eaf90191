// SGP4 states of element sets at many epochs, a block of them to one library call (its vector path).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "elements/tle.h"

namespace orvantis {

// Cells of one library call at most: a block's states stay in bounded memory.
inline constexpr std::size_t kStatesPerCall = 4096;

// The SGP4 states of a block of element sets at a block of epochs, from one library call.
class StateBlock {
public:
    // Propagates every set to every epoch, each day count read as UTC whatever its system (as
    // TLE::get_state_at_epoch reads it). The spans must outlive the block's use.
    void propagate(std::span<const TLE* const> tles, std::span<const Epoch> epochs);
    // The state of set i at epoch j as TLE::get_state_at_epoch gives it: the library's state carrying the epoch,
    // or, where the library failed, that single propagation's own failure (its text, after its log record).
    Result<CartesianState> state(std::size_t i, std::size_t j) const;

private:
    std::span<const TLE* const> tles_;
    std::span<const Epoch> epochs_;
    std::vector<std::int64_t> keys_;
    std::vector<double> days_;
    std::vector<saal::StateArray> states_;
    std::vector<int> status_;
};

// Visits the SGP4 state of every element set at every epoch, set after set and epoch after epoch, until `visit`
// returns false: visit(i, j, state) with the Result<CartesianState> that TLE::get_state_at_epoch(epochs[j]) of
// tles[i] gives (the same numbers up to rounding, the same failures with the same texts and log records).
template <class Visit>
void for_each_state(std::span<const TLE* const> tles, std::span<const Epoch> epochs, Visit&& visit) {
    if (epochs.empty()) return;
    // Several sets to a call only when a call holds all their epochs, so that the cells stay in order.
    const std::size_t sets_per_call = std::max<std::size_t>(1, kStatesPerCall / epochs.size());
    const std::size_t epochs_per_call = std::min(epochs.size(), kStatesPerCall);
    StateBlock block;
    for (std::size_t i0 = 0; i0 < tles.size(); i0 += sets_per_call) {
        const auto sets = tles.subspan(i0, std::min(sets_per_call, tles.size() - i0));
        for (std::size_t j0 = 0; j0 < epochs.size(); j0 += epochs_per_call) {
            block.propagate(sets, epochs.subspan(j0, std::min(epochs_per_call, epochs.size() - j0)));
            const std::size_t columns = std::min(epochs_per_call, epochs.size() - j0);
            for (std::size_t i = 0; i < sets.size(); ++i)
                for (std::size_t j = 0; j < columns; ++j)
                    if (!visit(i0 + i, j0 + j, block.state(i, j))) return;
        }
    }
}

}  // namespace orvantis
