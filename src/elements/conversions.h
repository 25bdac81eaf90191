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

namespace orvantis {

// The state in another frame: the epoch's day count is read as UTC whatever its time system, and the
// result keeps the epoch. The same frame gives a copy.
CartesianState to_frame(const CartesianState& state, ReferenceFrame frame);
// Osculating elements in another frame, through position and velocity.
KeplerianState to_frame(const KeplerianState& state, ReferenceFrame frame);

}  // namespace orvantis
