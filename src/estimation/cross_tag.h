// Cross-tag analysis of an uncorrelated track: the votes of observation collections about each satellite that
// stayed near the track, and the outcome they give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/satellite.h"
#include "common/enums.h"
#include "common/result.h"
#include "estimation/association.h"
#include "estimation/observation.h"
#include "estimation/observation_collection.h"
#include "events/events.h"
#include "time/epoch.h"

namespace orvantis {

// The conclusions of a collection's vote.
inline constexpr const char* kRealUctVote = "REAL_UCT";
inline constexpr const char* kCrossTagVote = "CROSS_TAG";
inline constexpr const char* kInconclusiveVote = "INCONCLUSIVE";

inline constexpr double kDefaultProximityThreshold = 10.0;   // km
inline constexpr double kDefaultConfidenceThreshold = 0.75;  // a fraction of the conclusive votes

inline constexpr const char* kNoProximityReason = "No proximity events found";
inline constexpr const char* kNoAnalysisReason = "No observations during proximity windows or insufficient evidence";

// One collection's vote about one candidate.
struct CrossTagEvidence {
    Epoch epoch;                                                // the collection's
    std::string sensor_id;                                      // of the collection's first observation
    std::uint64_t orphan_count = 0;                             // observations the association left unassigned
    bool approved_satellite_matched = false;                    // approved_associations is not empty
    bool uct_was_visible = false;                               // the track in the collection's field of view
    std::string conclusion;                                     // kRealUctVote, kCrossTagVote or kInconclusiveVote
    std::vector<ObservationAssociation> approved_associations;  // those assigning the candidate, in report order
    std::vector<Observation> orphan_observations;               // in report order
};

// The votes about one candidate: real + cross + inconclusive = total = evidence entries, real + cross >= 1.
struct CandidateAnalysis {
    std::string candidate_id;
    CrossTagResult result = CrossTagResult::RealUCT;  // RealUCT on any real-track vote, else CrossTag
    double confidence = 0.0;  // the winning votes over the conclusive ones, in (0, 1]; 1 for CrossTag
    std::uint64_t real_uct_votes = 0;
    std::uint64_t cross_tag_votes = 0;
    std::uint64_t inconclusive_votes = 0;
    std::uint64_t total_collections_analyzed = 0;
    std::vector<CrossTagEvidence> evidence;  // in collection order
};

// The outcome; the counts, confidence and evidence are the best candidate's, zero and empty without one.
struct CrossTagReport {
    std::string uct_id;
    CrossTagResult result = CrossTagResult::NoProximityFound;
    std::optional<std::string> approved_candidate_id;  // the best candidate, whatever the outcome
    double confidence = 0.0;
    std::vector<CrossTagEvidence> evidence;
    std::string reason;
    std::uint64_t total_collections_analyzed = 0;
    std::uint64_t real_uct_votes = 0;
    std::uint64_t cross_tag_votes = 0;
    std::uint64_t inconclusive_votes = 0;
    std::vector<CandidateAnalysis> all_candidates;  // highest confidence first
};

// What the track is, judged over [start, end]. Every stored satellite that stays within the proximity threshold
// (default kDefaultProximityThreshold km) of the track over the span, as get_proximity_report_vs_one finds them,
// is a candidate, named by its own id. The observations inside a candidate's windows are grouped into
// collections, each associated with the constellation and voted on, the track in view as get_visibility finds
// its SGP4 position: the candidates that drew a conclusive vote are analysed, and the best decides against the
// confidence threshold (default kDefaultConfidenceThreshold). Only the proximity search uses the worker pool.
// The association names satellites by their keys, so a satellite stored under another key than its id is never
// approved; a track stored in the constellation is its own candidate. The caches of the track and of the
// stored satellites are filled as by the proximity report. An end not after the start is refused with
// kEndNotAfterStart; everything else gives a report, NoProximityFound for a track that cannot be propagated.
Result<CrossTagReport> detect_cross_tags(Constellation& constellation, Satellite& uct,
                                         const std::vector<Observation>& observations, const Epoch& start,
                                         const Epoch& end, std::optional<double> proximity_threshold,
                                         std::optional<double> confidence_threshold);

// The satellites that stayed near the track: the secondary ids of the events in byte order, each once.
std::vector<std::string> cross_tag_candidates(const std::vector<ProximityEvent>& events);

// Whether the day count lies in the event's window, each end met also within kEpochTolerance. Day counts are
// compared as they are, whatever their time systems; one that is not a number lies in no window.
bool in_proximity_window(const Epoch& epoch, const ProximityEvent& event);

// Copies of the observations inside the windows of the candidate's events: event after event in the given
// order, each in input order, so that one inside two windows is copied twice.
std::vector<Observation> window_observations(const std::string& candidate, const std::vector<ProximityEvent>& events,
                                             const std::vector<Observation>& observations);

// A collection's vote: kRealUctVote when the track was in view and an observation is an orphan; else
// kCrossTagVote when none is and the candidate holds an assignment; else kInconclusiveVote.
const char* cross_tag_vote(bool uct_visible, std::size_t orphans, bool candidate_assigned);

// The evidence of a collection at `epoch` seen by `sensor_id`, voted by cross_tag_vote.
CrossTagEvidence cross_tag_evidence(const Epoch& epoch, std::string sensor_id,
                                    std::vector<ObservationAssociation> approved, std::vector<Observation> orphans,
                                    bool uct_visible);

// The votes of the evidence counted by conclusion; none when none is conclusive.
std::optional<CandidateAnalysis> analyse_candidate(std::string candidate_id, std::vector<CrossTagEvidence> evidence);

// The report on the analyses, given in candidate order: sorted by confidence, largest first and equals in the
// given order, the first decides. A confidence below the threshold gives InsufficientEvidence; one equal to it,
// or any against a threshold that is not a number, is accepted. No analysis gives NoObservationsDuringProximity.
CrossTagReport decide_cross_tag(std::string uct_id, std::vector<CandidateAnalysis> analyses,
                                double confidence_threshold);

// The report when the proximity search found no event.
CrossTagReport no_proximity_report(std::string uct_id);

}  // namespace orvantis
