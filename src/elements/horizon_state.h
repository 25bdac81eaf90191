// Where a target stands in an observer's horizon frame.
#pragma once

#include <array>
#include <optional>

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
        return {range.value_or(1.0), azimuth,      elevation, range_rate.value_or(0.0), azimuth_rate.value_or(0.0),
                elevation_rate.value_or(0.0)};
    }
};

struct HorizonState {
    HorizonElements elements;
    Epoch epoch;
};

}  // namespace orvantis
