// Event reports over a constellation: close approaches, proximity, horizon accesses and maneuvers.
//
// Each report builds one ephemeris per satellite over [start, end] (reusing a covering cache whose uniform step
// is no coarser than the one it would build, else building one and caching it), then runs the searches of
// events/searches.h on the worker pool, each over the requested window clipped to both ephemerides. A satellite
// that SGP4 loses inside the window (a decaying one) is screened over the part its table covers, up to its last
// state at the last instant that SGP4 propagates (Satellite::get_ephemeris), and so is in proximity with another
// only over the part both tables cover; the horizon report leaves it out. Event records carry the satellites' own ids, not their keys. An end at or before the start is refused
// with kEndNotAfterStart before anything is built.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/model_approach.h"
#include "bodies/observatory.h"
#include "common/result.h"
#include "events/broad_phase.h"
#include "events/events.h"
#include "events/searches.h"

namespace orvantis {

// One satellite's screening ephemeris. The satellite stays owned by its constellation, or by the call.
struct ScreeningEntry {
    const Satellite* satellite;
    Ephemeris ephemeris;
};

// The screening list of the satellites over [start, end] with `step`: the ephemerides of those that yield one
// for `use` (Satellite::get_ephemeris), in the given order, which is the index order of the pair reports. Built
// on the pool (copies of one satellite by one task), it is the list that building one satellite after the other
// gives. A step that cannot advance the day count is refused. The room of the new tables, and of `tables_after`
// more that the caller builds next, is taken before the first is built (build_ephemerides).
Result<std::vector<ScreeningEntry>> screening_list(const std::vector<Satellite*>& satellites, const Epoch& start,
                                                   const Epoch& end, TimeSpan step,
                                                   EphemerisUse use = EphemerisUse::Screening,
                                                   std::size_t tables_after = 0);

// The refusals of every report that takes a distance threshold, before anything is built: a span that check_span
// refuses, then a threshold that check_distance_threshold refuses.
Result<void> check_screening(const Epoch& start, const Epoch& end, double distance_threshold);

// The pairs (i, j), i < j, of a screening list of n entries that a pair report searches, row by row.
class PairSelection {
public:
    // Every pair: the exhaustive search.
    static PairSelection every_pair(std::size_t n);
    // The given pairs, searched in (i, j) order whatever their order here, each once; a pair that is not
    // i < j < n is an internal failure.
    static PairSelection of(std::size_t n, std::vector<IndexPair> pairs);

    std::size_t rows() const noexcept { return n_; }
    // The number of pairs (i, j) of row i, and the j of its k-th pair, in increasing j.
    std::size_t partner_count(std::size_t i) const;
    std::size_t partner(std::size_t i, std::size_t k) const;

private:
    std::size_t n_ = 0;
    bool every_ = true;
    std::vector<std::size_t> offsets_;  // row i's partners are partners_[offsets_[i], offsets_[i + 1])
    std::vector<std::size_t> partners_;
};

// The close approaches below the threshold of the selected pairs of satellites with Keplerian states whose
// tables' widened radial bands meet (ModelScreening: found on the tables, refined on SGP4), the entry at i the
// primary, in (i, j) order; `screening` is that of the list.
std::vector<CloseApproach> search_close_approaches(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                   const ModelScreening& screening);
// The same with the list's screening made first, on the pool.
std::vector<CloseApproach> search_close_approaches(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                   const ScreeningWindow& window, double distance_threshold);
// The proximity events of the selected pairs, the entry at i the primary, in (i, j) order.
std::vector<ProximityEvent> search_proximity_events(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                    const ScreeningWindow& window, double distance_threshold);

// Close approaches of `sat` with every stored satellite of another id whose table's radial band comes within
// the threshold of its own (neither without a Keplerian state), in the order of a temporary map of their copies.
// Only `sat`'s cache is filled: ephemerides built for the stored satellites go into the copies. Empty when
// `sat` yields no ephemeris.
Result<CloseApproachReport> get_ca_report_vs_one(const Constellation& constellation, Satellite& sat, const Epoch& start,
                                                 const Epoch& end, double distance_threshold);
// Close approaches of every pair of the screening list (i < j, copies of one satellite included) that passes
// the orbit-size screen of search_close_approaches, in (i, j) order, i.e. in map order. Fills every
// satellite's cache. Only the pairs of close_approach_candidates are searched, which gives the records of the
// exhaustive search.
Result<CloseApproachReport> get_ca_report_vs_many(Constellation& constellation, const Epoch& start, const Epoch& end,
                                                  double distance_threshold);
// Proximity of `sat` with every stored satellite that yields an ephemeris, `sat` itself included when stored,
// in map order. Fills `sat`'s cache and the stored satellites'. Empty when `sat` yields no ephemeris.
Result<ProximityReport> get_proximity_report_vs_one(Constellation& constellation, Satellite& sat, const Epoch& start,
                                                    const Epoch& end, double distance_threshold);
// Proximity of every pair of the screening list, in (i, j) order; no Keplerian state is needed. Only the pairs
// of proximity_candidates are searched, which gives the records of the exhaustive search.
Result<ProximityReport> get_proximity_report_vs_many(Constellation& constellation, const Epoch& start, const Epoch& end,
                                                     double distance_threshold);
// Accesses of every satellite above min_el (degrees) seen from the site, grouped by satellite in map order, each
// group in time order. Site and satellites share one ephemeris step: half of min_duration, at most the ten-minute
// screening step, so that interpolation stays within metres. A min_duration that is not greater than zero (NaN
// included) and a start in TT are refused before anything is built; a reused ephemeris in TT
// (check_horizon_time_system) fails the report. The satellites' new tables and the site's take their room before
// the first is built: RoomRefused at once, no cache changed, when memory cannot hold them all.
Result<HorizonAccessReport> get_horizon_access_report(Constellation& constellation, const Observatory& site,
                                                      const Epoch& start, const Epoch& end, double min_el,
                                                      TimeSpan min_duration);
// Maneuvers between each satellite and the satellite stored under the same key in `future` (its later element
// set), in the order of a temporary map of this constellation's ephemerides. Fills the caches of both.
Result<ManeuverReport> get_maneuver_events(Constellation& constellation, Constellation& future, const Epoch& start,
                                           const Epoch& end, double distance_threshold, double velocity_threshold);

}  // namespace orvantis
