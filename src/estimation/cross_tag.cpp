/*
 * Runs the cross-tag pipeline. detect_cross_tags takes the track's proximity events and reduces
 * them to sorted, unique candidates. It copies each candidate's in-window observations, splits
 * them into collections, and has each collection vote from its association report and the track's
 * visibility. analyse_candidate tallies one candidate's votes and drops the candidate when no vote
 * is conclusive. decide_cross_tag sorts the analyses by confidence and builds the report from the
 * first. A failed proximity search is passed through; empty cases give reports with fixed reasons.
 */
#include "estimation/cross_tag.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bodies/constellation_reports.h"
#include "common/number_text.h"
#include "elements/ephemeris.h"

namespace orvantis {
namespace {

// One decimal of the exact value of 100 × fraction, a tie going to the even digit: 0.0625 is "6.2".
std::string percent_text(double fraction) { return fixed_number(100.0 * fraction, 1); }

// The winning votes of an analysis: its real-track votes when it found a real track, else its cross-tag votes.
std::uint64_t winning_votes(const CandidateAnalysis& analysis) {
    return analysis.result == CrossTagResult::RealUCT ? analysis.real_uct_votes : analysis.cross_tag_votes;
}

// "(w of n conclusive votes)"
std::string vote_share(const CandidateAnalysis& analysis) {
    // The count after "of" leaves out inconclusive votes: 3 real and 1 cross-tag read "(3 of 4
    // conclusive votes)".
    return "(" + std::to_string(winning_votes(analysis)) + " of " +
           std::to_string(analysis.real_uct_votes + analysis.cross_tag_votes) + " conclusive votes)";
}

// The reason of a decided report: the best candidate below the threshold, else its own result.
std::string reason(const CandidateAnalysis& best, bool below, double confidence_threshold) {
    const std::string confidence = percent_text(best.confidence);
    // Falling below the threshold takes precedence, so this wording never states the candidate's
    // own result.
    if (below)
        return "Confidence " + confidence + "% below threshold " + percent_text(confidence_threshold) + "% " +
               vote_share(best) + " vs " + best.candidate_id;
    if (best.result == CrossTagResult::RealUCT)
        return "Real UCT with " + confidence + "% confidence " + vote_share(best) + " vs " + best.candidate_id;
    return "Cross-tag detected with " + confidence + "% confidence " + vote_share(best) + " - likely same as " +
           best.candidate_id;
}

// The candidate id, confidence, counts and evidence keep their defaults: none, zero and empty.
CrossTagReport empty_report(std::string uct_id, CrossTagResult result, const char* why) {
    CrossTagReport report;
    report.uct_id = std::move(uct_id);
    report.result = result;
    report.reason = why;
    return report;
}

// The vote of a collection about a candidate, from its association report and whether the track was in view.
CrossTagEvidence collection_evidence(const ObservationCollection& collection, CollectionAssociationReport report,
                                     const std::string& candidate, bool uct_visible) {
    // The report is taken by value so that its entries can be moved out. Only the associations
    // assigning this candidate are kept, while every orphan goes into the evidence.
    std::vector<ObservationAssociation> approved;
    for (ObservationAssociation& a : report.associations)
        if (a.satellite_id == candidate) approved.push_back(std::move(a));
    // Expects the collection to hold at least one observation; the sensor of the first one stands
    // for the whole collection.
    return cross_tag_evidence(collection.epoch(), collection.observations().front().sensor.id, std::move(approved),
                              std::move(report.orphan_observations), uct_visible);
}

}  // namespace

std::vector<std::string> cross_tag_candidates(const std::vector<ProximityEvent>& events) {
    std::vector<std::string> ids;
    ids.reserve(events.size());
    for (const ProximityEvent& event : events) ids.push_back(event.secondary_id);
    // std::string compares bytes as unsigned char, and a prefix first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool in_proximity_window(const Epoch& epoch, const ProximityEvent& event) {
    const double t = epoch.days_since_1950;
    const double s = event.start_epoch.days_since_1950;
    const double e = event.end_epoch.days_since_1950;
    // Each bound also counts as met within tolerance, so an epoch just past the end is still
    // inside.
    return (t >= s || within(t, s)) && (t < e || within(t, e));
}

std::vector<Observation> window_observations(const std::string& candidate, const std::vector<ProximityEvent>& events,
                                             const std::vector<Observation>& observations) {
    std::vector<Observation> inside;
    for (const ProximityEvent& event : events) {
        // A candidate may own several events, and each one adds its own window.
        if (event.secondary_id != candidate) continue;
        for (const Observation& o : observations)
            if (in_proximity_window(o.epoch, event)) inside.push_back(o);
    }
    return inside;
}

const char* cross_tag_vote(bool uct_visible, std::size_t orphans, bool candidate_assigned) {
    // The order of the tests decides mixed cases. A visible track with 2 orphans votes REAL_UCT
    // even when the candidate is assigned. A hidden track with no orphans and an assignment votes
    // CROSS_TAG. A hidden track with 1 orphan is INCONCLUSIVE.
    if (uct_visible && orphans >= 1) return kRealUctVote;
    if (orphans == 0 && candidate_assigned) return kCrossTagVote;
    return kInconclusiveVote;
}

CrossTagEvidence cross_tag_evidence(const Epoch& epoch, std::string sensor_id,
                                    std::vector<ObservationAssociation> approved, std::vector<Observation> orphans,
                                    bool uct_visible) {
    CrossTagEvidence evidence;
    evidence.epoch = epoch;
    evidence.sensor_id = std::move(sensor_id);
    evidence.orphan_count = orphans.size();
    evidence.approved_satellite_matched = !approved.empty();
    evidence.uct_was_visible = uct_visible;
    // Computed while approved and orphans still hold their contents, before they are moved below.
    evidence.conclusion = cross_tag_vote(uct_visible, orphans.size(), !approved.empty());
    evidence.approved_associations = std::move(approved);
    evidence.orphan_observations = std::move(orphans);
    return evidence;
}

std::optional<CandidateAnalysis> analyse_candidate(std::string candidate_id, std::vector<CrossTagEvidence> evidence) {
    std::uint64_t real = 0;
    std::uint64_t cross = 0;
    for (const CrossTagEvidence& e : evidence) {
        // Compares the string's contents with the constant, so equal text from any source counts.
        if (e.conclusion == kRealUctVote)
            ++real;
        else if (e.conclusion == kCrossTagVote)
            ++cross;
    }
    // Returning none here keeps confidence from dividing zero by zero.
    if (real + cross == 0) return std::nullopt;

    CandidateAnalysis analysis;
    analysis.candidate_id = std::move(candidate_id);
    // One real-track vote outweighs any number of cross-tag votes: 1 real and 3 cross give RealUCT
    // with confidence 1/4 = 0.25.
    analysis.result = real >= 1 ? CrossTagResult::RealUCT : CrossTagResult::CrossTag;
    analysis.real_uct_votes = real;
    analysis.cross_tag_votes = cross;
    // This cannot underflow, because real and cross each count distinct entries of evidence.
    analysis.inconclusive_votes = evidence.size() - real - cross;
    analysis.total_collections_analyzed = evidence.size();
    analysis.confidence = static_cast<double>(winning_votes(analysis)) / static_cast<double>(real + cross);
    analysis.evidence = std::move(evidence);
    return analysis;
}

CrossTagReport decide_cross_tag(std::string uct_id, std::vector<CandidateAnalysis> analyses,
                                double confidence_threshold) {
    if (analyses.empty())
        return empty_report(std::move(uct_id), CrossTagResult::NoObservationsDuringProximity, kNoAnalysisReason);
    // Confidences are never NaN: every analysis has a conclusive vote.
    std::stable_sort(analyses.begin(), analyses.end(), [](const CandidateAnalysis& a, const CandidateAnalysis& b) {
        return a.confidence > b.confidence;
    });
    const CandidateAnalysis& best = analyses.front();
    // Written as "below" so that a threshold that is not a number accepts.
    const bool below = best.confidence < confidence_threshold;

    CrossTagReport report;
    report.uct_id = std::move(uct_id);
    // When the best falls below the threshold, approved_candidate_id below still names it.
    report.result = below ? CrossTagResult::InsufficientEvidence : best.result;
    report.approved_candidate_id = best.candidate_id;
    report.confidence = best.confidence;
    // best refers into analyses, so every field is read from it before analyses is moved out at
    // the end.
    report.evidence = best.evidence;
    report.reason = reason(best, below, confidence_threshold);
    report.total_collections_analyzed = best.total_collections_analyzed;
    report.real_uct_votes = best.real_uct_votes;
    report.cross_tag_votes = best.cross_tag_votes;
    report.inconclusive_votes = best.inconclusive_votes;
    report.all_candidates = std::move(analyses);
    return report;
}

CrossTagReport no_proximity_report(std::string uct_id) {
    return empty_report(std::move(uct_id), CrossTagResult::NoProximityFound, kNoProximityReason);
}

Result<CrossTagReport> detect_cross_tags(Constellation& constellation, Satellite& uct,
                                         const std::vector<Observation>& observations, const Epoch& start,
                                         const Epoch& end, std::optional<double> proximity_threshold,
                                         std::optional<double> confidence_threshold) {
    auto proximity = get_proximity_report_vs_one(constellation, uct, start, end,
                                                 proximity_threshold.value_or(kDefaultProximityThreshold));
    // A failed proximity search is returned as its failure, with no report.
    if (!proximity) return std::move(proximity).failure();
    const std::vector<ProximityEvent>& events = proximity->events;
    if (events.empty()) return no_proximity_report(uct.id);

    std::vector<CandidateAnalysis> analyses;
    for (const std::string& candidate : cross_tag_candidates(events)) {
        std::vector<Observation> inside = window_observations(candidate, events, observations);
        // A candidate with no observations in its windows is dropped; if every candidate is
        // dropped, decide_cross_tag reports NoObservationsDuringProximity.
        if (inside.empty()) continue;
        std::vector<CrossTagEvidence> evidence;
        for (const ObservationCollection& collection : ObservationCollection::get_list(std::move(inside)))
            evidence.push_back(collection_evidence(collection, get_association_report(collection, constellation),
                                                   candidate, collection.get_visibility(uct)));
        // Analyses are appended in candidate order, which the stable sort in decide_cross_tag uses
        // to break ties.
        if (auto analysis = analyse_candidate(candidate, std::move(evidence))) analyses.push_back(std::move(*analysis));
    }
    return decide_cross_tag(uct.id, std::move(analyses), confidence_threshold.value_or(kDefaultConfidenceThreshold));
}

}  // namespace orvantis
