#include "bodies/constellation_reports.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "bodies/fleet_ephemerides.h"
#include "bodies/model_approach.h"
#include "common/internal_failure.h"
#include "common/pool.h"
#include "common/present_values.h"
#include "events/horizon_access.h"

namespace orvantis {
namespace {

// The runs of pairs that one task of a pair search takes: as many as make this many runs a thread, up to the
// longest, whose pairs' results one task keeps.
constexpr std::size_t kRunsPerThread = 16;
constexpr std::size_t kLongestRun = 64;

template <class T>
std::vector<T> concatenate(std::vector<std::vector<T>>& parts) {
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    std::vector<T> all;
    all.reserve(total);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(all));
    return all;
}

// The events of search(i, j) over the selected pairs, in (i, j) order: one loop on the pool over runs of
// consecutive pairs, short enough that a few pairs still spread over every thread. A loop nested in each row's
// task would leave oneTBB's record of its wait on a worker's stack, which other threads read; the synchronisation
// that orders that read before the worker's next use of its stack lies inside the library, unseen by
// ThreadSanitizer once the reader's history is gone.
template <class Event, class Search>
std::vector<Event> search_pairs(const PairSelection& pairs, Search&& search) {
    std::vector<std::size_t> first(pairs.rows() + 1, 0);  // the place of row i's first pair among all pairs
    for (std::size_t i = 0; i < pairs.rows(); ++i) first[i + 1] = first[i] + pairs.partner_count(i);
    const std::size_t total = first.back();
    const std::size_t run = std::clamp<std::size_t>(total / (kRunsPerThread * pool::thread_count()), 1, kLongestRun);
    std::vector<std::vector<Event>> runs((total + run - 1) / run);
    pool::parallel_for(runs.size(), [&](std::size_t r) {
        const std::size_t from = r * run, to = std::min(total, from + run);
        auto i = static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), from) - first.begin()) - 1;
        for (std::size_t g = from; g < to; ++g) {
            while (first[i + 1] <= g) ++i;
            if (auto event = search(i, pairs.partner(i, g - first[i]))) runs[r].push_back(std::move(*event));
        }
    });
    return concatenate(runs);
}

// The ephemerides of a screening list, in its order (handles sharing the tables).
std::vector<Ephemeris> ephemerides_of(const std::vector<ScreeningEntry>& list) {
    std::vector<Ephemeris> ephemerides;
    ephemerides.reserve(list.size());
    for (const ScreeningEntry& entry : list) ephemerides.push_back(entry.ephemeris);
    return ephemerides;
}

// The events search(i) for every entry i of the screening list of `others`, in list order, where search is
// searches(primary, list) of the screening ephemeris of `sat`, built first; none when `sat` yields no ephemeris.
template <class Event, class Searches>
Result<std::vector<Event>> against_one(Satellite& sat, const std::vector<Satellite*>& others, const Epoch& start,
                                       const Epoch& end, Searches&& searches) {
    auto primary = sat.get_ephemeris(start, end, TimeSpan{kScreeningStep}, EphemerisUse::Screening);
    if (!primary) return std::move(primary).failure();
    if (!primary.value()) return std::vector<Event>();
    auto list = screening_list(others, start, end, TimeSpan{kScreeningStep});
    if (!list) return std::move(list).failure();
    const auto search = searches(*primary.value(), list.value());
    auto found = pool::map(list->size(), [&](std::size_t i) -> std::optional<Event> { return search(i); });
    return present_values(std::move(found));
}

// The events of a pair report over every stored satellite: after the refusals of check_screening, the screening
// list, then search(list, window, threshold).
template <class Event, class Search>
Result<std::vector<Event>> pair_events(Constellation& constellation, const Epoch& start, const Epoch& end,
                                       double distance_threshold, Search&& search) {
    if (auto refused = check_screening(start, end, distance_threshold); !refused) return refused.failure();
    auto list = screening_list(constellation.members(), start, end, TimeSpan{kScreeningStep});
    if (!list) return std::move(list).failure();
    return search(list.value(), ScreeningWindow{start, end}, distance_threshold);
}

