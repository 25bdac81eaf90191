/*
 * Declares the bodies submodule with its four classes, Satellite, Constellation, Sensor and
 * Observatory.
 */
#include "bindings/bodies/classes.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec bodies_submodule() {
    return {"bodies", {&satellite_class, &constellation_class, &sensor_class, &observatory_class}, {}};
}

}  // namespace orvantis::bindings
