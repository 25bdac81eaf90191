#include "bindings/elements/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec elements_submodule() {
    return {"elements",
            {
             &tle_class,
             &cartesian_state_class,
             &cartesian_vector_class,
             &keplerian_state_class,
             &keplerian_elements_class,
             []() -> py::ClassSpec& { return pending_class<"Ephemeris">("Ephemeris(satellite_id, norad_id, state)"); },
             &spherical_vector_class,
             &topocentric_elements_class,
             &equinoctial_elements_class,
             &geodetic_position_class,
             &horizon_elements_class,
             &horizon_state_class,
             []() -> py::ClassSpec& { return pending_class<"OrbitPlotState">(); },
             []() -> py::ClassSpec& { return pending_class<"OrbitPlotData">(); },
             &relative_state_class,
             &bore_to_body_angles_class,
             &topocentric_state_class},
            {}};
}

}  // namespace orvantis::bindings
