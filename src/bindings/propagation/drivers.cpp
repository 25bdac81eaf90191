/*
 * Both drivers run CPU SGP4 inside py::allow_threads and turn a failed Result into ValueError only
 * after that call returns.
 */
#include "bindings/propagation/drivers.h"

#include "bindings/py/convert.h"
#include "bindings/py/gil.h"
#include "propagation/batch_propagator.h"

namespace orvantis::bindings {

States propagate_one(const TLE& tle, const std::vector<Epoch>& epochs) {
    auto rows = py::allow_threads([&]() -> Result<std::vector<States>> {
        // No epochs skips propagation but still yields one empty row, so front() below has a row
        // to take.
        if (epochs.empty()) return std::vector<States>(1);
        return cpu_propagate_batch({tle}, epochs);
    });
    return std::move(py::value_or_raise(std::move(rows), PyExc_ValueError).front());
}

std::vector<States> propagate_many(const std::vector<TLE>& tles, const std::vector<Epoch>& epochs) {
    auto rows = py::allow_threads([&]() -> Result<std::vector<States>> {
        if (epochs.empty()) return std::vector<States>(tles.size());
        return cpu_propagate_batch(tles, epochs);
    });
    return py::value_or_raise(std::move(rows), PyExc_ValueError);
}

}  // namespace orvantis::bindings
