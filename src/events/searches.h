// Close-approach, proximity and maneuver searches between two ephemerides.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "common/result.h"
#include "elements/ephemeris.h"
#include "events/events.h"
#include "time/time_span.h"

namespace orvantis {

// Ten minutes: the step of every scan and of the screening ephemerides.
inline constexpr double kScreeningStep = 10.0 * TimeSpan::kDaysPerMinute;
static_assert(std::bit_cast<std::uint64_t>(kScreeningStep) == 0x3F7C71C71C71C71D);

inline constexpr const char* kDistanceThresholdNotValid = "Distance threshold must be a number of zero or more";

// Refuses a distance threshold below zero or not a number (km): with NaN a close approach would never be found and
// every pair would stay in proximity for the whole span.
inline Result<void> check_distance_threshold(double distance_threshold) {
    if (!(distance_threshold >= 0.0)) return refuse(kDistanceThresholdNotValid);
    return {};
}

// The span of a satellite screening. The scan covers only [start, end] clipped to both ephemerides, and
// states of the two tables count as simultaneous within the 1e-10-day tolerance, so ephemerides built on
// different grids (a reused cache) can be compared. Without it a search scans the primary's whole span and
// needs bitwise equal day counts.
struct ScreeningWindow {
    Epoch start;
    Epoch end;
};

// The instant of smallest distance when it is below the threshold. Primary and secondary may be one table.
// Only minima inside the scan count, at instants that both tables cover: a distance still falling at the
// end of the scan, or rising from its start, is no close approach.
std::optional<CloseApproach> get_close_approach(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold,
                                                const std::optional<ScreeningWindow>& window = std::nullopt);
// The smallest and largest distances met when the two stay within the threshold over the span: those at its
// ends, at each step and at each closest approach inside it.
std::optional<ProximityEvent> get_proximity_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                  double distance_threshold,
                                                  const std::optional<ScreeningWindow>& window = std::nullopt);
// The velocity change (m/s) at the closest approach (as get_close_approach finds it) between a satellite's
// ephemeris and that of its future state, when it reaches velocity_threshold.
std::optional<ManeuverEvent> get_maneuver_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold, double velocity_threshold,
                                                const std::optional<ScreeningWindow>& window = std::nullopt);

// The instant of closest approach of the straight relative motion of two simultaneous states.
std::optional<Epoch> estimate_closest_approach_epoch(const CartesianState& primary, const CartesianState& secondary);
// The distance after Newton's refinement from day count t; none when a lookup fails.
std::optional<double> refine_closest_approach(const EphemerisView& primary, const EphemerisView& secondary, double t,
                                              TimeSystem ts);

}  // namespace orvantis
