#include "bindings/enums/enum_class.h"
#include "bindings/events/classes.h"
#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec events_submodule() {
    return {"events",
            {
             []() -> py::ClassSpec& {
                 return pending_class<"CandidateAnalysis">(
                     "CandidateAnalysis(candidate_id, result, confidence, real_uct_votes, cross_tag_votes, inconclusive_votes, total_collections_analyzed, evidence)");
             },
             &close_approach_class,
             &close_approach_report_class,
             []() -> py::ClassSpec& {
                 return pending_class<"CrossTagEvidence">(
                     "CrossTagEvidence(epoch, sensor_id, orphan_count, approved_satellite_matched, uct_was_visible, conclusion, approved_associations, orphan_observations)");
             },
             []() -> py::ClassSpec& {
                 return pending_class<"CrossTagReport">(
                     "CrossTagReport(uct_id, result, approved_candidate_id, confidence, evidence, reason, total_collections_analyzed, real_uct_votes, cross_tag_votes, inconclusive_votes, all_candidates)");
             },
             &enum_class<CrossTagResult>,
             &horizon_access_class,
             &horizon_access_report_class,
             &field_of_view_candidate_class,
             &field_of_view_report_class,
             &maneuver_event_class,
             &maneuver_report_class,
             &proximity_event_class,
             &proximity_report_class},
            {}};
}

}  // namespace orvantis::bindings
