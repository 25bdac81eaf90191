// Event records of the ephemeris searches and the reports that gather them.
#pragma once

#include <string>
#include <vector>

#include "common/enums.h"
#include "elements/horizon_state.h"
#include "elements/topocentric_state.h"
#include "elements/vectors.h"
#include "time/epoch.h"
#include "time/time_span.h"

namespace orvantis {

struct CloseApproach {
    std::string primary_id;
    std::string secondary_id;
    Epoch epoch;            // time of closest approach
    double distance = 0.0;  // km
};

struct ProximityEvent {
    std::string primary_id;
    std::string secondary_id;
    Epoch start_epoch;
    Epoch end_epoch;
    double minimum_distance = 0.0;  // km
    double maximum_distance = 0.0;  // km
};

struct ManeuverEvent {
    std::string satellite_id;
    Epoch epoch;
    CartesianVector delta_v;  // m/s: radial, in-track, cross-track
};

struct CloseApproachReport {
    std::vector<CloseApproach> close_approaches;
    Epoch start;
    Epoch end;
    double distance_threshold = 0.0;  // km
};

struct ProximityReport {
    std::vector<ProximityEvent> events;
    Epoch start;
    Epoch end;
    double distance_threshold = 0.0;  // km
};

struct ManeuverReport {
    std::vector<ManeuverEvent> maneuvers;
    Epoch start;
    Epoch end;
    double distance_threshold = 0.0;  // km
    double velocity_threshold = 0.0;  // m/s
};

// A period in which a satellite stays above a site's minimum elevation.
struct HorizonAccess {
    HorizonState start;
    HorizonState end;
    std::string satellite_id;
    std::string observatory_id;
};

struct HorizonAccessReport {
    std::vector<HorizonAccess> accesses;
    Epoch start;
    Epoch end;
    double elevation_threshold = 0.0;  // degrees
    TimeSpan duration_threshold;
};

// A satellite inside a sensor's field of view, and where the sensor sees it.
struct FieldOfViewCandidate {
    TopocentricElements direction;
    std::string satellite_id;
};

struct FieldOfViewReport {
    TopocentricElements sensor_direction;  // its unit vector is the sensor axis
    std::vector<FieldOfViewCandidate> candidates;
    Epoch epoch;
    CartesianVector sensor_position;                        // km, the site's inertial position
    double fov_angle = 0.0;                                 // degrees
    ReferenceFrame reference_frame = ReferenceFrame::TEME;  // TEME or J2000
};

}  // namespace orvantis
