#include "estimation/association.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "common/pool.h"
#include "events/searches.h"

namespace orvantis {
namespace {

using TextSet = std::unordered_set<std::string, SeededTextHash>;
using StatesByKey = std::unordered_map<std::string, std::optional<CartesianState>, SeededTextHash>;

// Whether a cached ephemeris is fine enough to stand in for SGP4: uniform at a step no coarser than the
// screening step, within the spacing tolerance of a uniform table (kEpochTolerance in seconds).
bool fine_for_screening(const Ephemeris& ephemeris) {
    const auto lock = EphemerisReadLock::take(ephemeris);
    if (!lock) return false;
    const EphemerisStepCache& cache = lock->primary().cache;
    return cache.uniform && cache.step && *cache.step <= kScreeningStep * 86400.0 + kEpochTolerance * 86400.0;
}

// The state of every look-up of the collection operations: the cached ephemeris's answer when the cache
// covers the epoch and is fine enough (none when its look-up fails), else SGP4.
std::optional<CartesianState> association_state(const Satellite& satellite, const Epoch& epoch) {
    const std::optional<Ephemeris>& cache = satellite.ephemeris_cache;
    if (cache && cache->covers_epoch(epoch.days_since_1950) && fine_for_screening(*cache))
        return cache->get_state_at_epoch(epoch);
    return satellite.get_state_at_epoch(epoch);
}

// Every satellite's SGP4 state at the epoch, by key: none without a propagator or on a failed propagation.
StatesByKey states_at_epoch(const Constellation& constellation, const Epoch& epoch) {
    StatesByKey states;
    states.reserve(constellation.satellites.size());
    for (const auto& [key, satellite] : constellation.satellites) states.emplace(key, satellite.get_state_at_epoch(epoch));
    return states;
}

}  // namespace

std::optional<ObservationAssociation> get_association(const ObservationCollection& collection,
                                                      const Satellite& satellite) {
    const auto state = satellite.get_state_at_epoch(collection.epoch());
    if (!state || !collection.in_view(state->position)) return std::nullopt;
    std::optional<ObservationAssociation> best;
    for (const Observation& o : collection.observations()) {
        // Every observation has the collection's epoch, so this is the state it would propagate itself.
        auto association = o.get_association_with_state(satellite.id, *state);
        if (association && (!best || association->residual.range < best->residual.range)) best = std::move(association);
    }
    return best;
}

std::vector<ObservationAssociation> get_associations(const Satellite& satellite,
                                                     const std::vector<ObservationCollection>& collections) {
    std::vector<ObservationAssociation> associations;
    for (const ObservationCollection& collection : collections)
        if (auto association = get_association(collection, satellite)) associations.push_back(std::move(*association));
    return associations;
}

VisibleSatellites collect_visible_satellites(const ObservationCollection& collection,
                                             const Constellation& constellation) {
    VisibleSatellites visible;
    for (const auto& [key, satellite] : constellation.satellites) {
        const auto state = association_state(satellite, collection.epoch());
        if (state && collection.in_view(state->position)) visible.emplace(key, VisibleSatellite{&satellite, *state});
    }
    return visible;
}

CollectionAssociationReport get_association_report(const ObservationCollection& collection,
                                                   const Constellation& constellation) {
    // The states of the view test are the candidates' states too: the same look-up at the same epoch.
    const VisibleSatellites visible = collect_visible_satellites(collection, constellation);

    std::vector<ObservationAssociation> candidates;
    for (const Observation& o : collection.observations()) {
        auto consider = [&](VisibleSatellites::const_iterator entry) {
            if (auto association = o.get_association_with_state(entry->first, entry->second.state))
                candidates.push_back(std::move(*association));
        };
        const auto declared = o.observed_satellite_id ? visible.find(*o.observed_satellite_id) : visible.end();
        if (declared != visible.end()) consider(declared);
        for (auto entry = visible.begin(); entry != visible.end(); ++entry)
            if (entry != declared) consider(entry);
    }

    CollectionAssociationReport report;
    report.collection_id = collection.identifier();
    TextSet assigned_observations, assigned_satellites, moving;
    constexpr std::array kPasses = {AssociationConfidence::High, AssociationConfidence::Medium,
                                    AssociationConfidence::Low};
    for (const AssociationConfidence level : kPasses) {
        std::vector<const ObservationAssociation*> pass;
        for (const ObservationAssociation& c : candidates)
            if (c.confidence == level) pass.push_back(&c);
        std::stable_sort(pass.begin(), pass.end(), [](const ObservationAssociation* a, const ObservationAssociation* b) {
            return a->residual.range < b->residual.range;
        });
        for (const ObservationAssociation* c : pass) {
            if (assigned_observations.contains(c->observation_id) || assigned_satellites.contains(c->satellite_id))
                continue;
            assigned_observations.insert(c->observation_id);
            assigned_satellites.insert(c->satellite_id);
            if (level != AssociationConfidence::High) moving.insert(c->satellite_id);
            report.associations.push_back(*c);
        }
    }

    for (const Observation& o : collection.observations())
        if (!assigned_observations.contains(o.id)) report.orphan_observations.push_back(o);
    report.moving_satellite_ids.assign(moving.begin(), moving.end());
    return report;
}

std::vector<CollectionAssociationReport> get_association_reports(
    const Constellation& constellation, const std::vector<ObservationCollection>& collections) {
    return pool::map(collections.size(),
                     [&](std::size_t i) { return get_association_report(collections[i], constellation); });
}

std::vector<ObservationAssociation> get_associations(const Observation& observation,
                                                     const Constellation& constellation) {
    const StatesByKey states = states_at_epoch(constellation, observation.epoch);
    std::vector<StatesByKey::const_pointer> entries;
    entries.reserve(states.size());
    for (const auto& entry : states) entries.push_back(&entry);
    auto graded = pool::map(entries.size(), [&](std::size_t i) -> std::optional<ObservationAssociation> {
        const auto& [key, state] = *entries[i];
        if (!state) return std::nullopt;
        return observation.get_association_with_state(key, *state, kConstellationBands);
    });
    std::vector<ObservationAssociation> associations;
    for (auto& association : graded)
        if (association) associations.push_back(std::move(*association));
    return associations;
}

}  // namespace orvantis
