// Where SGP4 of a deep-space model switches the form of its lunar-solar periodics, so that its position jumps.
#pragma once

#include <vector>

#include "sgp4_model.h"

namespace saal_standin {

// A switch between two adjacent UTC day counts: the model propagates `before` in one form and `after` in the other.
struct FormSwitch {
    double before, after;
};

// The finest step of the search (days): a microsecond. Two switches closer together than this (the inclination
// touching 0.2 rad and leaving it again within it) may both be passed over.
inline constexpr double kSwitchResolution = 1e-6 / 86400.0;

// Every switch of the model's form between the UTC day counts `from` and `to` (finite, from <= to), in time order;
// none for a near-Earth model.
std::vector<FormSwitch> form_switches(const Sgp4Model& model, double from, double to);

}  // namespace saal_standin
