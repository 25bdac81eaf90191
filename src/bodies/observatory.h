// A fixed ground site with its sensors: its inertial ephemeris, its view of satellites, field-of-view
// searches and the accesses of a satellite above the horizons of several sites.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/satellite.h"
#include "bodies/sensor.h"
#include "common/result.h"
#include "elements/ephemeris.h"
#include "elements/topocentric_state.h"
#include "events/events.h"

namespace orvantis {

class Observatory {
public:
    std::string id;
    std::vector<Sensor> sensors;
    std::optional<std::string> name;
    double latitude = 0.0;   // degrees, geodetic
    double longitude = 0.0;  // degrees
    double altitude = 0.0;   // km

    // A site with a new random id, no name and no sensors.
    static Observatory make(double latitude, double longitude, double altitude);
    // The site beneath a state's position (the velocity plays no part), with a new random id.
    static Observatory from_cartesian_state(const CartesianState& state);

    GeodeticPosition geodetic_position() const { return {latitude, longitude, altitude}; }
    // Local sidereal angle (radians): the FK5 Greenwich angle plus the longitude, not reduced to one turn.
    double get_theta(const Epoch& epoch) const;
    // The site's inertial position at the epoch, with zero velocity, in TEME.
    CartesianState get_state_at_epoch(const Epoch& epoch) const;
    // The site's inertial position with its true inertial velocity (the Earth's rotation ω × r), in TEME.
    CartesianState get_moving_state_at_epoch(const Epoch& epoch) const;

    // The site's states at start + k·step up to the end, the step clamped to a quarter of the span, and at the
    // end itself when the last step falls short of it; they carry the rotation velocity so that interpolation
    // between them follows the site. Its satellite id is the observatory id. A step that cannot advance the day
    // count towards a later end is refused. The table takes its room before the first state after the start and
    // is filled in place: std::bad_alloc at once when memory cannot hold it.
    Result<Ephemeris> get_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step) const;

    // Right ascension and declination of the satellite seen from the site at the epoch (of date, or J2000
    // for that frame), with range, range rate and the angle rates. Fails when the satellite cannot be
    // propagated.
    Result<TopocentricElements> get_topocentric_to_satellite(const Epoch& epoch, const Satellite& sat,
                                                             ReferenceFrame reference_frame) const;

    // The satellites of `sats` within angular_threshold (degrees) of the sensor axis at the epoch, searched on
    // the worker pool. Frames other than TEME and J2000 are an internal failure.
    FieldOfViewReport get_field_of_view_report(const Epoch& epoch, const TopocentricElements& sensor_direction,
                                               double angular_threshold, Constellation sats,
                                               ReferenceFrame reference_frame) const;
};

// Accesses of a satellite above the horizons of the observatories, in observatory order. The satellite's
// ephemeris is built (or reused from its cache) with a step no coarser than ten minutes, and so are the
// sites', so interpolation stays within metres. None when the satellite's ephemeris cannot be built; a
// min_duration that is not greater than zero and a start in TT are refused before anything is built, and a
// reused ephemeris in TT (check_horizon_time_system) fails the search. The walk's refusals (walk_length) also come
// before anything is built, and a report whose tables memory cannot hold fails at once (std::bad_alloc).
Result<std::optional<HorizonAccessReport>> get_observatory_access_report(Satellite& satellite,
                                                                         const std::vector<Observatory>& observatories,
                                                                         const Epoch& start, const Epoch& end,
                                                                         double min_el, TimeSpan min_duration);

}  // namespace orvantis
