#include "estimation/cross_tag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "bodies/constellation_reports.h"
#include "estimation/association.h"

namespace {

using namespace orvantis;
using orvantis::testing::leo;

constexpr double kStart = 21450.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ProximityEvent event(const std::string& secondary, double start, double end) {
    return ProximityEvent{"UCT", secondary, Epoch{start}, Epoch{end}, 1.0, 2.0};
}

Observation observation(const std::string& id, double t, TimeSystem system = TimeSystem::UTC) {
    Observation o;
    o.id = id;
    o.epoch = Epoch{t, system};
    return o;
}

std::vector<std::string> ids(const std::vector<Observation>& observations) {
    std::vector<std::string> out;
    for (const Observation& o : observations) out.push_back(o.id);
    return out;
}

// Evidence voting as `vote` says: 'R' a visible track beside an orphan, 'C' the candidate holding the only
// assignment, 'I' neither.
CrossTagEvidence evidence(char vote, const std::string& candidate = "A") {
    const Epoch at{kStart};
    switch (vote) {
        case 'R': return cross_tag_evidence(at, "sensor", {}, {observation("orphan", kStart)}, true);
        case 'C': return cross_tag_evidence(at, "sensor", {ObservationAssociation{"o", candidate, {}, {}}}, {}, false);
        default: return cross_tag_evidence(at, "sensor", {}, {}, false);
    }
}

std::vector<CrossTagEvidence> votes(const std::string& pattern, const std::string& candidate = "A") {
    std::vector<CrossTagEvidence> out;
    for (char vote : pattern) out.push_back(evidence(vote, candidate));
    return out;
}

CandidateAnalysis analysis(const std::string& candidate, const std::string& pattern) {
    auto found = analyse_candidate(candidate, votes(pattern, candidate));
    if (!found) ADD_FAILURE() << pattern << " gave no analysis";
    return found.value_or(CandidateAnalysis{});
}

std::vector<CandidateAnalysis> repeated(const std::string& candidate, int real, int cross, int inconclusive = 0) {
    return {analysis(candidate, std::string(real, 'R') + std::string(cross, 'C') + std::string(inconclusive, 'I'))};
}

TEST(CrossTag, CandidatesAreTheSecondaryIdsInByteOrderEachOnce) {
    const std::vector<ProximityEvent> events = {event("b", 0, 1), event("a", 0, 1), event("ab", 0, 1),
                                                event("b", 0, 1), event("B", 0, 1), event("\xc3\xa9", 0, 1),
                                                event("", 0, 1)};
    EXPECT_EQ(cross_tag_candidates(events), (std::vector<std::string>{"", "B", "a", "ab", "b", "\xc3\xa9"}));
    EXPECT_TRUE(cross_tag_candidates({}).empty());
}

TEST(CrossTag, WindowBounds) {
    const double s = kStart;
    const double e = kStart + 0.5;
    const ProximityEvent window = event("A", s, e);
    struct Case {
        const char* name;
        Epoch at;
        bool inside;
    };
    const Case cases[] = {
        {"at the start", Epoch{s}, true},
        {"exactly at the end", Epoch{e}, true},
        {"half the tolerance before the start", Epoch{s - 0.5e-10}, true},
        {"half the tolerance after the end", Epoch{e + 0.5e-10}, true},
        {"twice the tolerance before the start", Epoch{s - 2e-10}, false},
        {"twice the tolerance after the end", Epoch{e + 2e-10}, false},
        {"another time system, compared as stored", Epoch{s + 0.25, TimeSystem::TT}, true},
        {"not a number", Epoch{kNaN}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(in_proximity_window(c.at, window), c.inside) << c.name;
}

TEST(CrossTag, WindowObservationsFollowTheEventsThenTheInput) {
    const std::vector<ProximityEvent> events = {event("A", kStart + 0.2, kStart + 0.4), event("B", kStart, kStart + 1),
                                                event("A", kStart, kStart + 0.3)};
    const std::vector<Observation> observations = {
        observation("late", kStart + 0.35), observation("early", kStart + 0.1), observation("both", kStart + 0.25),
        observation("outside", kStart + 0.9)};
    EXPECT_EQ(ids(window_observations("A", events, observations)),
              (std::vector<std::string>{"late", "both", "early", "both"}));
    EXPECT_EQ(ids(window_observations("B", events, observations)),
              (std::vector<std::string>{"late", "early", "both", "outside"}));
    EXPECT_TRUE(window_observations("C", events, observations).empty());
}

TEST(CrossTag, Vote) {
    struct Case {
        bool visible;
        std::size_t orphans;
        bool assigned;
        const char* conclusion;
    };
    const Case cases[] = {
        {true, 1, false, kRealUctVote},       {true, 2, true, kRealUctVote},        {false, 0, true, kCrossTagVote},
        {true, 0, true, kCrossTagVote},       {false, 1, true, kInconclusiveVote},  {true, 0, false, kInconclusiveVote},
        {false, 0, false, kInconclusiveVote}, {false, 3, false, kInconclusiveVote},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(cross_tag_vote(c.visible, c.orphans, c.assigned), c.conclusion)
            << c.visible << " " << c.orphans << " " << c.assigned;
}

TEST(CrossTag, EvidenceRecordsTheCollection) {
    const Epoch at{kStart + 0.1, TimeSystem::TAI};
    const CrossTagEvidence e = cross_tag_evidence(at, "sensor-1", {ObservationAssociation{"o1", "A", {}, {}}},
                                                  {observation("x", kStart), observation("y", kStart)}, true);
    EXPECT_EQ(e.epoch, at);
    EXPECT_EQ(e.sensor_id, "sensor-1");
    EXPECT_EQ(e.orphan_count, 2u);
    EXPECT_TRUE(e.approved_satellite_matched);
    EXPECT_TRUE(e.uct_was_visible);
    EXPECT_EQ(e.conclusion, kRealUctVote);
    ASSERT_EQ(e.approved_associations.size(), 1u);
    EXPECT_EQ(e.approved_associations[0].observation_id, "o1");
    EXPECT_EQ(ids(e.orphan_observations), (std::vector<std::string>{"x", "y"}));
}

TEST(CrossTag, VotesGiveTheCandidatesResult) {
    struct Case {
        const char* votes;
        CrossTagResult result;
        double confidence;
        std::uint64_t real, cross, inconclusive;
    };
    const Case cases[] = {
        {"RRC", CrossTagResult::RealUCT, 2.0 / 3.0, 2, 1, 0}, {"CCI", CrossTagResult::CrossTag, 1.0, 0, 2, 1},
        {"R", CrossTagResult::RealUCT, 1.0, 1, 0, 0},         {"RCCC", CrossTagResult::RealUCT, 0.25, 1, 3, 0},
        {"ICIR", CrossTagResult::RealUCT, 0.5, 1, 1, 2},
    };
    for (const Case& c : cases) {
        const auto found = analyse_candidate("A", votes(c.votes));
        ASSERT_TRUE(found) << c.votes;
        EXPECT_EQ(found->candidate_id, "A");
        EXPECT_EQ(found->result, c.result) << c.votes;
        EXPECT_EQ(found->confidence, c.confidence) << c.votes;
        EXPECT_EQ(found->real_uct_votes, c.real) << c.votes;
        EXPECT_EQ(found->cross_tag_votes, c.cross) << c.votes;
        EXPECT_EQ(found->inconclusive_votes, c.inconclusive) << c.votes;
        EXPECT_EQ(found->total_collections_analyzed, std::string(c.votes).size()) << c.votes;
        ASSERT_EQ(found->evidence.size(), std::string(c.votes).size());
        for (std::size_t k = 0; k < found->evidence.size(); ++k)
            EXPECT_EQ(found->evidence[k].conclusion, evidence(c.votes[k]).conclusion) << c.votes << k;
    }
    EXPECT_FALSE(analyse_candidate("A", votes("III")));
    EXPECT_FALSE(analyse_candidate("A", {}));
}

// Percentages carry one decimal of the exact double 100·c, a tie going to the even digit.
TEST(CrossTag, ReasonTexts) {
    struct Case {
        int real, cross, inconclusive;
        double threshold;
        CrossTagResult result;
        const char* reason;
    };
    const Case cases[] = {
        {2, 1, 0, 0.75, CrossTagResult::InsufficientEvidence,
         "Confidence 66.7% below threshold 75.0% (2 of 3 conclusive votes) vs A"},
        {0, 2, 1, 0.75, CrossTagResult::CrossTag,
         "Cross-tag detected with 100.0% confidence (2 of 2 conclusive votes) - likely same as A"},
        {1, 0, 0, 0.75, CrossTagResult::RealUCT, "Real UCT with 100.0% confidence (1 of 1 conclusive votes) vs A"},
        {1, 3, 0, 0.75, CrossTagResult::InsufficientEvidence,
         "Confidence 25.0% below threshold 75.0% (1 of 4 conclusive votes) vs A"},
        // 6.25 and 18.75 are exact ties: down to 6.2, up to 18.8.
        {1, 15, 0, 0.1875, CrossTagResult::InsufficientEvidence,
         "Confidence 6.2% below threshold 18.8% (1 of 16 conclusive votes) vs A"},
        {1, 7, 0, 0.75, CrossTagResult::InsufficientEvidence,
         "Confidence 12.5% below threshold 75.0% (1 of 8 conclusive votes) vs A"},
        // 100 × 0.0675 rounds to the tie 6.75; 100 × 0.0035 lies just above 0.35.
        {1, 15, 0, 0.0675, CrossTagResult::InsufficientEvidence,
         "Confidence 6.2% below threshold 6.8% (1 of 16 conclusive votes) vs A"},
        {1, 399, 0, 0.0035, CrossTagResult::InsufficientEvidence,
         "Confidence 0.2% below threshold 0.4% (1 of 400 conclusive votes) vs A"},
        // A confidence equal to the threshold is accepted; one ulp above it is not.
        {2, 1, 0, 2.0 / 3.0, CrossTagResult::RealUCT, "Real UCT with 66.7% confidence (2 of 3 conclusive votes) vs A"},
        {2, 1, 0, std::nextafter(2.0 / 3.0, 1.0), CrossTagResult::InsufficientEvidence,
         "Confidence 66.7% below threshold 66.7% (2 of 3 conclusive votes) vs A"},
        {1, 3, 0, kNaN, CrossTagResult::RealUCT, "Real UCT with 25.0% confidence (1 of 4 conclusive votes) vs A"},
        {0, 1, 0, 2.0, CrossTagResult::InsufficientEvidence,
         "Confidence 100.0% below threshold 200.0% (1 of 1 conclusive votes) vs A"},
    };
    for (const Case& c : cases) {
        const CrossTagReport report =
            decide_cross_tag("U", repeated("A", c.real, c.cross, c.inconclusive), c.threshold);
        EXPECT_EQ(report.result, c.result) << c.reason;
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.approved_candidate_id, "A") << c.reason;
    }
}

TEST(CrossTag, ReportCarriesTheBestCandidate) {
    const CrossTagReport report = decide_cross_tag("U", repeated("A", 2, 1), 0.75);
    EXPECT_EQ(report.uct_id, "U");
    EXPECT_EQ(report.result, CrossTagResult::InsufficientEvidence);
    EXPECT_EQ(report.confidence, 2.0 / 3.0);
    EXPECT_EQ(report.real_uct_votes, 2u);
    EXPECT_EQ(report.cross_tag_votes, 1u);
    EXPECT_EQ(report.inconclusive_votes, 0u);
    EXPECT_EQ(report.total_collections_analyzed, 3u);
    ASSERT_EQ(report.all_candidates.size(), 1u);
    ASSERT_EQ(report.evidence.size(), report.all_candidates[0].evidence.size());
    for (std::size_t k = 0; k < report.evidence.size(); ++k)
        EXPECT_EQ(report.evidence[k].conclusion, report.all_candidates[0].evidence[k].conclusion);
}

// Highest confidence first; equals stay in candidate order, so the id that sorts first wins.
TEST(CrossTag, OrderOfTheCandidates) {
    std::vector<CandidateAnalysis> analyses = {analysis("A", "RC"), analysis("B", "CC"), analysis("C", "RR"),
                                               analysis("D", "RCCC"), analysis("E", "C")};
    const CrossTagReport report = decide_cross_tag("U", analyses, 0.75);
    std::vector<std::string> order;
    for (const CandidateAnalysis& a : report.all_candidates) order.push_back(a.candidate_id);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "E", "A", "D"}));
    EXPECT_EQ(report.result, CrossTagResult::CrossTag);
    EXPECT_EQ(report.approved_candidate_id, "B");
    EXPECT_EQ(report.cross_tag_votes, 2u);
    EXPECT_EQ(report.reason, "Cross-tag detected with 100.0% confidence (2 of 2 conclusive votes) - likely same as B");
}

