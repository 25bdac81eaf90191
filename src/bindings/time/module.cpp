#include "bindings/pending.h"
#include "bindings/submodules.h"

namespace orvantis::bindings {

py::SubmoduleSpec time_submodule() {
    return {"time",
            {[]() -> py::ClassSpec& { return pending_class<"TimeSpan">(); },
             []() -> py::ClassSpec& { return pending_class<"Epoch">(); },
             []() -> py::ClassSpec& {
                 return pending_class<"TimeComponents">("TimeComponents(year, month, day, hour, minute, second)");
             }},
            {}};
}

}  // namespace orvantis::bindings
