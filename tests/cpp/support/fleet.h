// Generated fleets for the constellation tests: crossing planes and co-planar trains in one altitude band.
#pragma once

#include <string>

#include "bodies/constellation.h"
#include "orbits.h"

namespace orvantis::testing {

// Satellite k of a fleet at `epoch`: planes 40 degrees apart at three inclinations cross one another at
// altitudes 50 km apart, which drift against one another, so many pairs meet within a day; every fourth
// satellite trails the one before in its plane by one degree (about 120 km).
inline Satellite fleet_member(int k, double epoch) {
    const bool trailing = k % 4 == 3;
    const int plane = trailing ? k - 1 : k;
    const double raan = 40.0 * (plane % 9);
    const double inclination = 45.0 + 10.0 * (plane % 3);
    const double anomaly = 23.0 * plane + (trailing ? 1.0 : 0.0);
    const double a = 7000.0 + 50.0 * (plane % 5);
    return Satellite::from_tle(leo("S" + std::to_string(k), epoch, a, 0.001, inclination, raan, 0.0, anomaly));
}

// n satellites stored under keys "k0", "k1", ... (keys differ from the ids "S0", "S1", ...).
inline Constellation fleet(int n, double epoch) {
    Constellation c;
    for (int k = 0; k < n; ++k) c.add("k" + std::to_string(k), fleet_member(k, epoch));
    return c;
}

}  // namespace orvantis::testing
