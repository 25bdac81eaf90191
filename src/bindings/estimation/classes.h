// Classes of submodule `estimation`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

py::ClassSpec& observation_class();
py::ClassSpec& observation_residual_class();
py::ClassSpec& batch_least_squares_class();
py::ClassSpec& covariance_class();
py::ClassSpec& observation_collection_class();
py::ClassSpec& observation_association_class();
py::ClassSpec& collection_association_report_class();

// The paragraph that the docstrings of the association reports end with: what cached states cost.
extern const char* const kCachedStatesNote;

// Reads a diagnostic switch of batch least squares holding the interpreter lock, for solves that run with it
// released: Python writes os.environ holding it, so the read never meets a write half done.
bool read_diagnostic_switch(const char* name);

}  // namespace orvantis::bindings
