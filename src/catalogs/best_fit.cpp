#include "catalogs/best_fit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "elements/ephemeris.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

// The spacing of the simulated observations.
constexpr double kSpacing = TimeSpan::from_minutes(10.0).days;
// No Earth orbit takes a year: the Hill sphere (about 1.5 million km) is gone round in about 212 days. A slower
// set would need over 52,000 simulated observations per revolution, and a mean motion near the smallest the lines
// can carry, billions.
constexpr double kSlowestMeanMotion = 1.0 / 365.25;  // revolutions per day
// The radius (km) that perigees below it and apogees above it are compared with, for drag and SRP.
constexpr double kDragSrpRadius = 7500.0;

// The start of the window of set k: one period before its epoch, or the next older set's epoch when that is
// later (by more than the tolerance).
double window_start(const std::vector<TLE>& sets, std::size_t k) {
    const double epoch = sets[k].keplerian_state.epoch.days_since_1950;
    // The period in minutes, as days.
    const double period_start = epoch + (-1440.0 / sets[k].mean_motion()) * TimeSpan::kDaysPerMinute;
    if (k + 1 == sets.size()) return period_start;
    const double next_older = sets[k + 1].keplerian_state.epoch.days_since_1950;
    return period_start > next_older || within(next_older, period_start) ? period_start : next_older;
}

}  // namespace

Result<std::vector<TLE>> newest_first(std::vector<TLE> sets) {
    for (const TLE& tle : sets) {
        if (std::isnan(tle.keplerian_state.epoch.days_since_1950))
            return fail("TLE epoch is not a number in TLE " + tle.satellite_id);
        const double n = tle.mean_motion();
        if (!std::isfinite(n) || !(n >= kSlowestMeanMotion))
            return fail("Invalid mean motion in TLE " + tle.satellite_id);
    }
    std::stable_sort(sets.begin(), sets.end(), [](const TLE& a, const TLE& b) {
        return a.keplerian_state.epoch.days_since_1950 > b.keplerian_state.epoch.days_since_1950;
    });
    return sets;
}

Result<std::vector<Observation>> simulate_observations(const std::vector<TLE>& newest_first) {
    std::vector<Observation> observations;
    for (std::size_t k = 0; k < newest_first.size(); ++k) {
        const TLE& tle = newest_first[k];
        const Epoch& epoch = tle.keplerian_state.epoch;
        const double start = window_start(newest_first, k);
        // Stepped back by repeated subtraction, whose rounding the tolerance absorbs.
        for (double t = epoch.days_since_1950; t >= start || within(t, start);) {
            if (auto observed = get_observation_at_epoch(tle, Epoch{t, epoch.time_system}))
                observations.push_back(std::move(observed).value());
            const double earlier = t - kSpacing;
            if (!(earlier < t))
                return fail("TLE epoch is too far from 1950 to step by 10 minutes in TLE " + tle.satellite_id);
            t = earlier;
        }
    }
    return observations;
}

FitForces fit_forces(const KeplerianElements& a_priori, ForceProperties force_properties,
                     std::optional<double> srp_coefficient, std::optional<double> drag_coefficient) {
    FitForces fit{force_properties};
    if (srp_coefficient)
        fit.force_properties.srp_coefficient = *srp_coefficient;
    else
        fit.estimate_srp = a_priori.apoapsis() > kDragSrpRadius;
    if (drag_coefficient)
        fit.force_properties.drag_coefficient = *drag_coefficient;
    else
        fit.estimate_drag = a_priori.periapsis() < kDragSrpRadius;
    return fit;
}

}  // namespace orvantis
