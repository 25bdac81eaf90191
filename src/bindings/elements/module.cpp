#include "bindings/elements/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec elements_submodule() {
    return {"elements",
            {
             []() -> py::ClassSpec& { return pending_class<"TLE">(); },
             []() -> py::ClassSpec& {
                 return pending_class<"CartesianState">(
                     "CartesianState(epoch, position, velocity, frame)");
             },
             &cartesian_vector_class,
             []() -> py::ClassSpec& {
                 return pending_class<"KeplerianState">(
                     "KeplerianState(epoch, elements, frame, keplerian_type)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"KeplerianElements">(
                     "KeplerianElements(semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, mean_anomaly)");
             },
             []() -> py::ClassSpec& { return pending_class<"Ephemeris">("Ephemeris(satellite_id, norad_id, state)"); },
             &spherical_vector_class,
             []() -> py::ClassSpec& {
                 return pending_class<"TopocentricElements">(
                     "TopocentricElements(right_ascension, declination)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"EquinoctialElements">(
                     "EquinoctialElements(a_f, a_g, chi, psi, mean_longitude, mean_motion)");
             },
             &geodetic_position_class,
             []() -> py::ClassSpec& {
                 return pending_class<"HorizonElements">(
                     "HorizonElements(azimuth, elevation)");
             },
             []() -> py::ClassSpec& { return pending_class<"HorizonState">("HorizonState(epoch, elements)"); },
             []() -> py::ClassSpec& { return pending_class<"OrbitPlotState">(); },
             []() -> py::ClassSpec& { return pending_class<"OrbitPlotData">(); },
             []() -> py::ClassSpec& {
                 return pending_class<"RelativeState">(
                     "RelativeState(epoch, position, velocity, origin_id, secondary_id)");
             },
             &bore_to_body_angles_class,
             []() -> py::ClassSpec& { return pending_class<"TopocentricState">("TopocentricState(epoch, elements)"); }},
            {}};
}

}  // namespace orvantis::bindings
