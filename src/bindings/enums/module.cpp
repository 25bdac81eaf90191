/*
 * Builds the spec of submodule enums from eight enumeration classes, each produced by enum_class
 * for its type, with an empty last list.
 */
#include "bindings/enums/enum_class.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec enums_submodule() {
    return {"enums",
            {&enum_class<TimeSystem>, &enum_class<ReferenceFrame>, &enum_class<Classification>,
             &enum_class<KeplerianType>, &enum_class<MeanEquinox>, &enum_class<GeodeticModel>,
             &enum_class<CovarianceType>, &enum_class<AssociationConfidence>},
            {}};
}

}  // namespace orvantis::bindings
