// Gateway to the state comparison library.
#pragma once

#include <array>

namespace saal {

using StateArray = std::array<double, 6>;  // position (km), velocity (km/s)
// Differences of the secondary against the primary; slots 0-11: range, time, radial, in-track,
// cross-track, velocity, radial velocity, in-track velocity, cross-track velocity, beta, height,
// angular momentum.
using StateDeltaArray = std::array<double, 100>;

// SatStateEphCom_OS with flag 1; never fails.
StateDeltaArray sat_state_eph_com_os(const StateArray& primary, const StateArray& secondary, double ds50_utc);

}  // namespace saal
