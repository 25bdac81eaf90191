// Gateway to the state comparison library.
#pragma once

#include <array>
#include <cstddef>

namespace saal {

using StateArray = std::array<double, 6>;  // position (km), velocity (km/s)
// Differences of the secondary against the primary, in the slots of StateDeltaSlot; the others are 0.
using StateDeltaArray = std::array<double, 100>;

// Slots of StateDeltaArray: differences in the primary's radial, in-track and cross-track axes.
enum StateDeltaSlot : std::size_t {
    kDeltaRange = 0,               // km
    kDeltaTime = 1,                // in-track difference over the primary's in-track speed, s
    kDeltaRadial = 2,              // km
    kDeltaInTrack = 3,             // km
    kDeltaCrossTrack = 4,          // km
    kDeltaVelocity = 5,            // km/s
    kDeltaRadialVelocity = 6,      // km/s
    kDeltaInTrackVelocity = 7,     // km/s
    kDeltaCrossTrackVelocity = 8,  // km/s
    kDeltaBeta = 9,                // degrees
    kDeltaHeight = 10,             // km
    kDeltaAngularMomentum = 11,    // km²/s
};

// SatStateEphCom_OS with flag 1; never fails.
StateDeltaArray sat_state_eph_com_os(const StateArray& primary, const StateArray& secondary, double ds50_utc);

}  // namespace saal
