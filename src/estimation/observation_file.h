// Observations loaded from a sensor file and a B3 observation file through the libraries' process-wide tables.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "estimation/observation.h"

namespace orvantis {

// Loads a sensor file and a B3 file. Both paths are checked before any library call; the libraries' sensor and
// observation tables are emptied on every way out. Holds the load lock for the whole call. A refused path fails
// with "Error loading sensor file: " or "Error loading B3 file: ", the path and why; a file the library does not
// load with the library's text, which names the reason ("SensorLoadFile: cannot open '<path>': <reason>.") or
// the line at fault ("ObsLoadFile: line N: ...").
Result<std::vector<Observation>> load_observation_files(std::string_view sensor_file,
                                                        std::string_view observation_file);
// The same for a caller that holds the load lock already (`held` proves it). Such a caller declares a
// log::HeldRecords before taking the lock, so that the load's log records reach Python's handlers, which may
// load files too, once the lock is given back.
Result<std::vector<Observation>> load_observation_files(const std::unique_lock<std::mutex>& held,
                                                        std::string_view sensor_file,
                                                        std::string_view observation_file);
// The lock that serialises loads: the libraries' tables are process-wide.
std::mutex& observation_load_mutex();

}  // namespace orvantis
