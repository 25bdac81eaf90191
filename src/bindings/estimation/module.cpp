#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec estimation_submodule() {
    return {"estimation",
            {
             []() -> py::ClassSpec& {
                 return pending_class<"Observation">(
                     "Observation(sensor, epoch, observed_teme_topocentric, observer_teme_position)");
             },
             []() -> py::ClassSpec& { return pending_class<"ObservationResidual">(); },
             []() -> py::ClassSpec& { return pending_class<"BatchLeastSquares">("BatchLeastSquares(obs, a_priori)"); }},
            {}};
}

}  // namespace orvantis::bindings
