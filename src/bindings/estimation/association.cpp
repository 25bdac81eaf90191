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
                                     .field<&A::observation_id>("observation_id")
                                     .field<&A::satellite_id>("satellite_id")
                                     .field<&A::residual>("residual")
                                     .field<&A::confidence>("confidence")
                                     .done();
    return spec;
}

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
