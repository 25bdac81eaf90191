// Event records and their reports.
#include "bindings/events/classes.h"
#include "common/internal_failure.h"
#include "events/events.h"

namespace orvantis::bindings {

// Built once: the function-local static reference binds to the spec that ClassBuilder allocates
// and never frees, so every call returns the same ClassSpec. CloseApproach gets no constructor, so
// done() installs refuse_new and the class cannot be instantiated by calling it from Python. All
// four attributes are read-only, each read under a shared borrow and converted by its type's ToPy.
py::ClassSpec& close_approach_class() {
    using C = CloseApproach;
    static py::ClassSpec& spec = py::ClassBuilder<C>("CloseApproach")
                                     .field<&C::primary_id>("primary_id")
                                     .field<&C::secondary_id>("secondary_id")
                                     .field<&C::epoch>("epoch")
                                     .field<&C::distance>("distance")
                                     .done();
    return spec;
}

// The list is a property, not a field. Its getter returns the vector by value, so Python gets a
// fresh list and changing that list leaves the report untouched. Only assigning close_approaches
// replaces it: the new list is converted before the report is borrowed exclusively, then moved in.
py::ClassSpec& close_approach_report_class() {
    using R = CloseApproachReport;
    // The constructor's text signature must name exactly three parameters to match the lambda's
    // arity, or ClassBuilder stops with internal_failure when the spec is first built.
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("CloseApproachReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold) {
                // Aggregate initialisation in member order: the leading {} leaves the list of
                // approaches empty, so CloseApproachReport(start, end, 5.0) gives close_approaches
                // == [] and distance_threshold == 5.0.
                return R{{}, start, end, distance_threshold};
            }>("CloseApproachReport(start, end, distance_threshold)")
            .field<&R::start>("start")
            .field<&R::end>("end")
            .field<&R::distance_threshold>("distance_threshold")
            .property<[](const R& r) { return r.close_approaches; },
                      [](R& r, std::vector<CloseApproach> v) { r.close_approaches = std::move(v); }>("close_approaches",
                                                                                                     "close_approaches")
            .done();
    return spec;
}

// Same pattern as CloseApproach: no Python constructor and six read-only attributes.
py::ClassSpec& proximity_event_class() {
    using P = ProximityEvent;
    static py::ClassSpec& spec = py::ClassBuilder<P>("ProximityEvent")
                                     .field<&P::primary_id>("primary_id")
                                     .field<&P::secondary_id>("secondary_id")
                                     .field<&P::start_epoch>("start_epoch")
                                     .field<&P::end_epoch>("end_epoch")
                                     .field<&P::minimum_distance>("minimum_distance")
                                     .field<&P::maximum_distance>("maximum_distance")
                                     .done();
    return spec;
}

py::ClassSpec& proximity_report_class() {
    using R = ProximityReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("ProximityReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold) {
                // The empty braces fill events, the first member, so a new report holds no events
                // until a list is assigned through the events property, which copies on read and
                // moves on write as in CloseApproachReport.
                return R{{}, start, end, distance_threshold};
            }>("ProximityReport(start, end, distance_threshold)")
            .field<&R::start>("start")
            .field<&R::end>("end")
            .field<&R::distance_threshold>("distance_threshold")
            .property<[](const R& r) { return r.events; },
                      [](R& r, std::vector<ProximityEvent> v) { r.events = std::move(v); }>("events", "events")
            .done();
    return spec;
}

// ManeuverEvent is read-only and cannot be created from Python.
py::ClassSpec& maneuver_event_class() {
    using M = ManeuverEvent;
    static py::ClassSpec& spec = py::ClassBuilder<M>("ManeuverEvent")
                                     .field<&M::satellite_id>("satellite_id")
                                     .field<&M::epoch>("epoch")
                                     .field<&M::delta_v>("delta_v")
                                     .done();
    return spec;
}

py::ClassSpec& maneuver_report_class() {
    using R = ManeuverReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("ManeuverReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold, double velocity_threshold) {
                // Four arguments follow the empty maneuvers list. distance_threshold precedes
                // velocity_threshold both here and in the text signature; since both are double,
                // swapping them would compile and change their meaning without any error.
                return R{{}, start, end, distance_threshold, velocity_threshold};
            }>("ManeuverReport(start, end, distance_threshold, velocity_threshold)")
            .field<&R::start>("start")
            .field<&R::end>("end")
            .field<&R::distance_threshold>("distance_threshold")
            .field<&R::velocity_threshold>("velocity_threshold")
            .property<[](const R& r) { return r.maneuvers; },
                      [](R& r, std::vector<ManeuverEvent> v) { r.maneuvers = std::move(v); }>("maneuvers", "maneuvers")
            .done();
    return spec;
}

}  // namespace orvantis::bindings

namespace orvantis::bindings {

// start and end are settable properties that hold HorizonState by value, while the two identifiers
// stay read-only.
py::ClassSpec& horizon_access_class() {
    using H = HorizonAccess;
    static py::ClassSpec& spec =
        py::ClassBuilder<H>("HorizonAccess")
            .property<[](const H& h) { return h.start; }, [](H& h, HorizonState v) { h.start = v; }>("start", "start")
            .property<[](const H& h) { return h.end; }, [](H& h, HorizonState v) { h.end = v; }>("end", "end")
            .field<&H::satellite_id>("satellite_id")
            .field<&H::observatory_id>("observatory_id")
            .done();
    return spec;
}

// No constructor and no setters: accesses is a plain field, so each read converts the stored
// collection afresh under a shared borrow.
py::ClassSpec& horizon_access_report_class() {
    using R = HorizonAccessReport;
    static py::ClassSpec& spec = py::ClassBuilder<R>("HorizonAccessReport")
                                     .field<&R::start>("start")
                                     .field<&R::end>("end")
                                     .field<&R::elevation_threshold>("elevation_threshold")
                                     .field<&R::duration_threshold>("duration_threshold")
                                     .field<&R::accesses>("accesses")
                                     .done();
    return spec;
}

// A read-only pair of direction and satellite id that Python cannot construct.
py::ClassSpec& field_of_view_candidate_class() {
    using C = FieldOfViewCandidate;
    static py::ClassSpec& spec = py::ClassBuilder<C>("FieldOfViewCandidate")
                                     .field<&C::direction>("direction")
                                     .field<&C::satellite_id>("satellite_id")
                                     .done();
    return spec;
}

py::ClassSpec& field_of_view_report_class() {
    using R = FieldOfViewReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("FieldOfViewReport")
            .constructor<[](Epoch epoch, CartesianVector sensor_position, TopocentricElements sensor_direction,
                            double fov_angle, ReferenceFrame reference_frame) {
                // Only TEME and J2000 pass; any other ReferenceFrame value stops construction
                // through internal_failure before the report is built.
                if (reference_frame != ReferenceFrame::TEME && reference_frame != ReferenceFrame::J2000)
                    internal_failure("FieldOfViewReport only supports J2000 and TEME reference frames.");
                // Member order differs from the Python parameter order: sensor_direction comes
                // first, then the empty candidates, then epoch, sensor_position, fov_angle and
                // reference_frame.
                return R{sensor_direction, {}, epoch, sensor_position, fov_angle, reference_frame};
            }>("FieldOfViewReport(epoch, sensor_position, sensor_direction, fov_angle, reference_frame)")
            .field<&R::epoch>("epoch")
            .field<&R::reference_frame>("reference_frame")
            .field<&R::sensor_position>("sensor_position")
            .field<&R::sensor_direction>("sensor_direction")
            .field<&R::fov_angle>("fov_angle")
            .field<&R::candidates>("candidates")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
