/*
 * Exposes TimeSpan to Python through static factories in days, hours, minutes or seconds, and
 * methods that read a span back in each of those units. No fields, properties or operators are
 * registered here.
 */
#include "bindings/time/classes.h"
#include "time/time_span.h"

namespace orvantis::bindings {

py::ClassSpec& time_span_class() {
    // The static local builds the spec on the first call only; later calls return the same spec.
    static py::ClassSpec& spec = py::ClassBuilder<TimeSpan>("TimeSpan")
                                     .static_method<&TimeSpan::from_days>("from_days(days)")
                                     .static_method<&TimeSpan::from_hours>("from_hours(hours)")
                                     .static_method<&TimeSpan::from_minutes>("from_minutes(minutes)")
                                     .static_method<&TimeSpan::from_seconds>("from_seconds(seconds)")
                                     .method<[](const TimeSpan& s) { return s.in_days(); }>("in_days($self)")
                                     .method<[](const TimeSpan& s) { return s.in_hours(); }>("in_hours($self)")
                                     .method<[](const TimeSpan& s) { return s.in_minutes(); }>("in_minutes($self)")
                                     .method<[](const TimeSpan& s) { return s.in_seconds(); }>("in_seconds($self)")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
