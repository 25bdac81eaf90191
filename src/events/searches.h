// Close-approach, proximity and maneuver searches between two ephemerides.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// The span of a satellite screening. A search scans [start, end], or the primary's span when no window is given,
// within the span both ephemerides cover, whatever their grids: states of the two tables count as simultaneous
// within the 1e-10-day tolerance.
struct ScreeningWindow {
    Epoch start;
    Epoch end;
};

// The instant of smallest distance when it is below the threshold. Primary and secondary may be one table.
// Only minima inside the scan count, at instants that both tables cover: a distance still falling at the
// end of the scan, or rising from its start, is no close approach. Every minimum of the interpolated distance
// counts, also where the distance falls and rises again within one step.
std::optional<CloseApproach> get_close_approach(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold,
                                                const std::optional<ScreeningWindow>& window = std::nullopt);
// The smallest and largest distances met when the two stay within the threshold over the span scanned, which
// the event's start and end give: those at its ends, at each step and at each minimum of the distance inside it
// (as get_close_approach finds them).
std::optional<ProximityEvent> get_proximity_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                  double distance_threshold,
                                                  const std::optional<ScreeningWindow>& window = std::nullopt);
// The velocity change (m/s) at the closest approach (as get_close_approach finds it) between a satellite's
// ephemeris and that of its future state, when it reaches velocity_threshold.
std::optional<ManeuverEvent> get_maneuver_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold, double velocity_threshold,
                                                const std::optional<ScreeningWindow>& window = std::nullopt);

// The maneuver at an approach between a satellite's current and future states at `epoch`, when the velocity
// difference of the state difference reaches velocity_threshold (m/s): its radial, in-track and cross-track
// components in m/s.
std::optional<ManeuverEvent> maneuver_at(const std::string& satellite_id, const Epoch& epoch,
                                         const CartesianState& current, const CartesianState& future,
                                         double velocity_threshold);

// A minimum of the distance between two tables inside a close-approach scan: its instant (in the time system of
// the primary's states), its distance, and the step [from, to] of the scan (day counts) that holds it. The steps
// start at the scan's start + k·kScreeningStep.
struct TableMinimum {
    Epoch epoch;
    double distance;
    double from;
    double to;
};

// The minima that get_close_approach weighs over the window, in time order, those that `keep` keeps: where a
// model refines the tables' approaches, the candidates. Minima at `ceiling` km or more may be left out unseen:
// the scan passes over stretches whose distance surely stays above it. Empty when a lock is poisoned.
std::vector<TableMinimum> close_approach_minima(const Ephemeris& primary, const Ephemeris& secondary,
                                                const ScreeningWindow& window, double ceiling,
                                                const std::function<bool(const TableMinimum&)>& keep);

// The instant of closest approach of the straight relative motion of two states of one instant (day counts equal
// to the last bit, one time system); none for other states.
std::optional<Epoch> estimate_closest_approach_epoch(const CartesianState& primary, const CartesianState& secondary);
// The distance after Newton's refinement from day count t; none when a lookup fails.
std::optional<double> refine_closest_approach(const EphemerisView& primary, const EphemerisView& secondary, double t,
                                              TimeSystem ts);

}  // namespace orvantis
