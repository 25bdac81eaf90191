#include "elements/conversions.h"

#include "elements.h"

namespace orvantis {

CartesianState keplerian_to_cartesian(const KeplerianState& state) {
    const auto [r, v] = saal::kep_to_pos_vel(state.elements.to_array());
    return CartesianState{{r[0], r[1], r[2]}, {v[0], v[1], v[2]}, state.epoch, state.frame};
}

KeplerianState cartesian_to_keplerian(const CartesianState& state) {
    const auto& p = state.position;
    const auto& v = state.velocity;
    const auto elements = saal::pos_vel_to_kep({p.x, p.y, p.z}, {v.x, v.y, v.z});
    return KeplerianState{KeplerianElements::from_array(elements), state.epoch, KeplerianType::Osculating,
                          state.frame};
}

}  // namespace orvantis
