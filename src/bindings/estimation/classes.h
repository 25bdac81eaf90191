// Classes of submodule `estimation`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& observation_class();
py::ClassSpec& observation_residual_class();

}  // namespace orvantis::bindings
