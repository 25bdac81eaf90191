// Ephemeris, OrbitPlotState and OrbitPlotData.
#include "bindings/elements/classes.h"
#include "elements/ephemeris.h"
#include "elements/orbit_plot.h"
#include "events/horizon_access.h"
#include "events/searches.h"

namespace orvantis::bindings {

// The satellite id and NORAD number are exposed as get_ methods, and the state count as a
// read-only property. norad_id is optional, so an ephemeris can be built without one.
py::ClassSpec& ephemeris_class() {
    using E = Ephemeris;
    static py::ClassSpec& spec =
        py::ClassBuilder<E>("Ephemeris")
            .constructor<[](std::string satellite_id, std::optional<std::int32_t> norad_id, CartesianState state) {
                return E::make(std::move(satellite_id), norad_id, state);
            }>("Ephemeris(satellite_id, norad_id, state)")
            .method<[](const E& e) { return e.satellite_id(); }>("get_satellite_id($self)")
            .method<[](const E& e) { return e.norad_id(); }>("get_norad_id($self)")
            .getter<[](const E& e) { return e.get_number_of_states(); }>("number_of_states")
            .method<[](const E& e, Epoch epoch) { return e.get_state_at_epoch(epoch); }>(
                "get_state_at_epoch($self, epoch)")
            .method<[](const E& e, E other, double distance_threshold) {
                // The threshold is checked before any search. If check_distance_threshold reports
                // an error, ValueError is raised and get_close_approach is never reached. The
                // unwrapped result is discarded, because only the possible raise matters.
                py::value_or_raise(check_distance_threshold(distance_threshold), PyExc_ValueError);
                return get_close_approach(e, other, distance_threshold);
            }>("get_close_approach($self, other, distance_threshold)",
               "The closest approach to other over this ephemeris's span when it is nearer than\n"
               "distance_threshold (km). Only instants that both ephemerides cover count, and a minimum at an\n"
               "edge (the distance still falling at the end, or rising from the start) is not reported.")
            .method<[](const E& e, E sensor, double min_el, TimeSpan min_duration) {
                // The sensor argument here is an Ephemeris, not a Sensor. min_el and min_duration
                // are not checked in this binding; any refusal comes from get_horizon_accesses
                // itself and surfaces as ValueError.
                return py::value_or_raise(get_horizon_accesses(e, sensor, min_el, min_duration), PyExc_ValueError);
            }>("get_horizon_accesses($self, sensor, min_el, min_duration)")
            .done();
    return spec;
}

py::ClassSpec& orbit_plot_state_class() {
    using S = OrbitPlotState;
    // No constructor is registered for this class. The spec only describes eleven plain fields:
    // the epoch, the ground position and the orbit quantities.
    static py::ClassSpec& spec = py::ClassBuilder<S>("OrbitPlotState")
                                     .field<&S::epoch>("epoch")
                                     .field<&S::latitude>("latitude")
                                     .field<&S::longitude>("longitude")
                                     .field<&S::altitude>("altitude")
                                     .field<&S::semi_major_axis>("semi_major_axis")
                                     .field<&S::eccentricity>("eccentricity")
                                     .field<&S::inclination>("inclination")
                                     .field<&S::raan>("raan")
                                     .field<&S::radius>("radius")
                                     .field<&S::apogee_radius>("apogee_radius")
                                     .field<&S::perigee_radius>("perigee_radius")
                                     .done();
    return spec;
}

py::ClassSpec& orbit_plot_data_class() {
    using D = OrbitPlotData;
    // The plural counterparts of OrbitPlotState's eleven fields plus satellite_id, again with no
    // constructor registered. Adding a quantity to one class means adding its twin to the other to
    // keep them aligned.
    static py::ClassSpec& spec = py::ClassBuilder<D>("OrbitPlotData")
                                     .field<&D::satellite_id>("satellite_id")
                                     .field<&D::epochs>("epochs")
                                     .field<&D::latitudes>("latitudes")
                                     .field<&D::longitudes>("longitudes")
                                     .field<&D::altitudes>("altitudes")
                                     .field<&D::semi_major_axes>("semi_major_axes")
                                     .field<&D::eccentricities>("eccentricities")
                                     .field<&D::inclinations>("inclinations")
                                     .field<&D::raans>("raans")
                                     .field<&D::radii>("radii")
                                     .field<&D::apogee_radii>("apogee_radii")
                                     .field<&D::perigee_radii>("perigee_radii")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
