// Classes of submodule `propagation`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& force_properties_class();

}  // namespace orvantis::bindings
