// Classes of submodule `time`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& time_span_class();
py::ClassSpec& epoch_class();
py::ClassSpec& time_components_class();

}  // namespace orvantis::bindings
