// The results of association: ObservationAssociation and CollectionAssociationReport.
#include "bindings/estimation/classes.h"
#include "estimation/association.h"

namespace orvantis::bindings {

const char* const kCachedStatesNote =
    "\n\n"
    "A satellite's states come from its cached ephemeris where that covers the collection's epoch at a step\n"
    "fine enough for its orbit that the interpolation stays within 10 m (about 2 minutes in low Earth orbit,\n"
    "20 in geostationary orbit), else from SGP4.";

py::ClassSpec& observation_association_class() {
    using A = ObservationAssociation;
    static py::ClassSpec& spec = py::ClassBuilder<A>("ObservationAssociation")
                                     .getter<[](const A& a) { return a.observation_id; }>("observation_id")
                                     .getter<[](const A& a) { return a.satellite_id; }>("satellite_id")
                                     .getter<[](const A& a) { return a.residual; }>("residual")
                                     .getter<[](const A& a) { return a.confidence; }>("confidence")
                                     .done();
    return spec;
}

py::ClassSpec& collection_association_report_class() {
    using R = CollectionAssociationReport;
    static py::ClassSpec& spec = py::ClassBuilder<R>("CollectionAssociationReport")
                                     .getter<[](const R& r) { return r.orphan_observations; }>("orphan_observations")
                                     .getter<[](const R& r) { return r.associations; }>("associations")
                                     .getter<[](const R& r) { return r.moving_satellite_ids; }>("moving_satellite_ids")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
