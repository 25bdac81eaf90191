// Generated fleets for the constellation tests: crossing planes and co-planar trains in one altitude band.
#pragma once

#include <random>
#include <string>
#include <vector>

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

// A LEO fleet of 280 satellites full of approaches, at `epoch`: each of eight groups of twelve leaves one node
// together in planes 3° apart and meets at every node crossing, drifting apart through the day; six trains of
// ten fly a few kilometres apart in one plane; ten satellites fly the orbit of another (under their own ids);
// a hundred are spread at random, four of them eccentric.
inline std::vector<TLE> crowded_fleet(double epoch) {
    std::mt19937_64 random(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TLE> tles;
    auto add = [&](double a, double e, double i, double raan, double argp, double m) {
        tles.push_back(leo("S" + std::to_string(tles.size()), epoch, a, e, i, raan, argp, m));
    };
    for (int g = 0; g < 8; ++g)
        for (int k = 0; k < 12; ++k) add(6900.0 + 40.0 * g, 0.0005, 40.0 + 3.0 * k, 45.0 * g, 0.0, 0.01 * k);
    for (int t = 0; t < 6; ++t) {
        const double raan = 360.0 * unit(random), inclination = 30.0 + 70.0 * unit(random);
        for (int k = 0; k < 10; ++k) add(7100.0 + 30.0 * t + 0.05 * k, 0.001, inclination, raan, 90.0, 0.03 * k);
    }
    for (int k = 0; k < 10; ++k) {
        const auto el = tles[static_cast<std::size_t>(13 * k)].keplerian_state.elements;
        add(el.semi_major_axis, el.eccentricity, el.inclination, el.raan, el.argument_of_perigee, el.mean_anomaly);
    }
    for (int k = 0; k < 100; ++k) {
        const bool eccentric = k % 25 == 0;
        add(eccentric ? 7800.0 : 6800.0 + 800.0 * unit(random), eccentric ? 0.1 : 0.01 * unit(random),
            180.0 * unit(random), 360.0 * unit(random), 360.0 * unit(random), 360.0 * unit(random));
    }
    return tles;
}

}  // namespace orvantis::testing
