/*
 * Declares submodule "time" with its three classes, registered in list order, and no functions.
 */
#include "bindings/submodules.h"
#include "bindings/time/classes.h"

namespace orvantis::bindings {

py::SubmoduleSpec time_submodule() { return {"time", {&time_span_class, &epoch_class, &time_components_class}, {}}; }

}  // namespace orvantis::bindings
