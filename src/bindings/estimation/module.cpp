#include "bindings/estimation/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec estimation_submodule() {
    return {"estimation",
            {
             &observation_class,
             &observation_residual_class,
             &batch_least_squares_class,
             &covariance_class,
             []() -> py::ClassSpec& { return pending_class<"ObservationAssociation">(); },
             []() -> py::ClassSpec& { return pending_class<"ObservationCollection">("ObservationCollection(obs)"); },
             []() -> py::ClassSpec& { return pending_class<"CollectionAssociationReport">(); }},
            {}};
}

}  // namespace orvantis::bindings
