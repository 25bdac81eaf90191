// The Satellite class: the one class Python may derive from.
#include "bindings/bodies/classes.h"
#include "bindings/py/gil.h"
#include "bodies/observatory.h"
#include "bodies/satellite.h"
#include "elements/ephemeris_walk.h"
#include "elements/orbit_plot.h"
#include "events/searches.h"
#include "estimation/association.h"
#include "estimation/observation.h"

namespace orvantis::bindings {
namespace {

using S = Satellite;
using Other = py::Exclusive<Satellite>;

// Without Keplerian elements there is nothing to measure, so Python gets None rather than an
// error; periapsis and to_tle behave the same way.
std::optional<double> apoapsis(const S& s) {
    if (!s.keplerian_state) return std::nullopt;
    return s.keplerian_state->elements.apoapsis();
}

std::optional<double> periapsis(const S& s) {
    if (!s.keplerian_state) return std::nullopt;
    return s.keplerian_state->elements.periapsis();
}

// Keeps the lock for the whole propagation, and a failure from the core becomes ValueError.
std::optional<Ephemeris> get_ephemeris(S& s, Epoch start_epoch, Epoch end_epoch, TimeSpan step) {
    return py::value_or_raise(s.get_ephemeris(start_epoch, end_epoch, step), PyExc_ValueError);
}

std::optional<OrbitPlotData> get_plot_data(const S& s, Epoch start, Epoch end, TimeSpan step) {
    return py::value_or_raise(s.get_plot_data(start, end, step), PyExc_ValueError);
}

// A screening answers none for every ephemeris it cannot build, an infinite start or end included: such epochs are
// refused here with the text the other walks raise, and so is a threshold no search can mean.
void refuse_unscreenable(const Epoch& start, const Epoch& end, double distance_threshold) {
    // The checks run in this order, so with both a bad start and a bad threshold only the start is
    // reported.
    py::value_or_raise(check_finite(start), PyExc_ValueError);
    py::value_or_raise(check_finite(end), PyExc_ValueError);
    py::value_or_raise(check_distance_threshold(distance_threshold), PyExc_ValueError);
}

// Unlike the proximity and maneuver searches below, the close approach keeps the interpreter lock for its whole run,
// as get_ephemeris does: no other Python thread runs meanwhile, so none finds either satellite borrowed by it.
std::optional<CloseApproach> get_close_approach(S& s, Other other, Epoch start_epoch, Epoch end_epoch,
                                                double distance_threshold) {
    // The arguments are checked first because the screening would answer None for such input
    // instead of raising.
    refuse_unscreenable(start_epoch, end_epoch, distance_threshold);
    return s.get_close_approach(*other, start_epoch, end_epoch, distance_threshold);
}

std::optional<ProximityReport> get_proximity_report(S& s, Other other, Epoch start_epoch, Epoch end_epoch,
                                                    double distance_threshold) {
    // The checks can raise, so they run while the lock is still held; only the screening runs
    // released.
    refuse_unscreenable(start_epoch, end_epoch, distance_threshold);
    return py::allow_threads(
        [&] { return s.get_proximity_report(*other, start_epoch, end_epoch, distance_threshold); });
}

std::optional<ManeuverEvent> get_maneuver_event(S& s, Other future_sat, Epoch start, Epoch end,
                                                double distance_threshold, double velocity_threshold) {
    // Only distance_threshold is checked; velocity_threshold goes to the core as given.
    refuse_unscreenable(start, end, distance_threshold);
    return py::allow_threads(
        [&] { return s.get_maneuver_event(*future_sat, start, end, distance_threshold, velocity_threshold); });
}

std::optional<HorizonAccessReport> get_observatory_access_report(S& s, std::vector<Observatory> observatories,
                                                                 Epoch start, Epoch end, double min_el,
                                                                 TimeSpan min_duration) {
    // observatories is this call's own vector, so the released search reads no Python-owned data.
    // A refusal from the core comes back out and becomes ValueError.
    return py::value_or_raise(py::allow_threads([&] {
                                  return orvantis::get_observatory_access_report(s, observatories, start, end, min_el,
                                                                                 min_duration);
                              }),
                              PyExc_ValueError);
}

}  // namespace

py::ClassSpec& satellite_class() {
    // Built once, on the first call. The keplerian_state setter raises ValueError when the
    // satellite refuses the elements, while force_properties is set with no check here.
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("Satellite")
            .subclassable()
            .constructor<[] { return S::make(); }>("Satellite()")
            .static_method<[](TLE tle) { return S::from_tle(tle); }>("from_tle(tle)")
            .method<[](const S& s) -> std::optional<TLE> {
                // A satellite with no elements answers None instead of calling to_tle.
                if (!s.keplerian_state) return std::nullopt;
                return s.to_tle();
            }>("to_tle($self)")
            .property<[](const S& s) { return s.id; }, [](S& s, std::string v) { s.id = std::move(v); }>("id",
                                                                                                         "satellite_id")
            .property<[](const S& s) { return s.name; },
                      [](S& s, std::optional<std::string> v) { s.name = std::move(v); }>("name", "name")
            .property<[](const S& s) { return s.norad_id; }, [](S& s, std::int32_t v) { s.norad_id = v; }>("norad_id",
                                                                                                           "norad_id")
            .property<[](const S& s) { return s.keplerian_state; },
                      [](S& s, KeplerianState v) { py::value_or_raise(s.set_keplerian_state(v), PyExc_ValueError); }>(
                "keplerian_state", "keplerian_state")
            .property<[](const S& s) { return s.force_properties; },
                      [](S& s, ForceProperties v) { s.set_force_properties(v); }>("force_properties",
                                                                                  "force_properties")
            .getter<&apoapsis>("apoapsis")
            .getter<&periapsis>("periapsis")
            .getter<[](const S& s) { return s.get_geodetic_position(); }>("geodetic_position")
            .method<[](const S& s, Epoch epoch) { return s.get_state_at_epoch(epoch); }>(
                "get_state_at_epoch($self, epoch)")
            .method<[](S& s, Epoch epoch) { py::value_or_raise(s.step_to_epoch(epoch), PyExc_ValueError); }>(
                "step_to_epoch($self, epoch)")
            .method<&get_ephemeris>("get_ephemeris($self, start_epoch, end_epoch, step)")
            .method<&get_plot_data>("get_plot_data($self, start, end, step)")
            .method<&get_close_approach>(
                "get_close_approach($self, other, start_epoch, end_epoch, distance_threshold)",
                "The closest approach to other within the window when it is nearer than distance_threshold (km).\n"
                "Its instant and distance are SGP4's: found on ten-minute ephemerides, refined on both element\n"
                "sets. A minimum at an edge of the window (the distance still falling at end_epoch, or rising\n"
                "from start_epoch) is no close approach and is not reported. An object that SGP4 loses inside the\n"
                "window (a decaying one) is screened up to its last propagated state.")
            .method<&get_proximity_report>(
                "get_proximity_report($self, other, start_epoch, end_epoch, distance_threshold)")
            .method<&get_maneuver_event>(
                "get_maneuver_event($self, future_sat, start, end, distance_threshold, velocity_threshold)",
                "The velocity change (m/s) at the closest approach to future_sat within the window, when the\n"
                "approach is nearer than distance_threshold (km) and the change reaches velocity_threshold.\n"
                "The approach and the states there are SGP4's, as for get_close_approach. A minimum at an edge\n"
                "of the window is no close approach, and no maneuver is reported there.")
            .method<[](const S& s, py::Shared<S> other, Epoch epoch) {
                // The angle and relative-state queries both hold the lock and borrow the other
                // satellite as shared, not exclusive.
                return s.get_body_angles_at_epoch(*other, epoch);
            }>("get_body_angles_at_epoch($self, other, epoch)")
            .method<[](const S& s, py::Shared<S> origin, Epoch epoch) {
                return s.get_relative_state_at_epoch(*origin, epoch);
            }>("get_relative_state_at_epoch($self, origin, epoch)")
            .method<&get_observatory_access_report>(
                "get_observatory_access_report($self, observatories, start, end, min_el, min_duration)")
            .method<[](const S& s, std::vector<Observation> obs) {
                // get_rms and get_residuals raise ValueError on failure, while get_associations
                // below returns its result with no error path.
                return py::value_or_raise(get_rms(s, obs), PyExc_ValueError);
            }>("get_rms($self, obs)")
            .method<[](const S& s, std::vector<Observation> obs) {
                return py::value_or_raise(get_residuals(s, obs), PyExc_ValueError);
            }>("get_residuals($self, obs)")
            .method<[](const S& s, std::vector<ObservationCollection> collections) {
                return get_associations(s, collections);
            }>("get_associations($self, collections)")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