// The close approach below the threshold of entries i and j of a screening whose widened radial bands meet.
std::optional<CloseApproach> screened_approach(const ModelScreening& screening, std::size_t i, std::size_t j) {
    if (!screening.bands_meet(i, j)) return std::nullopt;
    auto found = screening.approach(i, j);
    if (!found) return std::nullopt;
    return std::move(found->approach);
}

// The model screening of the entries of a screening list, on the pool.
ModelScreening screening_of(const std::vector<ScreeningEntry>& list, const ScreeningWindow& window, double d) {
    std::vector<const Satellite*> satellites;
    satellites.reserve(list.size());
    for (const ScreeningEntry& entry : list) satellites.push_back(entry.satellite);
    return ModelScreening(std::move(satellites), ephemerides_of(list), window, d, Work::OnPool);
}

}  // namespace

Result<void> check_screening(const Epoch& start, const Epoch& end, double distance_threshold) {
    if (auto refused = check_span(start, end); !refused) return refused;
    return check_distance_threshold(distance_threshold);
}

Result<std::vector<ScreeningEntry>> screening_list(const std::vector<Satellite*>& satellites, const Epoch& start,
                                                   const Epoch& end, TimeSpan step, EphemerisUse use,
                                                   std::size_t tables_after) {
    auto built = build_ephemerides(satellites, start, end, step, use, tables_after);
    if (!built) return std::move(built).failure();
    std::vector<ScreeningEntry> list;
    list.reserve(satellites.size());
    for (std::size_t i = 0; i < satellites.size(); ++i)
        if (auto& ephemeris = built.value()[i]) list.push_back(ScreeningEntry{satellites[i], std::move(*ephemeris)});
    return list;
}

PairSelection PairSelection::every_pair(std::size_t n) {
    PairSelection selection;
    selection.n_ = n;
    return selection;
}

PairSelection PairSelection::of(std::size_t n, std::vector<IndexPair> pairs) {
    for (const IndexPair& p : pairs)
        if (!(p.i < p.j && p.j < n))
            internal_failure("Pair (" + std::to_string(p.i) + ", " + std::to_string(p.j) +
                             ") is not one of a list of " + std::to_string(n));
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    PairSelection selection;
    selection.n_ = n;
    selection.every_ = false;
    selection.offsets_.assign(n + 1, 0);
    for (const IndexPair& p : pairs) ++selection.offsets_[p.i + 1];
    for (std::size_t i = 0; i < n; ++i) selection.offsets_[i + 1] += selection.offsets_[i];
    selection.partners_.reserve(pairs.size());
    for (const IndexPair& p : pairs) selection.partners_.push_back(p.j);
    return selection;
}

std::size_t PairSelection::partner_count(std::size_t i) const {
    return every_ ? n_ - i - 1 : offsets_[i + 1] - offsets_[i];
}

std::size_t PairSelection::partner(std::size_t i, std::size_t k) const {
    return every_ ? i + 1 + k : partners_[offsets_[i] + k];
}

std::vector<CloseApproach> search_close_approaches(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                   const ModelScreening& screening) {
    return search_pairs<CloseApproach>(pairs, [&](std::size_t i, std::size_t j) -> std::optional<CloseApproach> {
        if (!list[i].satellite->keplerian_state || !list[j].satellite->keplerian_state) return std::nullopt;
        return screened_approach(screening, i, j);
    });
}

std::vector<CloseApproach> search_close_approaches(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                   const ScreeningWindow& window, double distance_threshold) {
    return search_close_approaches(list, pairs, screening_of(list, window, distance_threshold));
}

