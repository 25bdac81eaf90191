// The batch propagation drivers: SGP4 on the calling thread with the interpreter lock released.
#pragma once

#include <vector>

#include "elements/tle.h"

namespace orvantis::bindings {

using States = std::vector<CartesianState>;

// One element set to every epoch; ValueError "CPU propagation failed: ..." on the first failure.
States propagate_one(const TLE& tle, const std::vector<Epoch>& epochs);
// Every element set to every epoch, one row per element set.
std::vector<States> propagate_many(const std::vector<TLE>& tles, const std::vector<Epoch>& epochs);

}  // namespace orvantis::bindings