TEST(CrossTag, ReportsWithoutCandidate) {
    struct Case {
        CrossTagReport report;
        CrossTagResult result;
        const char* reason;
    };
    const Case cases[] = {
        {no_proximity_report("U"), CrossTagResult::NoProximityFound, "No proximity events found"},
        {decide_cross_tag("U", {}, 0.75), CrossTagResult::NoObservationsDuringProximity,
         "No observations during proximity windows or insufficient evidence"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.report.uct_id, "U");
        EXPECT_EQ(c.report.result, c.result);
        EXPECT_EQ(c.report.reason, c.reason);
        EXPECT_FALSE(c.report.approved_candidate_id);
        EXPECT_EQ(c.report.confidence, 0.0);
        EXPECT_TRUE(c.report.evidence.empty());
        EXPECT_TRUE(c.report.all_candidates.empty());
        EXPECT_EQ(c.report.total_collections_analyzed + c.report.real_uct_votes + c.report.cross_tag_votes +
                      c.report.inconclusive_votes,
                  0u);
    }
}

}  // namespace

namespace {

// ---- Scenes: a catalogued satellite C with a track flying a few km ahead of it ----
//
// Both in one circular-ish orbit 620 km up, the track 0.04 degree of mean anomaly (about 4.9 km) ahead, so
// they stay within the 10 km default threshold over the two hours searched. A sensor on the ground beneath
// C sees both within a degree. Observations fall on the ten-minute grid of the screening ephemerides, whose
// stored states the association then reads.
const Epoch kSpanStart{kStart};
const Epoch kSpanEnd{kStart + 2.0 / 24.0};

Satellite catalogued(const std::string& id, double anomaly) {
    return Satellite::from_tle(leo(id, kStart, 7000.0, 0.001, 50.0, 30.0, 0.0, anomaly));
}

Epoch grid(int k) { return Epoch{kStart + k * kScreeningStep}; }

CartesianVector position(const Satellite& s, const Epoch& at) { return s.get_state_at_epoch(at).value().position; }

// The ground point beneath a position, on a sphere of 6378 km.
CartesianVector beneath(const CartesianVector& p) {
    const double scale = 6378.0 / p.magnitude();
    return {p.x * scale, p.y * scale, p.z * scale};
}

Observation sighting(const Sensor& sensor, const Epoch& at, const CartesianVector& observer,
                     const CartesianVector& target) {
    const SphericalVector s = (target - observer).to_spherical();
    return Observation::make(sensor, at, TopocentricElements::from_angles(s.right_ascension, s.declination), observer);
}

struct Scene {
    Constellation constellation;
    Satellite uct = catalogued("UCT", 0.04);
    Sensor sensor = Sensor::make(0.01);
    std::vector<Observation> observations;

