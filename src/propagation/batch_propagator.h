// Batch propagation: SGP4 of many element sets at many epochs, the batch propagator's settings (stored, read by
// nothing) and the SGP4 output record.
#pragma once

#include <cstdint>
#include <vector>

#include "common/enums.h"
#include "common/result.h"
#include "elements/cartesian_state.h"
#include "elements/keplerian_state.h"
#include "elements/tle.h"

namespace orvantis {

// Every element set to every epoch, in order; the first failure ends the batch.
Result<std::vector<std::vector<CartesianState>>> cpu_propagate_batch(const std::vector<TLE>& tles,
                                                                     const std::vector<Epoch>& epochs);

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
