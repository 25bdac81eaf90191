// Where SGP4 of a deep-space model jumps: it switches the form of its lunar-solar periodics, or in Lyddane's form
// turns its node a whole turn at once.
#pragma once

#include <vector>

#include "sgp4_model.h"

namespace saal_standin {

// A jump between two adjacent UTC day counts: the model propagates `before` on one side and `after` on the other.
struct FormSwitch {
    double before, after;
};

// The finest step of the search (days): a microsecond. Two jumps closer together than this (the inclination
// touching 0.2 rad and leaving it again within it, or the node passing opposite the mean node and back) may both be
// passed over.
inline constexpr double kSwitchResolution = 1e-6 / 86400.0;

// Every jump of the model between the UTC day counts `from` and `to` (finite, from <= to), in time order; none for
// a near-Earth model.
std::vector<FormSwitch> form_switches(const Sgp4Model& model, double from, double to);

}  // namespace saal_standin
