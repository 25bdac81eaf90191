/*
 * Declares the `elements` submodule from seventeen class-spec functions, passed by address so that
 * each spec is built only when called, plus an empty third list. Every function declared in
 * elements/classes.h appears here, in a different order.
 */
#include "bindings/elements/classes.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec elements_submodule() {
    return {"elements",
            {&tle_class, &cartesian_state_class, &cartesian_vector_class, &keplerian_state_class,
             &keplerian_elements_class, &ephemeris_class, &spherical_vector_class, &topocentric_elements_class,
             &equinoctial_elements_class, &geodetic_position_class, &horizon_elements_class, &horizon_state_class,
             &orbit_plot_state_class, &orbit_plot_data_class, &relative_state_class, &bore_to_body_angles_class,
             &topocentric_state_class},
            {}};
}

}  // namespace orvantis::bindings
