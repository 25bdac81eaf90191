#include "estimation/association.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_set>
#include <utility>

#include "common/pool.h"
#include "common/present_values.h"
#include "elements/tle_states.h"

namespace orvantis {
namespace {

using TextSet = std::unordered_set<std::string, SeededTextHash>;
using StatesByKey = KeyedResults<std::optional<CartesianState>>;

// Satellites per task of the in-view filter: enough look-ups to outweigh the task.
constexpr std::size_t kSatellitesPerTask = 64;

struct Listed {
    const std::string* key;
    const Satellite* satellite;
};

// A satellite in view of a collection: its place in the listing and the state that put it there.
struct Sighting {
    std::size_t index;
    CartesianState state;
};

// One list of sightings per collection.
using Sightings = std::vector<std::vector<Sighting>>;

// The constellation's satellites in map order.
std::vector<Listed> listing(const Constellation& constellation) {
    std::vector<Listed> listed;
    listed.reserve(constellation.satellites.size());
    for (const auto& [key, satellite] : constellation.satellites) listed.push_back({&key, &satellite});
    return listed;
}

// For each collection, the satellites of listed[first, last) in its view, in listing order: each satellite's
// state at the collection's epoch as StateSource gives it, its cache locked once for every collection. The
// states its cache does not serve are propagated afterwards, together: the element sets of the part at every
// epoch in the library's grid.
Sightings sightings(const std::vector<Listed>& listed, std::size_t first, std::size_t last,
                    std::span<const ObservationCollection> collections) {
    Sightings seen(collections.size());
    auto sight = [&](std::size_t i, std::size_t c, const std::optional<CartesianState>& state) {
        if (state && collections[c].in_view(state->position)) seen[c].push_back({i, *state});
    };
    std::vector<Epoch> epochs;
    epochs.reserve(collections.size());
    for (const ObservationCollection& collection : collections) epochs.push_back(collection.epoch());
    std::vector<const TLE*> sets;
    std::vector<std::size_t> set_of;  // the listing index of each set's satellite
    std::vector<bool> propagated;     // per set and epoch: left to the grid
    for (std::size_t i = first; i < last; ++i) {
        const Satellite& satellite = *listed[i].satellite;
        const TLE* tle = satellite.propagator ? satellite.propagator->tle() : nullptr;
        const StateSource source(satellite);
        const std::size_t row = propagated.size();
        bool any = false;
        for (std::size_t c = 0; c < epochs.size(); ++c) {
            const bool later = tle != nullptr && !source.serves(epochs[c]);
            if (!later) sight(i, c, source.at(epochs[c]));
            propagated.push_back(later);
            any = any || later;
        }
        if (any) {
            sets.push_back(tle);
            set_of.push_back(i);
        } else {
            propagated.resize(row);
        }
    }
    for_each_state(sets, epochs, [&](std::size_t k, std::size_t c, Result<CartesianState>&& state) {
        if (propagated[k * epochs.size() + c])
            sight(set_of[k], c, state ? std::optional<CartesianState>(std::move(state).value()) : std::nullopt);
        return true;
    });
    for (auto& list : seen)
        std::sort(list.begin(), list.end(), [](const Sighting& a, const Sighting& b) { return a.index < b.index; });
    return seen;
}

// The in-view map of collection `c` from the sightings of every part of the listing.
VisibleSatellites visible_from(const std::vector<Listed>& listed, std::span<const Sightings> parts, std::size_t c) {
    VisibleSatellites visible;
    for (const Sightings& part : parts)
        for (const Sighting& s : part[c])
            visible.emplace(*listed[s.index].key, VisibleSatellite{listed[s.index].satellite, s.state});
    return visible;
}

// The one-to-one assignment within a collection, given the satellites in its view and their states.
CollectionAssociationReport report_of(const ObservationCollection& collection, const VisibleSatellites& visible) {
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
        std::stable_sort(pass.begin(), pass.end(),
                         [](const ObservationAssociation* a, const ObservationAssociation* b) {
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
    const std::vector<Listed> listed = listing(constellation);
    const Sightings seen = sightings(listed, 0, listed.size(), {&collection, 1});
    return visible_from(listed, {&seen, 1}, 0);
}

CollectionAssociationReport get_association_report(const ObservationCollection& collection,
                                                   const Constellation& constellation) {
    // The states of the view test are the candidates' states too: the same look-up at the same epoch.
    return report_of(collection, collect_visible_satellites(collection, constellation));
}

std::vector<CollectionAssociationReport> get_association_reports(
    const Constellation& constellation, const std::vector<ObservationCollection>& collections) {
    if (collections.empty()) return {};
    // The in-view filter runs over parts of the satellites, each part against every collection, so that a
    // satellite's cache is visited once rather than once per collection; then one task per collection.
    const std::vector<Listed> listed = listing(constellation);
    const std::size_t n = listed.size();
    const auto parts = pool::map((n + kSatellitesPerTask - 1) / kSatellitesPerTask, [&](std::size_t p) {
        return sightings(listed, p * kSatellitesPerTask, std::min(n, (p + 1) * kSatellitesPerTask), collections);
    });
    return pool::map(collections.size(),
                     [&](std::size_t c) { return report_of(collections[c], visible_from(listed, parts, c)); });
}

std::vector<ObservationAssociation> get_associations(const Observation& observation,
                                                     const Constellation& constellation) {
    const StatesByKey states = constellation.get_states_at_epoch(observation.epoch);
    std::vector<StatesByKey::const_pointer> entries;
    entries.reserve(states.size());
    for (const auto& entry : states) entries.push_back(&entry);
    auto graded = pool::map(entries.size(), [&](std::size_t i) -> std::optional<ObservationAssociation> {
        const auto& [key, state] = *entries[i];
        if (!state) return std::nullopt;
        return observation.get_association_with_state(key, *state, kConstellationBands);
    });
    return present_values(std::move(graded));
}

}  // namespace orvantis
