// Forwards the core's log records to Python's logging.
#pragma once

namespace orvantis::py {

// Installs the bridge once per process; an internal failure when it is installed already or
// Python's logging cannot be imported.
void install_log_bridge();

}  // namespace orvantis::py