    Scene() { constellation.add("C", catalogued("C", 0.0)); }

    const Satellite& stored(const std::string& key) const { return constellation.satellites.at(key); }

    // A sighting of the target from the ground beneath `under`, by default beneath the target itself.
    void sight(const Satellite& target, const Epoch& at, const Satellite* under = nullptr) {
        const CartesianVector observer = beneath(position(under ? *under : target, at));
        observations.push_back(sighting(sensor, at, observer, position(target, at)));
    }

    // From beneath C: 'R' sights C and the track, 'C' sights C alone, 'I' looks straight down, away from both.
    void observe(char kind, const Epoch& at) {
        const Satellite& c = stored("C");
        if (kind == 'I') {
            observations.push_back(sighting(sensor, at, beneath(position(c, at)), CartesianVector{}));
            return;
        }
        sight(c, at);
        if (kind == 'R') sight(uct, at, &c);
    }

    CrossTagReport detect(std::optional<double> confidence_threshold = std::nullopt) {
        return expect_ok(detect_cross_tags(constellation, uct, observations, kSpanStart, kSpanEnd, std::nullopt,
                                           confidence_threshold));
    }
};

std::string conclusions(const std::vector<CrossTagEvidence>& evidence) {
    std::string out;
    for (const CrossTagEvidence& e : evidence) out += e.conclusion[0];
    return out;
}

}  // namespace

