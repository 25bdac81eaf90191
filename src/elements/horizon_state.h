// Where a target stands in an observer's horizon frame.
#pragma once

#include <array>
#include <optional>

#include "common/result.h"
#include "elements/cartesian_state.h"
#include "elements/topocentric_state.h"
#include "elements/vectors.h"
#include "time/epoch.h"

namespace orvantis {

struct HorizonElements {
    std::optional<double> range;           // km
    std::optional<double> range_rate;      // km/s
    std::optional<double> azimuth_rate;    // deg/s
    std::optional<double> elevation_rate;  // deg/s
    double azimuth = 0.0;                  // degrees
    double elevation = 0.0;                // degrees

    // The library's range-azimuth-elevation array; an absent range counts 1, absent rates 0.
    std::array<double, 6> xa_rae() const {
        return {range.value_or(1.0),         azimuth, elevation, range_rate.value_or(0.0), azimuth_rate.value_or(0.0),
                elevation_rate.value_or(0.0)};
    }
};

struct HorizonState {
    HorizonElements elements;
    Epoch epoch;

    // The target seen from the sensor, both positions taken as TEME whatever their frames say: azimuth,
    // elevation and all four optional values, at the sensor state's epoch. Fails with the library's text.
    static Result<HorizonState> from_teme_states(const CartesianState& sensor, const CartesianState& target);
    // Azimuth and elevation of a topocentric direction seen from a site (its altitude unused); the range is
    // kept, the rates are absent.
    static HorizonState from_topocentric_state(const TopocentricState& state, const GeodeticPosition& site);
};

// The direction of a horizon state seen from a site as right ascension and declination of date; the range
// is kept, each rate present exactly when its horizon counterpart is. Fails with the library's text.
Result<TopocentricState> topocentric_state_from_horizon_state(const HorizonState& state, const GeodeticPosition& site);

}  // namespace orvantis
