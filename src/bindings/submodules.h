// The eight submodules of the module, each with its classes in registration order.
#pragma once

#include "bindings/py/module.h"

namespace orvantis::bindings {

py::SubmoduleSpec enums_submodule();
py::SubmoduleSpec time_submodule();
py::SubmoduleSpec elements_submodule();
py::SubmoduleSpec bodies_submodule();
py::SubmoduleSpec catalogs_submodule();
py::SubmoduleSpec events_submodule();
py::SubmoduleSpec propagation_submodule();
py::SubmoduleSpec estimation_submodule();

}  // namespace orvantis::bindings
