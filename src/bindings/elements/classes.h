// Classes of submodule `elements`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& cartesian_vector_class();
py::ClassSpec& spherical_vector_class();
py::ClassSpec& geodetic_position_class();
py::ClassSpec& bore_to_body_angles_class();

}  // namespace orvantis::bindings
