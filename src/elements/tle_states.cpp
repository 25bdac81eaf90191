#include "elements/tle_states.h"

namespace orvantis {

void StateBlock::propagate(std::span<const TLE* const> tles, std::span<const Epoch> epochs) {
    tles_ = tles;
    epochs_ = epochs;
    keys_.clear();
    for (const TLE* tle : tles) keys_.push_back(tle->key());
    days_.clear();
    for (const Epoch& epoch : epochs) days_.push_back(epoch.days_since_1950);
    states_.resize(keys_.size() * days_.size());
    // Cells count as failed until the library fills them: should the call refuse the block, every cell is
    // propagated on its own.
    status_.assign(states_.size(), 1);
    // The failures are read cell by cell; the call's own text is not needed.
    (void)saal::sgp4_prop_ds50_utc_pos_vel_grid(keys_, days_, states_, status_);
}

Result<CartesianState> StateBlock::state(std::size_t i, std::size_t j) const {
    const std::size_t cell = i * days_.size() + j;
    // A failed cell is propagated once more on its own, so that it fails as a single propagation does.
    if (status_[cell] != 0) return tles_[i]->get_state_at_epoch(epochs_[j]);
    return from_array(states_[cell], epochs_[j], ReferenceFrame::TEME);
}

}  // namespace orvantis
