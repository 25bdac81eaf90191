// The physical parameters that go with an element set.
#pragma once

#include "elements/drag.h"

namespace orvantis {

struct ForceProperties {
    double srp_coefficient = 0.03;
    double srp_area = 1.0;
    double drag_coefficient = 0.01;
    double drag_area = 1.0;
    double mass = 1.0;
    double mean_motion_dot = 0.0;
    double mean_motion_dot_dot = 0.0;

    // Evaluated left to right: area / mass × coefficient.
    double drag_term() const { return drag_area / mass * drag_coefficient; }
    double srp_term() const { return srp_area / mass * srp_coefficient; }
    double b_star() const { return drag_area / mass * drag_coefficient / kBStarToDragTerm; }
};

}  // namespace orvantis
