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
             []() -> py::ClassSpec& { return pending_class<"CartesianVector">("CartesianVector(x, y, z)"); },
             []() -> py::ClassSpec& {
                 return pending_class<"KeplerianState">(
                     "KeplerianState(epoch, elements, frame, keplerian_type)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"KeplerianElements">(
                     "KeplerianElements(semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, mean_anomaly)");
             },
             []() -> py::ClassSpec& { return pending_class<"Ephemeris">("Ephemeris(satellite_id, norad_id, state)"); },
             []() -> py::ClassSpec& {
                 return pending_class<"SphericalVector">(
                     "SphericalVector(range, right_ascension, declination)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"TopocentricElements">(
                     "TopocentricElements(right_ascension, declination)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"EquinoctialElements">(
                     "EquinoctialElements(a_f, a_g, chi, psi, mean_longitude, mean_motion)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"GeodeticPosition">(
                     "GeodeticPosition(latitude, longitude, altitude)");
             },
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
             []() -> py::ClassSpec& {
                 return pending_class<"BoreToBodyAngles">(
                     "BoreToBodyAngles(earth_angle, sun_angle, moon_angle)");
             },
             []() -> py::ClassSpec& { return pending_class<"TopocentricState">("TopocentricState(epoch, elements)"); }},
            {}};
}

}  // namespace orvantis::bindings