// Collections voting R (the track beside C), C (C alone) or I (neither in view), one per grid epoch.
TEST(CrossTagThreads, VotesOfObservedScenes) {
    struct Case {
        const char* kinds;
        CrossTagResult result;
        double confidence;
        const char* reason;
    };
    const Case cases[] = {
        {"RRC", CrossTagResult::InsufficientEvidence, 2.0 / 3.0,
         "Confidence 66.7% below threshold 75.0% (2 of 3 conclusive votes) vs C"},
        {"CCI", CrossTagResult::CrossTag, 1.0,
         "Cross-tag detected with 100.0% confidence (2 of 2 conclusive votes) - likely same as C"},
        {"R", CrossTagResult::RealUCT, 1.0, "Real UCT with 100.0% confidence (1 of 1 conclusive votes) vs C"},
        {"RCCC", CrossTagResult::InsufficientEvidence, 0.25,
         "Confidence 25.0% below threshold 75.0% (1 of 4 conclusive votes) vs C"},
        {"RRRR", CrossTagResult::RealUCT, 1.0, "Real UCT with 100.0% confidence (4 of 4 conclusive votes) vs C"},
        {"III", CrossTagResult::NoObservationsDuringProximity, 0.0,
         "No observations during proximity windows or insufficient evidence"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const std::string kinds = c.kinds;
        for (std::size_t k = 0; k < kinds.size(); ++k) scene.observe(kinds[k], grid(static_cast<int>(k) + 1));
        const CrossTagReport report = scene.detect();
        EXPECT_EQ(report.uct_id, "UCT");
        EXPECT_EQ(report.result, c.result) << c.kinds;
        EXPECT_EQ(report.confidence, c.confidence) << c.kinds;
        EXPECT_EQ(report.reason, c.reason);
        if (c.result == CrossTagResult::NoObservationsDuringProximity) {
            EXPECT_FALSE(report.approved_candidate_id) << c.kinds;
            EXPECT_TRUE(report.all_candidates.empty()) << c.kinds;
            continue;
        }
        EXPECT_EQ(report.approved_candidate_id, "C") << c.kinds;
        EXPECT_EQ(report.total_collections_analyzed, kinds.size()) << c.kinds;
        // Collections come in no set order: compare the votes as a multiset.
        std::string voted = conclusions(report.evidence);
        std::string expected = kinds;
        std::sort(voted.begin(), voted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(voted, expected) << c.kinds;
        ASSERT_EQ(report.all_candidates.size(), 1u);
        EXPECT_EQ(conclusions(report.all_candidates[0].evidence), conclusions(report.evidence));
        for (const CrossTagEvidence& e : report.evidence) {
            EXPECT_EQ(e.sensor_id, scene.sensor.id);
            EXPECT_EQ(e.orphan_count, e.orphan_observations.size());
            // C takes its own sighting; the track's and the one looking away are orphans.
            EXPECT_EQ(e.orphan_count, e.conclusion == kCrossTagVote ? 0u : 1u) << e.conclusion;
            EXPECT_EQ(e.approved_satellite_matched, e.conclusion != kInconclusiveVote) << e.conclusion;
            for (const ObservationAssociation& a : e.approved_associations) EXPECT_EQ(a.satellite_id, "C");
            EXPECT_EQ(e.uct_was_visible, e.conclusion != kInconclusiveVote) << e.conclusion;
        }
    }
}

TEST(CrossTagThreads, CollectionsGatherTheObservationsOfOneEpochAndSensor) {
    Scene scene;
    scene.observe('R', grid(2));
    scene.observe('R', grid(4));
    const CrossTagReport report = scene.detect();
    ASSERT_EQ(report.evidence.size(), 2u);
    for (const CrossTagEvidence& e : report.evidence) {
        EXPECT_TRUE(e.epoch == grid(2) || e.epoch == grid(4));
        ASSERT_EQ(e.approved_associations.size(), 1u);
        ASSERT_EQ(e.orphan_observations.size(), 1u);
        // C is assigned its own sighting, which comes first at each epoch; the track's is the orphan.
        const std::size_t first = e.epoch == grid(2) ? 0 : 2;
        EXPECT_EQ(e.approved_associations[0].observation_id, scene.observations[first].id);
        EXPECT_EQ(e.orphan_observations[0].id, scene.observations[first + 1].id);
    }
}

TEST(CrossTagThreads, WindowBoundsOfADetection) {
    Scene scene;
    const auto events = expect_ok(get_proximity_report_vs_one(scene.constellation, scene.uct, kSpanStart, kSpanEnd,
                                                              kDefaultProximityThreshold))
                            .events;
    ASSERT_EQ(events.size(), 1u);
    const double s = events[0].start_epoch.days_since_1950;
    const double e = events[0].end_epoch.days_since_1950;
    scene.observe('C', Epoch{e});
    scene.observe('C', Epoch{s - 0.5e-10});
    scene.observe('R', Epoch{e + 2e-10});
    scene.observe('R', Epoch{s - 2e-10});
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.result, CrossTagResult::CrossTag);
    EXPECT_EQ(report.cross_tag_votes, 2u);
    EXPECT_EQ(report.total_collections_analyzed, 2u);
}

TEST(CrossTagThreads, NoObservationInsideTheWindows) {
    Scene scene;
    scene.observe('R', grid(13) + TimeSpan{1e-6});
    scene.observe('R', Epoch{kStart - 0.01});
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.result, CrossTagResult::NoObservationsDuringProximity);
    EXPECT_EQ(report.reason, kNoAnalysisReason);
}

