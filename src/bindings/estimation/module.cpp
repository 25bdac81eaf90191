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
             []() -> py::ClassSpec& { return pending_class<"BatchLeastSquares">("BatchLeastSquares(obs, a_priori)"); },
             []() -> py::ClassSpec& { return pending_class<"Covariance">(); },
             []() -> py::ClassSpec& { return pending_class<"ObservationAssociation">(); },
             []() -> py::ClassSpec& { return pending_class<"ObservationCollection">("ObservationCollection(obs)"); },
             []() -> py::ClassSpec& { return pending_class<"CollectionAssociationReport">(); }},
            {}};
}

}  // namespace orvantis::bindings
