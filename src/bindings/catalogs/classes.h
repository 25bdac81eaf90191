// Classes of submodule `catalogs`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& tle_catalog_class();

}  // namespace orvantis::bindings