TEST(CrossTagThreads, TrackWithoutElementSet) {
    Scene scene;
    scene.observe('R', grid(1));
    scene.uct = Satellite::make();
    scene.uct.id = "bare";
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.uct_id, "bare");
    EXPECT_EQ(report.result, CrossTagResult::NoProximityFound);
    EXPECT_EQ(report.reason, "No proximity events found");
    EXPECT_FALSE(report.approved_candidate_id);
    EXPECT_EQ(report.confidence, 0.0);
    EXPECT_EQ(report.total_collections_analyzed + report.real_uct_votes + report.cross_tag_votes +
                  report.inconclusive_votes,
              0u);
    EXPECT_TRUE(report.evidence.empty());
    EXPECT_TRUE(report.all_candidates.empty());
}

TEST(CrossTagThreads, NoSatelliteNearTheTrack) {
    Scene scene;
    scene.observe('R', grid(1));
    scene.uct = catalogued("UCT", 1.0);  // about 120 km ahead
    EXPECT_EQ(scene.detect().result, CrossTagResult::NoProximityFound);
}

TEST(CrossTagThreads, EndNotAfterStartIsRefused) {
    Scene scene;
    scene.observe('R', grid(1));
    const auto refused = detect_cross_tags(scene.constellation, scene.uct, scene.observations, kSpanEnd, kSpanEnd,
                                           std::nullopt, std::nullopt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kEndNotAfterStart);
}

