// The broad phase of fleet screening: the pairs of a screening list that the pair searches may report.
#pragma once

#include <compare>
#include <cstddef>
#include <vector>

#include "elements/ephemeris.h"
#include "events/interpolation_error.h"
#include "events/searches.h"

namespace orvantis {

// Two indices of a screening list, i < j in every list of pairs here.
struct IndexPair {
    std::size_t i;
    std::size_t j;

    auto operator<=>(const IndexPair&) const = default;
};

// The pairs (i, j), i < j, in (i, j) order, for which get_close_approach(list[i], list[j], distance_threshold,
// window) may report an approach: every pair whose two lookups may answer positions closer than the threshold
// at one instant from the window's start to one screening step after its end (where the last step of a scan
// may refine to), the nearest-end answers before and after a table's span included. A pair with a table
// whose read lock is poisoned is left out, as its search reports nothing; a table that cannot be bounded
// (epochs not finite and increasing, values not finite) pairs with every other. None when the threshold is
// not positive or the window has a NaN end; every pair when the threshold is infinite. Runs on the pool; each
// read of a table takes its read lock and gives it back (a thread holds two at most), so the tables are read
// as they stand, as each search reads them. With `errors` (of the same list), each table's lookups are taken to
// reach errors->reach() further, step by step: the pairs whose model may come within the threshold; a table of
// infinite reach pairs with every other.
std::vector<IndexPair> close_approach_candidates(const std::vector<Ephemeris>& list, const ScreeningWindow& window,
                                                 double distance_threshold, const ScreeningErrors* errors = nullptr);

// The pairs (i, j), i < j, in (i, j) order, for which get_proximity_event(list[i], list[j], distance_threshold,
// window) may report an event: the search gives up on a pair whose distance is above the threshold at its
// first instant (the latest of the window's start and the two tables' first epochs), so these are the pairs
// whose distance there, computed as the search computes it, is not above the threshold (or is NaN). A pair
// with a poisoned table is left out; none when the threshold is negative, every pair when it is NaN or
// infinite. The cost grows with the number of distinct first instants (one when every table covers the
// window's start).
std::vector<IndexPair> proximity_candidates(const std::vector<Ephemeris>& list, const ScreeningWindow& window,
                                            double distance_threshold);

}  // namespace orvantis
