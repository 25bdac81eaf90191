// Horizon crossings and accesses of a satellite seen from a ground site, both given as ephemerides.
#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "elements/ephemeris.h"
#include "events/events.h"
#include "events/searches.h"

namespace orvantis {

inline constexpr const char* kMinDurationNotPositive = "min_duration must be greater than zero";

// Refuses a min_duration that is not greater than zero (NaN included): the scan step derives from it.
inline Result<void> check_min_duration(TimeSpan min_duration) {
    if (!(min_duration.days > 0.0)) return refuse(kMinDurationNotPositive);
    return {};
}

// Refuses an epoch whose time system gives no Greenwich angle (TT cannot be read in UT1), with the conversion's
// text: azimuth and elevation are taken with that angle.
Result<void> check_horizon_time_system(const Epoch& epoch);

// The first instant after `from` at which the satellite's elevation seen from the site crosses min_el
// (degrees), scanning in steps of `step` days up to `end`, the last partial step included. None when there
// is none or a state is missing.
std::optional<HorizonState> find_horizon_crossing(const Ephemeris& satellite, const Ephemeris& sensor,
                                                  const Epoch& from, const Epoch& end, double min_el, double step);

// The periods over the satellite ephemeris's span in which the satellite stays above min_el for at least
// min_duration. A satellite above at the first epoch that never sets gives one access over the whole span; a
// pass still in progress at the last epoch is left out. None when a lock is poisoned or a state is missing;
// a min_duration that is not greater than zero (NaN included) is refused, since the scan step derives from it.
// With a window, only the part of the span inside it is scanned (a reused ephemeris may cover more). A search
// in the satellite's time system or over site states that check_horizon_time_system refuses is refused so.
Result<std::optional<std::vector<HorizonAccess>>> get_horizon_accesses(
    const Ephemeris& satellite, const Ephemeris& sensor, double min_el, TimeSpan min_duration,
    const std::optional<ScreeningWindow>& window = std::nullopt);

// The accesses of several searches in order, those that could not run left out; the first refusal, if any.
Result<std::vector<HorizonAccess>> joined_accesses(
    std::vector<Result<std::optional<std::vector<HorizonAccess>>>>& found);

}  // namespace orvantis
