// Classes of submodule `bodies`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& satellite_class();
py::ClassSpec& constellation_class();
py::ClassSpec& sensor_class();
py::ClassSpec& observatory_class();

}  // namespace orvantis::bindings
