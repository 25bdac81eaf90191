// Observation and ObservationResidual.
#include "bindings/estimation/classes.h"
#include "bindings/py/gil.h"
#include "common/log.h"
#include "estimation/association.h"
#include "estimation/observation.h"
#include "estimation/observation_file.h"

namespace orvantis::bindings {
namespace {

using O = Observation;
using Optional = std::optional<double>;

// Loads are serialised; the interpreter lock is released while a load of another thread is waited for. The load's
// log records reach Python's handlers once the lock is given back, since a handler may load files too.
std::vector<O> from_saal_files(std::string sensor_file, std::string observation_file) {
    // Declared before held, so it is destroyed after held: the load mutex is already unlocked when
    // the records' destructor runs.
    const log::HeldRecords records;
    // The mutex is taken with the interpreter lock released, so other Python threads keep running
    // while this one waits. The unique_lock is moved out of the lambda, so ownership of the lock
    // passes to held.
    const std::unique_lock<std::mutex> held =
        py::allow_threads([] { return std::unique_lock<std::mutex>(observation_load_mutex()); });
    // The held lock is passed into the loader, and a load error raises ValueError; the lock is
    // released when the function returns.
    return py::value_or_raise(load_observation_files(held, sensor_file, observation_file), PyExc_ValueError);
}

}  // namespace

// range and range_rate accept an empty optional, while the angles go through set_angles. Both
// rates are bound through a two-step member path, so they are read and written directly.
py::ClassSpec& observation_class() {
    static py::ClassSpec& spec =
        py::ClassBuilder<O>("Observation")
            .constructor<[](Sensor sensor, Epoch epoch, TopocentricElements observed_teme_topocentric,
                            CartesianVector observer_teme_position) {
                // Forwards the four arguments to O::make; unlike the other constructors here, it
                // has no value_or_raise step.
                return O::make(std::move(sensor), epoch, observed_teme_topocentric, observer_teme_position);
            }>("Observation(sensor, epoch, observed_teme_topocentric, observer_teme_position)")
            .static_method<&from_saal_files>("from_saal_files(sensor_file, observation_file)")
            .property<[](const O& o) { return o.id; }, [](O& o, std::string v) { o.id = std::move(v); }>("id", "id")
            .field<&O::sensor>("sensor")
            .field<&O::epoch>("epoch")
            .property<[](const O& o) { return o.observed_teme_topocentric.range; },
                      [](O& o, Optional v) { o.observed_teme_topocentric.range = v; }>("range", "range")
            .property<[](const O& o) { return o.observed_teme_topocentric.range_rate; },
                      [](O& o, Optional v) { o.observed_teme_topocentric.range_rate = v; }>("range_rate", "range_rate")
            .property<[](const O& o) { return o.observed_teme_topocentric.right_ascension; },
                      [](O& o, double v) {
                          // Sets both angles through set_angles, keeping the current declination,
                          // so a single-angle write uses the same path as a pair write.
                          auto& t = o.observed_teme_topocentric;
                          t.set_angles(v, t.declination);
                      }>("right_ascension", "right_ascension")
            .property<[](const O& o) { return o.observed_teme_topocentric.declination; },
                      [](O& o, double v) {
                          // Mirror of the right-ascension setter: the stored right ascension is
                          // passed back unchanged with the new declination.
                          auto& t = o.observed_teme_topocentric;
                          t.set_angles(t.right_ascension, v);
                      }>("declination", "declination")
            .field<&O::observed_teme_topocentric, &TopocentricElements::right_ascension_rate>("right_ascension_rate")
            .field<&O::observed_teme_topocentric, &TopocentricElements::declination_rate>("declination_rate")
            .property<[](const O& o) { return o.observed_satellite_id; },
                      [](O& o, std::optional<std::string> v) { o.observed_satellite_id = std::move(v); }>(
                "observed_satellite_id", "observed_satellite_id")
            .method<[](const O& o, py::Shared<Satellite> satellite) { return o.get_residual(*satellite); }>(
                "get_residual($self, satellite)")
            .method<[](const O& o, py::Shared<Constellation> constellation) {
                // Runs with the interpreter lock released. The constellation is dereferenced from
                // the Shared parameter, which is held for the whole call.
                return py::allow_threads([&] { return get_associations(o, *constellation); });
            }>("get_associations($self, constellation)")
            .done();
    return spec;
}

// Exposes each of the residual's twelve components as a field of the same name; there is no
// constructor.
py::ClassSpec& observation_residual_class() {
    using R = ObservationResidual;
    static py::ClassSpec& spec = py::ClassBuilder<R>("ObservationResidual")
                                     .field<&R::range>("range")
                                     .field<&R::time>("time")
                                     .field<&R::radial>("radial")
                                     .field<&R::in_track>("in_track")
                                     .field<&R::cross_track>("cross_track")
                                     .field<&R::velocity>("velocity")
                                     .field<&R::radial_velocity>("radial_velocity")
                                     .field<&R::in_track_velocity>("in_track_velocity")
                                     .field<&R::cross_track_velocity>("cross_track_velocity")
                                     .field<&R::beta>("beta")
                                     .field<&R::height>("height")
                                     .field<&R::angular_momentum>("angular_momentum")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
