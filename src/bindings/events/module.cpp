/*
 * Assembles the events submodule from the factories of its classes, among them the enum class for
 * CrossTagResult; the empty final list means it exposes no free functions.
 */
#include "bindings/enums/enum_class.h"
#include "bindings/events/classes.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec events_submodule() {
    return {"events",
            {&candidate_analysis_class, &close_approach_class, &close_approach_report_class, &cross_tag_evidence_class,
             &cross_tag_report_class, &enum_class<CrossTagResult>, &horizon_access_class, &horizon_access_report_class,
             &field_of_view_candidate_class, &field_of_view_report_class, &maneuver_event_class, &maneuver_report_class,
             &proximity_event_class, &proximity_report_class},
            {}};
}

}  // namespace orvantis::bindings
