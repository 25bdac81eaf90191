#include "estimation/cross_tag.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace orvantis;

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
    const std::vector<Observation> observations = {observation("late", kStart + 0.35),
                                                   observation("early", kStart + 0.1),
                                                   observation("both", kStart + 0.25),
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
        {true, 1, false, kRealUctVote},     {true, 2, true, kRealUctVote},         {false, 0, true, kCrossTagVote},
        {true, 0, true, kCrossTagVote},     {false, 1, true, kInconclusiveVote},   {true, 0, false, kInconclusiveVote},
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
        {"RRC", CrossTagResult::RealUCT, 2.0 / 3.0, 2, 1, 0},
        {"CCI", CrossTagResult::CrossTag, 1.0, 0, 2, 1},
        {"R", CrossTagResult::RealUCT, 1.0, 1, 0, 0},
        {"RCCC", CrossTagResult::RealUCT, 0.25, 1, 3, 0},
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