TEST(CrossTagThreads, ThresholdsAndTheirDefaults) {
    Scene scene;
    for (char kind : std::string("RRC")) scene.observe(kind, grid(static_cast<int>(scene.observations.size()) + 1));
    EXPECT_EQ(scene.detect().result, CrossTagResult::InsufficientEvidence);
    EXPECT_EQ(scene.detect(2.0 / 3.0).result, CrossTagResult::RealUCT);
    EXPECT_EQ(scene.detect(kNaN).result, CrossTagResult::RealUCT);
    // The track stays 4.9 km ahead of C: a 4 km threshold finds no proximity.
    const auto close = expect_ok(
        detect_cross_tags(scene.constellation, scene.uct, scene.observations, kSpanStart, kSpanEnd, 4.0, std::nullopt));
    EXPECT_EQ(close.result, CrossTagResult::NoProximityFound);
}

// A track sighted alone lies on its collection's line of sight, where the cosine often rounds above 1: clamped,
// the angle is 0 and the track in view. C, 30 km behind, is out of a single sighting's 1-degree view.
TEST(CrossTagThreads, ATrackOnTheLineOfSightIsInView) {
    Scene scene;
    scene.constellation.clear();
    scene.constellation.add("C", catalogued("C", 0.04 - 0.25));
    int above_one = 0;
    for (int k = 1; k <= 12; ++k) {
        scene.sight(scene.uct, grid(k));
        const auto c = expect_ok(ObservationCollection::make({scene.observations.back()}));
        const CartesianVector r = position(scene.uct, grid(k)) - c.sensor_position();
        above_one += r.dot(c.sensor_direction()) / (r.magnitude() * c.sensor_direction().magnitude()) > 1.0;
    }
    ASSERT_GT(above_one, 0);
    const CrossTagReport report = expect_ok(detect_cross_tags(scene.constellation, scene.uct, scene.observations,
                                                              kSpanStart, kSpanEnd, 50.0, std::nullopt));
    EXPECT_EQ(report.result, CrossTagResult::RealUCT);
    EXPECT_EQ(report.real_uct_votes, 12u);
    for (const CrossTagEvidence& e : report.evidence) EXPECT_TRUE(e.uct_was_visible);
}

