#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec catalogs_submodule() {
    return {"catalogs",
            {
             []() -> py::ClassSpec& { return pending_class<"TLECatalog">("TLECatalog()"); }},
            {}};
}

}  // namespace orvantis::bindings
