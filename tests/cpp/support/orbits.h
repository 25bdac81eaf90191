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

}  // namespace orvantis::testing
