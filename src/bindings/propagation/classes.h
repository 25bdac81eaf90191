// Classes of submodule `propagation`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& force_properties_class();
py::ClassSpec& inertial_propagator_class();
py::ClassSpec& sgp4_output_class();
py::ClassSpec& batch_propagator_class();

}  // namespace orvantis::bindings
