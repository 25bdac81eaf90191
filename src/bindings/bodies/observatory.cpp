// The Observatory class.
#include "bindings/bodies/classes.h"
#include "bindings/py/gil.h"
#include "bodies/observatory.h"

namespace orvantis::bindings {
namespace {

using O = Observatory;

TopocentricElements get_topocentric_to_satellite(const O& o, Epoch epoch, py::Shared<Satellite> sat,
                                                 ReferenceFrame reference_frame) {
    // The satellite is only shared, and the lock stays held. A failure here becomes RuntimeError,
    // not the ValueError that the constellation methods raise.
    return py::value_or_raise(o.get_topocentric_to_satellite(epoch, *sat, reference_frame), PyExc_RuntimeError);
}

// The constellation is copied whole and consumed by the search.
FieldOfViewReport get_field_of_view_report(const O& o, Epoch epoch, TopocentricElements sensor_direction,
                                           double angular_threshold, Constellation sats,
                                           ReferenceFrame reference_frame) {
    // Only the search runs with the lock released. Because sats is a by-value parameter, the
    // search works on data that no other Python thread can reach.
    return py::allow_threads([&] {
        return o.get_field_of_view_report(epoch, sensor_direction, angular_threshold, std::move(sats), reference_frame);
    });
}

}  // namespace

py::ClassSpec& observatory_class() {
    // Built once, on the first call. add_sensor appends to the same sensors vector that the
    // sensors field exposes, so a sensor added either way is seen by both.
    static py::ClassSpec& spec =
        py::ClassBuilder<O>("Observatory")
            .constructor<[](double latitude, double longitude, double altitude) {
                return O::make(latitude, longitude, altitude);
            }>("Observatory(latitude, longitude, altitude)")
            .static_method<[](CartesianState state) { return O::from_cartesian_state(state); }>(
                "from_cartesian_state(state)")
            .property<[](const O& o) { return o.id; }, [](O& o, std::string v) { o.id = std::move(v); }>("id",
                                                                                                         "site_id")
            .property<[](const O& o) { return o.name; },
                      [](O& o, std::optional<std::string> v) { o.name = std::move(v); }>("name", "name")
            .property<[](const O& o) { return o.latitude; }, [](O& o, double v) { o.latitude = v; }>("latitude",
                                                                                                     "latitude")
            .property<[](const O& o) { return o.longitude; }, [](O& o, double v) { o.longitude = v; }>("longitude",
                                                                                                       "longitude")
            .property<[](const O& o) { return o.altitude; }, [](O& o, double v) { o.altitude = v; }>("altitude",
                                                                                                     "altitude")
            .field<&O::sensors>("sensors")
            .method<[](O& o, Sensor sensor) { o.sensors.push_back(std::move(sensor)); }>("add_sensor($self, sensor)")
            .method<[](const O& o, Epoch epoch) { return o.get_theta(epoch); }>("get_theta($self, epoch)")
            .method<[](const O& o, Epoch epoch) { return o.get_state_at_epoch(epoch); }>(
                "get_state_at_epoch($self, epoch)")
            .method<&get_topocentric_to_satellite>("get_topocentric_to_satellite($self, epoch, sat, reference_frame)")
            .method<&get_field_of_view_report>(
                "get_field_of_view_report($self, epoch, sensor_direction, angular_threshold, sats, reference_frame)")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
