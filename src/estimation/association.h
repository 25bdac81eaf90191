// Association of observations with satellites: range residuals graded into confidences, the one-to-one
// assignment within a collection, and the reports over a constellation.
//
// The association reports take a satellite's states as StateSource gives them: from its cached ephemeris when
// the cache covers the epoch and interpolates the satellite's present element set within kStateLookupError,
// otherwise from SGP4.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/satellite.h"
#include "common/seeded_hash.h"
#include "estimation/observation.h"
#include "estimation/observation_collection.h"

namespace orvantis {

struct CollectionAssociationReport {
    std::string collection_id;
    std::vector<Observation> orphan_observations;      // not assigned, in collection order
    std::vector<ObservationAssociation> associations;  // in the order assigned
    std::vector<std::string> moving_satellite_ids;     // assigned at Medium or Low confidence, in no set order
};

// A satellite of a constellation in a collection's field of view, with the state that put it there.
struct VisibleSatellite {
    const Satellite* satellite;
    CartesianState state;  // at the collection's epoch
};

// Keyed by the satellites' keys in the constellation.
using VisibleSatellites = std::unordered_map<std::string, VisibleSatellite, SeededTextHash>;

// The satellite's best match in the collection: none when it cannot be propagated to the epoch (SGP4; the
// cache is not used), is out of view, or no residual grades by kCollectionBands. Of equal smallest ranges
// the first observation wins. The association names the satellite by its own id.
std::optional<ObservationAssociation> get_association(const ObservationCollection& collection,
                                                      const Satellite& satellite);
// get_association of the satellite in each collection, the matches found in collection order.
std::vector<ObservationAssociation> get_associations(const Satellite& satellite,
                                                     const std::vector<ObservationCollection>& collections);

// The satellites whose state at the collection's epoch is in view. A covering cache whose look-up fails
// leaves its satellite out, with no fallback to SGP4.
VisibleSatellites collect_visible_satellites(const ObservationCollection& collection,
                                             const Constellation& constellation);

// Every observation of the collection assigned at most one satellite in view and every satellite at most one
// observation: each observation's candidates are the in-view satellites whose residual grades by
// kCollectionBands (the one named by its observed_satellite_id first); all High pairs are assigned before
// any Medium one and Medium before Low, the smallest range first within a level, ties in candidate order.
// Satellites are named by their keys. An observation whose id was already assigned is neither assigned
// again nor an orphan.
CollectionAssociationReport get_association_report(const ObservationCollection& collection,
                                                   const Constellation& constellation);
// get_association_report for each collection on the worker pool, in collection order.
std::vector<CollectionAssociationReport> get_association_reports(const Constellation& constellation,
                                                                 const std::vector<ObservationCollection>& collections);

// The observation against every satellite's SGP4 state at its epoch, graded by kConstellationBands, with no
// view test and no assignment: at most one association per satellite, named by its key, in no set order.
// The states are propagated on the calling thread, the residuals taken on the worker pool.
std::vector<ObservationAssociation> get_associations(const Observation& observation,
                                                     const Constellation& constellation);

}  // namespace orvantis
