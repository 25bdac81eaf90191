/*
 * Declares the `catalogs` submodule with TLECatalog as its only class.
 */
#include "bindings/catalogs/classes.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec catalogs_submodule() { return {"catalogs", {&tle_catalog_class}, {}}; }

}  // namespace orvantis::bindings
