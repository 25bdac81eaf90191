// Classes of submodule `bodies`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& satellite_class();

}  // namespace orvantis::bindings
