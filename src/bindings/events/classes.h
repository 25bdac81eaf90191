// Classes of submodule `events`.
#pragma once

#include "bindings/py/class.h"

namespace orvantis::bindings {

// Each of these returns the ClassSpec of one class in submodule events, for that submodule's class
// list.
py::ClassSpec& close_approach_class();
py::ClassSpec& close_approach_report_class();
py::ClassSpec& maneuver_event_class();
py::ClassSpec& maneuver_report_class();
py::ClassSpec& proximity_event_class();
py::ClassSpec& proximity_report_class();
py::ClassSpec& horizon_access_class();
py::ClassSpec& horizon_access_report_class();
py::ClassSpec& field_of_view_candidate_class();
py::ClassSpec& field_of_view_report_class();
// Defined in cross_tag.cpp, where each builds its class on the first call and returns the same
// spec afterwards.
py::ClassSpec& cross_tag_evidence_class();
py::ClassSpec& candidate_analysis_class();
py::ClassSpec& cross_tag_report_class();

}  // namespace orvantis::bindings
