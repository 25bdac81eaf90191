#include "bindings/bodies/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec bodies_submodule() {
    return {"bodies",
            {
             &satellite_class,
             []() -> py::ClassSpec& { return pending_class<"Constellation">("Constellation()"); },
             &sensor_class,
             &observatory_class},
            {}};
}

}  // namespace orvantis::bindings
