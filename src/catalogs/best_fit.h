// The steps of a catalog's best-fit element set: its sets in fitting order, the observations simulated from
// them and the coefficients estimated beside the elements.
#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "elements/force_properties.h"
#include "elements/keplerian_state.h"
#include "elements/tle.h"
#include "estimation/observation.h"

namespace orvantis {

// The sets newest first: a stable sort by epoch day count, compared as stored whatever the time systems, so
// equal day counts keep their order. Refused before anything is sorted, naming the first such set: an epoch that
// is not a number ("TLE epoch is not a number in TLE {id}") and a mean motion that is not finite or below one
// revolution a year ("Invalid mean motion in TLE {id}"), which would leave the fit without an order or a window,
// or with a window of billions of observations.
Result<std::vector<TLE>> newest_first(std::vector<TLE> sets);

// Angles of each set of `newest_first`, in that order, from the ground beneath it (get_observation_at_epoch):
// from its epoch back every ten minutes while the day count is not below the window's start, or within 1e-10
// day of it. The window starts one period (of TLE::mean_motion) before the epoch, or at the next older set's
// epoch when that is later by 1e-10 day or more, so a step that falls on that epoch is observed from both sets.
// Observations that cannot be simulated are left out without a word. Each carries its set's time system.
//
// Refused: an epoch so far from 1950 that a ten-minute step leaves its day count as it was ("TLE epoch is too
// far from 1950 to step by 10 minutes in TLE {id}"), on which the walk would never end.
Result<std::vector<Observation>> simulate_observations(const std::vector<TLE>& newest_first);

// What the fit estimates beside the elements, and the force properties the a priori starts from.
struct FitForces {
    ForceProperties force_properties;
    bool estimate_drag = false;
    bool estimate_srp = false;
};

// A given coefficient replaces the a priori's and is not estimated. Otherwise drag is estimated when the
// perigee radius (1 − e)·a lies below 7500 km, SRP when the apogee radius (e + 1)·a lies above it.
FitForces fit_forces(const KeplerianElements& a_priori, ForceProperties force_properties,
                     std::optional<double> srp_coefficient, std::optional<double> drag_coefficient);

}  // namespace orvantis