std::vector<ProximityEvent> search_proximity_events(const std::vector<ScreeningEntry>& list, const PairSelection& pairs,
                                                    const ScreeningWindow& window, double distance_threshold) {
    return search_pairs<ProximityEvent>(pairs, [&](std::size_t i, std::size_t j) {
        return get_proximity_event(list[i].ephemeris, list[j].ephemeris, distance_threshold, window);
    });
}

Result<CloseApproachReport> get_ca_report_vs_one(const Constellation& constellation, Satellite& sat, const Epoch& start,
                                                 const Epoch& end, double distance_threshold) {
    if (auto refused = check_screening(start, end, distance_threshold); !refused) return refused.failure();
    // Copies, so that ephemerides built now leave the stored satellites as they were.
    Constellation candidates;
    for (const auto& [key, stored] : constellation.satellites)
        if (stored.id != sat.id && sat.keplerian_state && stored.keplerian_state)
            candidates.satellites.emplace(key, stored);
    const ScreeningWindow window{start, end};
    // The primary is entry 0 of the screening, list[k] entry k + 1.
    auto searches = [&](const Ephemeris& primary, const std::vector<ScreeningEntry>& list) {
        std::vector<ScreeningEntry> all{ScreeningEntry{&sat, primary}};
        all.insert(all.end(), list.begin(), list.end());
        const std::shared_ptr<const ModelScreening> screening(
            new ModelScreening(screening_of(all, window, distance_threshold)));
        return [screening](std::size_t k) { return screened_approach(*screening, 0, k + 1); };
    };
    auto found = against_one<CloseApproach>(sat, candidates.members(), start, end, searches);
    if (!found) return std::move(found).failure();
    return CloseApproachReport{std::move(found).value(), start, end, distance_threshold};
}

Result<CloseApproachReport> get_ca_report_vs_many(Constellation& constellation, const Epoch& start, const Epoch& end,
                                                  double distance_threshold) {
    auto events = pair_events<CloseApproach>(
        constellation, start, end, distance_threshold,
        [](const std::vector<ScreeningEntry>& all, const ScreeningWindow& window, double d) {
            // Satellites without a Keplerian state have no close approach.
            std::vector<ScreeningEntry> list;
            for (const ScreeningEntry& entry : all)
                if (entry.satellite->keplerian_state) list.push_back(entry);
            const ModelScreening screening = screening_of(list, window, d);
            // Only the pairs whose tracks may come within the threshold and the tables' errors: the records of every
            // pair, at a fraction of the cost.
            const PairSelection pairs = PairSelection::of(
                list.size(), close_approach_candidates(ephemerides_of(list), window, d, &screening.errors()));
            return search_close_approaches(list, pairs, screening);
        });
    if (!events) return std::move(events).failure();
    return CloseApproachReport{std::move(events).value(), start, end, distance_threshold};
}

Result<ProximityReport> get_proximity_report_vs_one(Constellation& constellation, Satellite& sat, const Epoch& start,
                                                    const Epoch& end, double distance_threshold) {
    if (auto refused = check_screening(start, end, distance_threshold); !refused) return refused.failure();
    const ScreeningWindow window{start, end};
    auto searches = [&](const Ephemeris& primary, const std::vector<ScreeningEntry>& list) {
        return [&, table = &primary, list = &list](std::size_t k) {
            return get_proximity_event(*table, (*list)[k].ephemeris, distance_threshold, window);
        };
    };
    auto found = against_one<ProximityEvent>(sat, constellation.members(), start, end, searches);
    if (!found) return std::move(found).failure();
    return ProximityReport{std::move(found).value(), start, end, distance_threshold};
}

Result<ProximityReport> get_proximity_report_vs_many(Constellation& constellation, const Epoch& start, const Epoch& end,
                                                     double distance_threshold) {
    auto events = pair_events<ProximityEvent>(
        constellation, start, end, distance_threshold,
        [](const std::vector<ScreeningEntry>& list, const ScreeningWindow& window, double d) {
            // Only the pairs within the threshold at the first instant compared, where every other pair is refused.
            const PairSelection pairs =
                PairSelection::of(list.size(), proximity_candidates(ephemerides_of(list), window, d));
            return search_proximity_events(list, pairs, window, d);
        });
    if (!events) return std::move(events).failure();
    return ProximityReport{std::move(events).value(), start, end, distance_threshold};
}

