// A position and velocity with their epoch and frame.
#pragma once

#include <string>

#include "common/enums.h"
#include "elements/vectors.h"
#include "time/epoch.h"

namespace orvantis {

struct CartesianState {
    CartesianVector position;  // km
    CartesianVector velocity;  // km/s
    Epoch epoch;
    ReferenceFrame frame = ReferenceFrame::TEME;
};

// One satellite's position and velocity relative to another's.
struct RelativeState {
    std::string origin_satellite_id;
    std::string secondary_satellite_id;
    Epoch epoch;
    CartesianVector position;  // km
    CartesianVector velocity;  // km/s
};

}  // namespace orvantis
