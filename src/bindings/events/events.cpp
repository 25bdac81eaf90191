// Event records and their reports.
#include "bindings/events/classes.h"
#include "common/internal_failure.h"
#include "events/events.h"

namespace orvantis::bindings {

py::ClassSpec& close_approach_class() {
    using C = CloseApproach;
    static py::ClassSpec& spec = py::ClassBuilder<C>("CloseApproach")
                                     .getter<[](const C& c) { return c.primary_id; }>("primary_id")
                                     .getter<[](const C& c) { return c.secondary_id; }>("secondary_id")
                                     .getter<[](const C& c) { return c.epoch; }>("epoch")
                                     .getter<[](const C& c) { return c.distance; }>("distance")
                                     .done();
    return spec;
}

py::ClassSpec& close_approach_report_class() {
    using R = CloseApproachReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("CloseApproachReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold) {
                return R{{}, start, end, distance_threshold};
            }>("CloseApproachReport(start, end, distance_threshold)")
            .getter<[](const R& r) { return r.start; }>("start")
            .getter<[](const R& r) { return r.end; }>("end")
            .getter<[](const R& r) { return r.distance_threshold; }>("distance_threshold")
            .property<[](const R& r) { return r.close_approaches; },
                      [](R& r, std::vector<CloseApproach> v) { r.close_approaches = std::move(v); }>("close_approaches",
                                                                                                     "close_approaches")
            .done();
    return spec;
}

py::ClassSpec& proximity_event_class() {
    using P = ProximityEvent;
    static py::ClassSpec& spec = py::ClassBuilder<P>("ProximityEvent")
                                     .getter<[](const P& p) { return p.primary_id; }>("primary_id")
                                     .getter<[](const P& p) { return p.secondary_id; }>("secondary_id")
                                     .getter<[](const P& p) { return p.start_epoch; }>("start_epoch")
                                     .getter<[](const P& p) { return p.end_epoch; }>("end_epoch")
                                     .getter<[](const P& p) { return p.minimum_distance; }>("minimum_distance")
                                     .getter<[](const P& p) { return p.maximum_distance; }>("maximum_distance")
                                     .done();
    return spec;
}

py::ClassSpec& proximity_report_class() {
    using R = ProximityReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("ProximityReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold) {
                return R{{}, start, end, distance_threshold};
            }>("ProximityReport(start, end, distance_threshold)")
            .getter<[](const R& r) { return r.start; }>("start")
            .getter<[](const R& r) { return r.end; }>("end")
            .getter<[](const R& r) { return r.distance_threshold; }>("distance_threshold")
            .property<[](const R& r) { return r.events; },
                      [](R& r, std::vector<ProximityEvent> v) { r.events = std::move(v); }>("events", "events")
            .done();
    return spec;
}

py::ClassSpec& maneuver_event_class() {
    using M = ManeuverEvent;
    static py::ClassSpec& spec = py::ClassBuilder<M>("ManeuverEvent")
                                     .getter<[](const M& m) { return m.satellite_id; }>("satellite_id")
                                     .getter<[](const M& m) { return m.epoch; }>("epoch")
                                     .getter<[](const M& m) { return m.delta_v; }>("delta_v")
                                     .done();
    return spec;
}

py::ClassSpec& maneuver_report_class() {
    using R = ManeuverReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("ManeuverReport")
            .constructor<[](Epoch start, Epoch end, double distance_threshold, double velocity_threshold) {
                return R{{}, start, end, distance_threshold, velocity_threshold};
            }>("ManeuverReport(start, end, distance_threshold, velocity_threshold)")
            .getter<[](const R& r) { return r.start; }>("start")
            .getter<[](const R& r) { return r.end; }>("end")
            .getter<[](const R& r) { return r.distance_threshold; }>("distance_threshold")
            .getter<[](const R& r) { return r.velocity_threshold; }>("velocity_threshold")
            .property<[](const R& r) { return r.maneuvers; },
                      [](R& r, std::vector<ManeuverEvent> v) { r.maneuvers = std::move(v); }>("maneuvers", "maneuvers")
            .done();
    return spec;
}

}  // namespace orvantis::bindings

namespace orvantis::bindings {

py::ClassSpec& horizon_access_class() {
    using H = HorizonAccess;
    static py::ClassSpec& spec =
        py::ClassBuilder<H>("HorizonAccess")
            .property<[](const H& h) { return h.start; }, [](H& h, HorizonState v) { h.start = v; }>("start", "start")
            .property<[](const H& h) { return h.end; }, [](H& h, HorizonState v) { h.end = v; }>("end", "end")
            .getter<[](const H& h) { return h.satellite_id; }>("satellite_id")
            .getter<[](const H& h) { return h.observatory_id; }>("observatory_id")
            .done();
    return spec;
}

py::ClassSpec& horizon_access_report_class() {
    using R = HorizonAccessReport;
    static py::ClassSpec& spec = py::ClassBuilder<R>("HorizonAccessReport")
                                     .getter<[](const R& r) { return r.start; }>("start")
                                     .getter<[](const R& r) { return r.end; }>("end")
                                     .getter<[](const R& r) { return r.elevation_threshold; }>("elevation_threshold")
                                     .getter<[](const R& r) { return r.duration_threshold; }>("duration_threshold")
                                     .getter<[](const R& r) { return r.accesses; }>("accesses")
                                     .done();
    return spec;
}

py::ClassSpec& field_of_view_candidate_class() {
    using C = FieldOfViewCandidate;
    static py::ClassSpec& spec = py::ClassBuilder<C>("FieldOfViewCandidate")
                                     .getter<[](const C& c) { return c.direction; }>("direction")
                                     .getter<[](const C& c) { return c.satellite_id; }>("satellite_id")
                                     .done();
    return spec;
}

py::ClassSpec& field_of_view_report_class() {
    using R = FieldOfViewReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("FieldOfViewReport")
            .constructor<[](Epoch epoch, CartesianVector sensor_position, TopocentricElements sensor_direction,
                            double fov_angle, ReferenceFrame reference_frame) {
                if (reference_frame != ReferenceFrame::TEME && reference_frame != ReferenceFrame::J2000)
                    internal_failure("FieldOfViewReport only supports J2000 and TEME reference frames.");
                return R{sensor_direction, {}, epoch, sensor_position, fov_angle, reference_frame};
            }>("FieldOfViewReport(epoch, sensor_position, sensor_direction, fov_angle, reference_frame)")
            .getter<[](const R& r) { return r.epoch; }>("epoch")
            .getter<[](const R& r) { return r.reference_frame; }>("reference_frame")
            .getter<[](const R& r) { return r.sensor_position; }>("sensor_position")
            .getter<[](const R& r) { return r.sensor_direction; }>("sensor_direction")
            .getter<[](const R& r) { return r.fov_angle; }>("fov_angle")
            .getter<[](const R& r) { return r.candidates; }>("candidates")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
