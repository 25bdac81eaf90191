// Ephemeris tables of element sets, built state by state for the core tests.
#pragma once

#include <cmath>

#include "common/internal_failure.h"
#include "elements/ephemeris.h"
#include "elements/tle.h"

namespace orvantis::testing {

// States of `tle` at start + k·step (by repeated addition) up to `end`, within the epoch tolerance.
inline Ephemeris tabulate(const TLE& tle, double start, double step, double end) {
    Ephemeris e = Ephemeris::make(tle.satellite_id, tle.norad_id, expect_ok(tle.get_state_at_epoch({start})));
    for (double t = start + step; t < end || std::abs(t - end) < kEpochTolerance; t = t + step)
        e.add_state(expect_ok(tle.get_state_at_epoch({t})));
    return e;
}

}  // namespace orvantis::testing
