// Observations taken together: one epoch, one observer position, their mean line of sight and field of view.
#pragma once

#include <string>
#include <vector>

#include "bodies/satellite.h"
#include "common/result.h"
#include "elements/vectors.h"
#include "estimation/observation.h"
#include "time/epoch.h"

namespace orvantis {

inline constexpr const char* kNoObservationsProvided = "No observations provided";
inline constexpr const char* kObserverPositionsDiffer = "Observer positions do not match";
inline constexpr const char* kObservationEpochsDiffer = "Observation epochs do not match";

// Never changed after it is made, so several threads may read one collection at once.
class ObservationCollection {
public:
    // Fails with kNoObservationsProvided for an empty list; with kObserverPositionsDiffer when an observer
    // coordinate differs from the first observation's or is not a number; with kObservationEpochsDiffer when
    // a day count or time system differs from the first observation's or the day count is not a number. The
    // first observation that fails decides, position before epoch.
    static Result<ObservationCollection> make(std::vector<Observation> observations);

    // One collection per (epoch, sensor id), in an order that differs from call to call; each keeps its
    // observations in input order. A group that cannot form a collection is dropped, and so is every
    // observation whose day count is not a number.
    static std::vector<ObservationCollection> get_list(std::vector<Observation> observations);

    const std::string& identifier() const noexcept { return identifier_; }  // a random version-4 UUID
    const std::vector<Observation>& observations() const noexcept { return observations_; }
    const Epoch& epoch() const noexcept { return epoch_; }
    const CartesianVector& sensor_position() const noexcept { return sensor_position_; }  // km, TEME
    // The mean of the lines of sight, not rescaled: shorter than 1 when they differ.
    const CartesianVector& sensor_direction() const noexcept { return sensor_direction_; }
    // Full cone angle (degrees): twice the largest acos of a line of sight's dot product with the unscaled
    // mean. The mean's shortness widens angles below 90 degrees (two lines 2θ apart give 2·acos(cos²θ)) and
    // narrows those beyond, so a line more than 90 degrees from the mean can fall outside the view.
    double field_of_view() const noexcept { return field_of_view_; }

    // Whether a TEME position (km) is in view: seen from the sensor position, at most half the field of view
    // from the sensor direction, or 1 degree when that is wider. A position at the sensor is in view; one
    // with a coordinate that is not a number is not.
    bool in_view(const CartesianVector& position) const;
    // Whether the satellite's SGP4 position at the epoch is in view (its cached ephemeris is not used). False
    // without a propagator or when the propagation fails.
    bool get_visibility(const Satellite& satellite) const;

private:
    ObservationCollection() = default;

    std::string identifier_;
    std::vector<Observation> observations_;
    Epoch epoch_;
    CartesianVector sensor_position_;
    CartesianVector sensor_direction_;
    double field_of_view_ = 0.0;
};

}  // namespace orvantis
