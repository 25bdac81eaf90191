/*
 * Builds the spec of submodule estimation from its seven class spec functions, declared in
 * classes.h, with an empty last list.
 */
#include "bindings/estimation/classes.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec estimation_submodule() {
    return {"estimation",
            {&observation_class, &observation_residual_class, &batch_least_squares_class, &covariance_class,
             &observation_association_class, &observation_collection_class, &collection_association_report_class},
            {}};
}

}  // namespace orvantis::bindings
