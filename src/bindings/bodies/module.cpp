#include "bindings/bodies/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec bodies_submodule() {
    return {"bodies",
            {
             &satellite_class,
             []() -> py::ClassSpec& { return pending_class<"Constellation">("Constellation()"); },
             []() -> py::ClassSpec& { return pending_class<"Sensor">("Sensor(angular_noise)"); },
             []() -> py::ClassSpec& {
                 return pending_class<"Observatory">(
                     "Observatory(latitude, longitude, altitude)");
             }},
            {}};
}

}  // namespace orvantis::bindings
