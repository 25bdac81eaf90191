// Ephemerides of many satellites over one span, built on the worker pool.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "bodies/satellite.h"
#include "common/result.h"

namespace orvantis {

// The satellites split into tasks for the pool, as indices in input order: satellites that share one library
// key (copies of one satellite) form one task, since building an ephemeris re-registers the key, and a task
// builds its satellites one after the other; every other satellite is a task of its own. Tasks are in the
// order of their first satellite.
std::vector<std::vector<std::size_t>> tasks_by_key(const std::vector<Satellite*>& satellites);

// Satellite::get_ephemeris(start, end, step, use) of every satellite, its cache filled, one result per
// satellite in input order: the same list as built one satellite after the other. The first refusal in input
// order (a step that cannot advance the day count, an infinite end, more states than a table can hold) is the
// result instead. The new tables of all the satellites take their room before the first is built, and so do
// `tables_after` more tables of the same walk that the caller builds once this returns: RoomRefused at once when
// memory cannot hold them all. A refusal or a failure leaves every cache as it was.
Result<std::vector<std::optional<Ephemeris>>> build_ephemerides(const std::vector<Satellite*>& satellites,
                                                                const Epoch& start, const Epoch& end, TimeSpan step,
                                                                EphemerisUse use, std::size_t tables_after = 0);

}  // namespace orvantis
