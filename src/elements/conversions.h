// Two-body conversions between Cartesian states and osculating Keplerian elements.
#pragma once

#include "elements/cartesian_state.h"
#include "elements/keplerian_state.h"

namespace orvantis {

// The elements taken as osculating: position and velocity with the state's epoch and frame.
CartesianState keplerian_to_cartesian(const KeplerianState& state);
// Osculating elements of the state, whatever its frame, with its epoch and frame.
KeplerianState cartesian_to_keplerian(const CartesianState& state);

}  // namespace orvantis
