// The results of association: ObservationAssociation and CollectionAssociationReport.
#include "bindings/estimation/classes.h"
#include "estimation/association.h"

namespace orvantis::bindings {

// Appended to association docstrings. The leading blank line makes it a separate paragraph after
// each docstring's own summary.
const char* const kCachedStatesNote =
    "\n\n"
    "A satellite's states come from its cached ephemeris where that covers the collection's epoch and\n"
    "interpolates the orbit of the satellite's present element set within 10 m, as a check against SGP4,\n"
    "made once for each cached ephemeris and element set, finds (steps of about 2 minutes in low Earth orbit\n"
    "and 20 in geostationary orbit; eccentric and deep-space orbits only at short steps or not at all), else\n"
    "from SGP4. A cache kept through a new element set (step_to_epoch) is judged afresh against it.";

// Exposes the four fields of one observation-to-satellite pairing. No constructor is registered
// here, unlike the cross-tag records.
py::ClassSpec& observation_association_class() {
    using A = ObservationAssociation;
    static py::ClassSpec& spec = py::ClassBuilder<A>("ObservationAssociation")
                                     .field<&A::observation_id>("observation_id")
                                     .field<&A::satellite_id>("satellite_id")
                                     .field<&A::residual>("residual")
                                     .field<&A::confidence>("confidence")
                                     .done();
    return spec;
}

// The report's orphan observations, its associations and its moving satellite ids are each bound
// as a field of the same name.
py::ClassSpec& collection_association_report_class() {
    using R = CollectionAssociationReport;
    static py::ClassSpec& spec = py::ClassBuilder<R>("CollectionAssociationReport")
                                     .field<&R::orphan_observations>("orphan_observations")
                                     .field<&R::associations>("associations")
                                     .field<&R::moving_satellite_ids>("moving_satellite_ids")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
