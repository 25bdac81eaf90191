// SGP4 of many models at many times, the vector form where it serves: lanes over times or over models of a kind.
#pragma once

#include <span>

#include "sgp4_model.h"

namespace saal_standin {

// Propagates every model to every UTC day count: cell i * ds50.size() + j receives the position (km) and velocity
// (km/s) of models[i] at ds50[j] in states[6 * cell ...] (zeros where the propagation fails) and in status[cell] the
// Sgp4Error that Sgp4Model::propagate returns there, at (ds50[j] - epoch) * 1440 minutes. Rows of a null model are
// left as they are. The states equal the scalar model's up to rounding and the statuses equal them exactly: a lane
// the vector form leaves unsettled is propagated by the scalar model.
void propagate_grid(std::span<const Sgp4Model* const> models, std::span<const double> ds50, double* states,
                    int* status);

}  // namespace saal_standin
