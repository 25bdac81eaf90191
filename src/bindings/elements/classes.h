// Classes of submodule `elements`.
#pragma once

#include "bindings/py/class.h"
#include "time/epoch.h"

namespace orvantis::bindings {

py::ClassSpec& tle_class();
py::ClassSpec& cartesian_state_class();
py::ClassSpec& cartesian_vector_class();
py::ClassSpec& keplerian_state_class();
py::ClassSpec& keplerian_elements_class();
py::ClassSpec& spherical_vector_class();
py::ClassSpec& topocentric_elements_class();
py::ClassSpec& equinoctial_elements_class();
py::ClassSpec& geodetic_position_class();
py::ClassSpec& horizon_elements_class();
py::ClassSpec& horizon_state_class();
py::ClassSpec& relative_state_class();
py::ClassSpec& bore_to_body_angles_class();
py::ClassSpec& topocentric_state_class();
py::ClassSpec& ephemeris_class();
py::ClassSpec& orbit_plot_state_class();
py::ClassSpec& orbit_plot_data_class();

// Raises `type` with the conversion's text when the epoch has no Greenwich angle (no route to UT1), so that
// the horizon conversions refuse such an epoch as an ordinary failure.
void require_greenwich_angle(const Epoch& epoch, PyObject* type);

}  // namespace orvantis::bindings