Result<HorizonAccessReport> get_horizon_access_report(Constellation& constellation, const Observatory& site,
                                                      const Epoch& start, const Epoch& end, double min_el,
                                                      TimeSpan min_duration) {
    if (auto refused = check_span(start, end); !refused) return refused.failure();
    if (auto refused = check_min_duration(min_duration); !refused) return refused.failure();
    // Before the ephemerides are built, so that a refused request leaves no caches in its time system.
    if (auto refused = check_horizon_time_system(start); !refused) return refused.failure();
    const TimeSpan step{std::min(0.5 * min_duration.days, kScreeningStep)};
    // The satellites' tables first, the site's room taken with theirs, so that a report that memory cannot hold
    // fails before any table is built. The site's walk is theirs, so it refuses nothing that theirs accepted.
    auto list = screening_list(constellation.members(), start, end, step, EphemerisUse::HorizonAccess, 1);
    if (!list) return std::move(list).failure();
    auto site_ephemeris = site.get_ephemeris(start, end, step);
    if (!site_ephemeris) return std::move(site_ephemeris).failure();

    const ScreeningWindow window{start, end};
    auto found = pool::map(list->size(), [&](std::size_t i) {
        return get_horizon_accesses(list.value()[i].ephemeris, site_ephemeris.value(), min_el, min_duration, window);
    });
    auto accesses = joined_accesses(found);
    if (!accesses) return std::move(accesses).failure();
    return HorizonAccessReport{std::move(accesses).value(), start, end, min_el, min_duration};
}

Result<ManeuverReport> get_maneuver_events(Constellation& constellation, Constellation& future, const Epoch& start,
                                           const Epoch& end, double distance_threshold, double velocity_threshold) {
    if (auto refused = check_screening(start, end, distance_threshold); !refused) return refused.failure();
    // Both constellations in one build, so that satellites of the two sharing a library key share a task.
    std::vector<Satellite*> members = constellation.members();
    for (Satellite* satellite : future.members()) members.push_back(satellite);
    auto built = build_ephemerides(members, start, end, TimeSpan{kScreeningStep}, EphemerisUse::Screening);
    if (!built) return std::move(built).failure();

    // The screening list of both: this constellation's satellites keyed in `current`, the future ones in `later`,
    // each by its index in the list.
    std::vector<ScreeningEntry> list;
    KeyedResults<std::size_t> current;
    KeyedResults<std::size_t> later;
    std::size_t i = 0;
    for (auto* keyed : {&current, &later}) {
        for (const auto& entry : (keyed == &current ? constellation : future).satellites) {
            if (auto& ephemeris = built.value()[i]) {
                keyed->emplace(entry.first, list.size());
                list.push_back(ScreeningEntry{members[i], std::move(*ephemeris)});
            }
            ++i;
        }
    }
    const ScreeningWindow window{start, end};
    const ModelScreening screening = screening_of(list, window, distance_threshold);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    pairs.reserve(current.size());
    for (const auto& [key, index] : current)
        if (const auto match = later.find(key); match != later.end()) pairs.emplace_back(index, match->second);
    auto found = pool::map(pairs.size(), [&](std::size_t k) -> std::optional<ManeuverEvent> {
        const auto [p, q] = pairs[k];
        const auto approach = screening.approach(p, q);
        if (!approach) return std::nullopt;
        return maneuver_at(list[p].ephemeris.satellite_id(), approach->approach.epoch, approach->primary,
                           approach->secondary, velocity_threshold);
    });
    return ManeuverReport{present_values(std::move(found)), start, end, distance_threshold, velocity_threshold};
}

}  // namespace orvantis
