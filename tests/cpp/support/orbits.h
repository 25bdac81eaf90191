// Element sets shared by the core tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/internal_failure.h"
#include "elements/tle.h"

namespace orvantis::testing {

inline const std::string kIssLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
inline const std::string kIssLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

inline TLE iss() { return expect_ok(TLE::from_lines(kIssLine1, kIssLine2)); }

// A deep-space set of the SGP4 verification sets, another satellite beside the ISS.
inline const std::string kDeepSpaceLine1 = "1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955";
inline const std::string kDeepSpaceLine2 = "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145";

// A drag-free MeanKozaiGP element set at `epoch` (UTC day count).
inline TLE leo(const std::string& id, double epoch, double a, double e, double i, double raan, double argp, double m) {
    ForceProperties forces;
    forces.drag_coefficient = 0.0;
    KeplerianState state{
        {a, e, i, raan, argp, m}, Epoch{epoch, TimeSystem::UTC}, KeplerianType::MeanKozaiGP, ReferenceFrame::TEME};
    return expect_ok(TLE::make(id, 90000, std::nullopt, Classification::Unclassified, "", state, forces));
}

// An element set whose drag brings it down: SGP4 gives up on it about 31.6 minutes after `epoch`.
inline TLE decaying(const std::string& id, double epoch) {
    ForceProperties forces;
    forces.drag_coefficient = 6.0;
    KeplerianState state{{6600.0, 0.001, 50.0, 0.0, 0.0, 0.0},
                         Epoch{epoch, TimeSystem::UTC},
                         KeplerianType::MeanKozaiGP,
                         ReferenceFrame::TEME};
    return expect_ok(TLE::make(id, 90001, std::nullopt, Classification::Unclassified, "", state, forces));
}

inline double distance(const CartesianState& a, const CartesianState& b) { return a.position.distance(b.position); }

// Deep-space element sets (epoch day 21450) whose perturbed inclination crosses 0.2 rad within a month, so that
// SGP4's position jumps there, with a step whose cache serves state look-ups.
struct JumpingSet {
    std::string family;
    std::string line1, line2;
    double step_minutes;
};
inline const JumpingSet kJumpingSets[] = {
    {"geostationary", "1 90009U          08266.00000000  .00000000  00000-0  00000-0 0    03",
     "2 90009  11.4600 218.2991 0003000 154.8702  68.7702  1.00277233    09", 10.0},
    {"transfer", "1 90101U          08266.00000000  .00000000  00000-0  00000-0 0    06",
     "2 90101  11.4400 120.0000 7300000 180.0000  10.0000  2.25000000    05", 0.25},
    {"half-day resonant, e = 0.7", "1 90102U          08266.00000000  .00000000  00000-0  00000-0 0    07",
     "2 90102  11.4700 300.0000 7000000 270.0000  40.0000  2.00580000    05", 0.5},
    {"synchronous, e = 0.25", "1 90103U          08266.00000000  .00000000  00000-0  00000-0 0    08",
     "2 90103  11.4500  45.0000 2500000  90.0000 200.0000  1.00270000    03", 5.0},
    {"half-day circular", "1 90104U          08266.00000000  .00000000  00000-0  00000-0 0    09",
     "2 90104  11.4550 200.0000 0010000   0.0000 300.0000  2.00560000    01", 10.0},
    {"two-day, e = 0.6", "1 90105U          08266.00000000  .00000000  00000-0  00000-0 0    00",
     "2 90105  11.4500  75.0000 6000000 250.0000 100.0000  0.50000000    09", 2.0},
};

}  // namespace orvantis::testing