// Two candidates each take their own sighting: both CrossTag at 1.0, and the id that sorts first wins.
TEST(CrossTagThreads, EqualConfidencesPutTheSmallerIdFirst) {
    Scene scene;
    scene.constellation.clear();
    scene.constellation.add("B", catalogued("B", 0.08));
    scene.constellation.add("A", catalogued("A", 0.0));
    scene.sight(scene.stored("B"), grid(1));
    scene.sight(scene.stored("A"), grid(2));
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.result, CrossTagResult::CrossTag);
    EXPECT_EQ(report.approved_candidate_id, "A");
    ASSERT_EQ(report.all_candidates.size(), 2u);
    EXPECT_EQ(report.all_candidates[0].candidate_id, "A");
    EXPECT_EQ(report.all_candidates[1].candidate_id, "B");
    for (const CandidateAnalysis& a : report.all_candidates) {
        EXPECT_EQ(a.confidence, 1.0);
        EXPECT_EQ(conclusions(a.evidence), a.candidate_id == "A" ? "CI" : "IC") << a.candidate_id;
    }
}

// The association names satellites by key: one stored under another key is a candidate by its id but never
// approved, so C's own sightings leave nothing conclusive.
TEST(CrossTagThreads, ASatelliteStoredUnderAnotherKeyIsNeverApproved) {
    Scene scene;
    scene.constellation.clear();
    scene.constellation.add("key-of-C", catalogued("C", 0.0));
    const Satellite& c = scene.stored("key-of-C");
    for (int k = 1; k <= 3; ++k) scene.sight(c, grid(k));
    EXPECT_EQ(scene.detect().result, CrossTagResult::NoObservationsDuringProximity);

    // Beside the track's own sightings the vote is still REAL_UCT.
    scene.sight(c, grid(4));
    scene.sight(scene.uct, grid(4), &c);
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.result, CrossTagResult::RealUCT);
    EXPECT_EQ(report.approved_candidate_id, "C");
    EXPECT_EQ(report.inconclusive_votes, 3u);
}

