// Event records of the ephemeris searches and the reports that gather them.
#pragma once

#include <string>
#include <vector>

#include "elements/vectors.h"
#include "time/epoch.h"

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

}  // namespace orvantis
