// Where an observer sees a target: right ascension and declination with their unit direction.
#pragma once

#include <optional>

#include "elements/vectors.h"
#include "time/epoch.h"

namespace orvantis {

struct TopocentricElements {
    std::optional<double> range;                 // km
    std::optional<double> range_rate;            // km/s
    std::optional<double> right_ascension_rate;  // deg/s
    std::optional<double> declination_rate;      // deg/s
    double right_ascension = 0.0;                // degrees
    double declination = 0.0;                    // degrees
    CartesianVector observed_direction;          // unit vector of the two angles

    // Elements of the two angles with their direction; the optional values absent.
    static TopocentricElements from_angles(double right_ascension, double declination) {
        TopocentricElements elements;
        elements.set_angles(right_ascension, declination);
        return elements;
    }

    void set_angles(double ra, double dec) {
        right_ascension = ra;
        declination = dec;
        observed_direction = direction_of(ra, dec);
    }

    static CartesianVector direction_of(double ra, double dec) { return to_cartesian(SphericalVector{1.0, ra, dec}); }
};

struct TopocentricState {
    TopocentricElements elements;
    Epoch epoch;
};

}  // namespace orvantis