// A track stored in the constellation meets itself and is its own candidate; its sightings are assigned to it.
TEST(CrossTagThreads, ATrackStoredInTheConstellationIsItsOwnCandidate) {
    Scene scene;
    scene.constellation.add("UCT", scene.uct);
    for (int k = 1; k <= 2; ++k) scene.sight(scene.uct, grid(k));
    const CrossTagReport report = scene.detect();
    EXPECT_EQ(report.result, CrossTagResult::CrossTag);
    EXPECT_EQ(report.approved_candidate_id, "UCT");
    EXPECT_EQ(report.reason,
              "Cross-tag detected with 100.0% confidence (2 of 2 conclusive votes) - likely same as UCT");
}

namespace {

// ---- Twins: A and B 0.04 degree apart in one orbit, and a track that is a copy of A ----
//
// Nine sightings of A between the ten-minute grid points of the proximity search's tables, each from a
// ground site looking 45 degrees aslant across A's orbit in its plane, so that an interpolation error along
// the radius shows as well as B's lead along the track.
struct Twins {
    Constellation constellation;
    Satellite a = catalogued("A", 0.0);
    Satellite uct = catalogued("UCT", 0.0);
    Sensor sensor = Sensor::make(0.01);
    std::vector<Observation> observations;

    explicit Twins(const std::string& key_of_a) {
        constellation.add(key_of_a, a);
        constellation.add("B", Satellite::from_tle(leo("B", kStart, 7000.0, 0.0012, 50.0, 30.0, 0.0, 0.04)));
        for (int k = 0; k < 9; ++k) {
            const Epoch at{kStart + (12.0 + 11.0 * k) * TimeSpan::kDaysPerMinute};
            const CartesianState s = *a.get_state_at_epoch(at);
            // The site on a sphere of 6378 km whose line of sight runs along up - ahead: 655.7 km below A
            // and as far ahead of it.
            const double down = 655.7 / s.position.magnitude(), back = 655.7 / s.velocity.magnitude();
            const CartesianVector p = s.position, v = s.velocity;
            const CartesianVector observer{p.x - down * p.x + back * v.x, p.y - down * p.y + back * v.y,
                                           p.z - down * p.z + back * v.z};
            observations.push_back(sighting(sensor, at, observer, s.position));
        }
    }

    CrossTagReport detect() {
        return expect_ok(detect_cross_tags(constellation, uct, observations, kSpanStart, kSpanEnd, std::nullopt,
                                           std::nullopt));
    }

    // The satellite each sighting goes to, by key, after the detection has left its tables in the caches.
    std::map<std::string, int> assignments() const {
        std::map<std::string, int> count;
        for (const ObservationCollection& c : ObservationCollection::get_list(observations))
            for (const ObservationAssociation& a : get_association_report(c, constellation).associations)
                ++count[a.satellite_id];
        return count;
    }
};

}  // namespace

// The proximity search leaves ten-minute tables of A and B, which interpolate their orbit kilometres off;
// the association propagates the element sets instead, so every sighting of A goes to A.
TEST(CrossTagThreads, TwinsSightingsGoToTheSatelliteSighted) {
    Twins twins("A");
    const CrossTagReport report = twins.detect();
    EXPECT_EQ(report.result, CrossTagResult::CrossTag);
    EXPECT_EQ(report.approved_candidate_id, "A");
    EXPECT_EQ(report.cross_tag_votes, 9u);
    EXPECT_EQ(report.all_candidates.size(), 1u);  // B takes no sighting: no conclusive vote
    EXPECT_EQ(twins.assignments(), (std::map<std::string, int>{{"A", 9}}));

    // A under another key is a candidate by its id but never approved: nothing is conclusive.
    Twins keyed("key-of-A");
    const CrossTagReport other = keyed.detect();
    EXPECT_EQ(other.result, CrossTagResult::NoObservationsDuringProximity);
    EXPECT_FALSE(other.approved_candidate_id);
    EXPECT_EQ(keyed.assignments(), (std::map<std::string, int>{{"key-of-A", 9}}));
}
