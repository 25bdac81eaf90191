// The Sensor class.
#include "bindings/bodies/classes.h"
#include "bodies/sensor.h"

namespace orvantis::bindings {

// Builds the Python class for Sensor. The constructor takes only angular_noise; range, range-rate
// and angular-rate noise keep what S::make gives them until set through their properties.
py::ClassSpec& sensor_class() {
    using S = Sensor;
    // A function-local static: the builder chain runs once, on the first call, and every later
    // call returns the same spec. C++ runs that first initialisation once even if several threads
    // call at the same time.
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("Sensor")
            .constructor<[](double angular_noise) { return S::make(angular_noise); }>("Sensor(angular_noise)")
            .property<[](const S& s) { return s.id; }, [](S& s, std::string v) { s.id = std::move(v); }>("id", "id")
            .property<[](const S& s) { return s.name; }, [](S& s, std::string v) { s.name = std::move(v); }>("name",
                                                                                                             "name")
            .field<&S::angular_noise>("angular_noise")
            .property<[](const S& s) { return s.range_noise; }, [](S& s, double v) { s.range_noise = v; }>(
                "range_noise", "range_noise")
            .property<[](const S& s) { return s.range_rate_noise; }, [](S& s, double v) { s.range_rate_noise = v; }>(
                "range_rate_noise", "range_rate_noise")
            .property<[](const S& s) { return s.angular_rate_noise; },
                      [](S& s, double v) { s.angular_rate_noise = v; }>("angular_rate_noise", "angular_rate_noise")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
