// The batch propagator's settings (stored, read by nothing) and the SGP4 output record.
#pragma once

#include <cstdint>

#include "common/enums.h"
#include "elements/cartesian_state.h"
#include "elements/keplerian_state.h"

namespace orvantis {

struct BatchPropagator {
    std::uint64_t gpu_threshold = 1000;
    PropagationBackend backend = PropagationBackend::Auto;
};

struct SGP4Output {
    KeplerianElements mean_elements;
    KeplerianElements osculating_elements;
    GeodeticPosition geodetic_position;
    CartesianState cartesian_state;
};

}  // namespace orvantis
