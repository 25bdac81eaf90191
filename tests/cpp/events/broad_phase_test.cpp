#include "events/broad_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../support/fleet.h"
#include "../support/tables.h"
#include "bodies/satellite.h"
#include "common/pool.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::crowded_fleet;
using orvantis::testing::tabulate;

const double kStart = 21450.0;
const double kMinute = TimeSpan::kDaysPerMinute;
using PairSet = std::set<IndexPair>;

// The screening list of the fleet over [start, end], as the reports build it: every fifth satellite reuses a
// one-minute cache over a longer span; a few tables reach past the end to the next ten-minute grid point, and
// a few begin late or end early, so the lookups answer their nearest ends inside the window.
std::vector<Ephemeris> screening_list(const std::vector<TLE>& tles, double start, double end) {
    std::vector<Ephemeris> list;
    for (std::size_t k = 0; k < tles.size(); ++k) {
        const TLE& tle = tles[k];
        if (k % 31 == 1) {
            list.push_back(tabulate(tle, start, kScreeningStep, end + kScreeningStep));
            continue;
        }
        if (k % 37 == 2) {
            list.push_back(k % 2 == 0 ? tabulate(tle, start + 0.21, kScreeningStep, end)
                                      : tabulate(tle, start, kScreeningStep, end - 0.3));
            continue;
        }
        Satellite s = Satellite::from_tle(tle);
        if (k % 5 == 0) (void)expect_ok(s.get_ephemeris({start - 0.05}, {end + 0.05}, TimeSpan{kMinute}));
        const auto e = expect_ok(s.get_ephemeris({start}, {end}, TimeSpan{kScreeningStep}, EphemerisUse::Screening));
        if (!e) internal_failure("A generated satellite without an ephemeris");
        if (k % 5 == 0 && e->get_number_of_states() < (end - start) / kMinute)
            internal_failure("The one-minute cache was not reused");
        list.push_back(*e);
    }
    return list;
}

template <class Search>
PairSet reported(const std::vector<Ephemeris>& list, Search search) {
    const std::size_t n = list.size();
    std::vector<char> hit(n * n, 0);
    pool::parallel_for(n, [&](std::size_t i) {
        for (std::size_t j = i + 1; j < n; ++j) hit[i * n + j] = search(list[i], list[j]);
    });
    PairSet pairs;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (hit[i * n + j]) pairs.emplace(i, j);
    return pairs;
}

// Pairs whose two lookups come closer than the threshold at one of the instants.
PairSet near_at(const std::vector<Ephemeris>& list, const std::vector<double>& instants, double threshold) {
    PairSet pairs;
    std::vector<CartesianVector> p(list.size());
    for (double t : instants) {
        for (std::size_t i = 0; i < list.size(); ++i) p[i] = list[i].get_state_at_epoch({t})->position;
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (p[i].distance(p[j]) < threshold) pairs.emplace(i, j);
    }
    return pairs;
}

void expect_within(const PairSet& part, const PairSet& whole, const char* what) {
    std::vector<IndexPair> missing;
    std::set_difference(part.begin(), part.end(), whole.begin(), whole.end(), std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " " << what << " pairs missing, the first ("
                                 << (missing.empty() ? 0 : missing[0].i) << ", " << (missing.empty() ? 0 : missing[0].j)
                                 << ")";
}

struct Window {
    double start;
    double end;
    double threshold;
};

// On the generated fleet, for whole and broken-step windows and two thresholds: every pair that the exhaustive
// close-approach search reports is a candidate, and so is every pair that comes within the threshold at any of
// many instants up to a step past the window's end (where a search that refines to the end of its last step
// may still look); the candidates are a small share of all pairs. Candidates come in (i, j) order.
TEST(BroadPhaseThreads, CloseApproachCandidatesHoldEveryReportedPair) {
    const std::vector<TLE> tles = crowded_fleet(kStart);
    std::mt19937_64 random(99);
    for (const Window w : {Window{kStart, kStart + 1.0, 5.0}, Window{kStart + 0.013, kStart + 0.9, 25.0}}) {
        const std::vector<Ephemeris> list = screening_list(tles, w.start, w.end);
        const ScreeningWindow window{Epoch{w.start}, Epoch{w.end}};
        const std::vector<IndexPair> candidates = close_approach_candidates(list, window, w.threshold);
        ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        ASSERT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
        const PairSet candidate_set(candidates.begin(), candidates.end());

        const PairSet exhaustive = reported(list, [&](const Ephemeris& a, const Ephemeris& b) {
            return get_close_approach(a, b, w.threshold, window).has_value();
        });
        std::uniform_real_distribution<double> instant(w.start, w.end + kScreeningStep);
        std::vector<double> instants{w.start, w.end, w.end + kScreeningStep};
        for (int k = 0; k < 1000; ++k) instants.push_back(instant(random));
        const PairSet near = near_at(list, instants, w.threshold);

        EXPECT_GT(exhaustive.size(), 150u) << w.threshold;  // a fleet with many approaches
        expect_within(exhaustive, candidate_set, "reported");
        expect_within(near, candidate_set, "near");
        const std::size_t all = list.size() * (list.size() - 1) / 2;
        EXPECT_LT(candidates.size() * 20, all) << candidates.size() << " of " << all;
        for (const auto& [i, j] : candidates) ASSERT_LT(i, j);
    }
}

// Two satellites in planes 10° apart reach their common node together three minutes in, where their ten-minute
// tables pass 3.7 km apart, nearly all of it in radius. So compact a fleet screens in sub-intervals of seconds,
// whose shells keep the two more than half of the 5 km threshold apart: only a reach of the whole threshold
// makes them a candidate.
TEST(BroadPhaseThreads, PairWithinTheThresholdButBeyondHalfOfIt) {
    std::vector<Ephemeris> list;
    for (const TLE& tle : {orvantis::testing::leo("A", kStart, 7300.0, 0.0, 50.0, 200.0, 0.0, 350.0),
                           orvantis::testing::leo("B", kStart, 7301.25, 0.0, 60.0, 200.0, 0.0, 350.02)})
        list.push_back(*expect_ok(Satellite::from_tle(tle).get_ephemeris({kStart}, {kStart + 0.2},
                                                                         TimeSpan{kScreeningStep},
                                                                         EphemerisUse::Screening)));
    const ScreeningWindow window{Epoch{kStart}, Epoch{kStart + 0.2}};
    const auto approach = get_close_approach(list[0], list[1], 5.0, window);
    ASSERT_TRUE(approach);
    EXPECT_GT(approach->distance, 3.5);
    EXPECT_LT(approach->distance, 4.0);
    EXPECT_EQ(close_approach_candidates(list, window, 5.0), (std::vector<IndexPair>{{0, 1}}));
}

// Proximity: the candidates are exactly the pairs within the threshold at the search's first instant, which
// is the latest of the window's start and both first epochs, so the late tables meet the others at their own
// first epochs; they hold every pair that the exhaustive search reports.
TEST(BroadPhaseThreads, ProximityCandidatesAreThePairsNearAtTheFirstInstant) {
    const std::vector<TLE> tles = crowded_fleet(kStart);
    const double start = kStart + 0.013, end = kStart + 0.9;
    const std::vector<Ephemeris> list = screening_list(tles, start, end);
    const ScreeningWindow window{Epoch{start}, Epoch{end}};
    for (double threshold : {5.0, 40.0}) {
        const std::vector<IndexPair> candidates = proximity_candidates(list, window, threshold);
        ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        PairSet expected;
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const double first = std::max({start, list[i].get_epoch_bounds()->first.days_since_1950,
                                               list[j].get_epoch_bounds()->first.days_since_1950});
                const auto a = list[i].get_state_at_epoch({first});
                const auto b = list[j].get_state_at_epoch({first});
                if (a->position.distance(b->position) <= threshold) expected.emplace(i, j);
            }
        EXPECT_EQ(PairSet(candidates.begin(), candidates.end()), expected) << threshold;
        const PairSet exhaustive = reported(list, [&](const Ephemeris& a, const Ephemeris& b) {
            return get_proximity_event(a, b, threshold, window).has_value();
        });
        EXPECT_GT(exhaustive.size(), 20u);
        expect_within(exhaustive, expected, "proximity");
    }
}

TEST(BroadPhaseThreads, Thresholds) {
    const std::vector<TLE> tles = crowded_fleet(kStart);
    std::vector<TLE> few(tles.begin(), tles.begin() + 12);  // one group: every pair meets at the node
    const std::vector<Ephemeris> list = screening_list(few, kStart, kStart + 0.2);
    const ScreeningWindow window{Epoch{kStart}, Epoch{kStart + 0.2}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double threshold;
        std::size_t close_approach;  // candidates
        std::size_t proximity;
    };
    const std::size_t all = 66;
    for (const Case c : {Case{0.0, 0, 0}, Case{-1.0, 0, 0}, Case{-0.0, 0, 0}, Case{nan, 0, all}, Case{inf, all, all},
                         Case{1e300, all, all}}) {
        EXPECT_EQ(close_approach_candidates(list, window, c.threshold).size(), c.close_approach) << c.threshold;
        EXPECT_EQ(proximity_candidates(list, window, c.threshold).size(), c.proximity) << c.threshold;
    }
    // Threshold 0 in proximity: only equal positions; the group starts 1.2 km apart along track.
    EXPECT_TRUE(proximity_candidates(list, window, 0.0).empty());
    EXPECT_TRUE(close_approach_candidates({list[0]}, window, 5.0).empty());
    EXPECT_TRUE(close_approach_candidates({}, window, 5.0).empty());
}

// A window with a NaN end scans nothing; a reversed one leaves no instant for any pair.
TEST(BroadPhaseThreads, Windows) {
    const std::vector<TLE> tles = crowded_fleet(kStart);
    std::vector<TLE> few(tles.begin(), tles.begin() + 12);
    const std::vector<Ephemeris> list = screening_list(few, kStart, kStart + 0.2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(close_approach_candidates(list, {Epoch{nan}, Epoch{kStart + 0.2}}, 50.0).empty());
    EXPECT_TRUE(close_approach_candidates(list, {Epoch{kStart}, Epoch{nan}}, 50.0).empty());
    EXPECT_TRUE(close_approach_candidates(list, {Epoch{kStart + 0.2}, Epoch{kStart}}, 50.0).empty());
    // Open ends: the tables' own spans.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(close_approach_candidates(list, {Epoch{-inf}, Epoch{inf}}, 50.0),
              close_approach_candidates(list, {Epoch{kStart}, Epoch{kStart + 0.2}}, 50.0));
    // A NaN start in proximity: every first instant is NaN, where the lookups answer the last states.
    const auto at_nan = proximity_candidates(list, {Epoch{nan}, Epoch{kStart + 0.2}}, 1e4);
    auto last_state = [&](std::size_t k) { return list[k].get_state_at_epoch(list[k].get_epoch_bounds()->second); };
    for (const auto& [i, j] : at_nan) EXPECT_LE(last_state(i)->position.distance(last_state(j)->position), 1e4);
    EXPECT_FALSE(at_nan.empty());
}

// One table in two places of the list, a table whose lock is poisoned and a table with a NaN state: the
// shared table is locked once and pairs with its copy, the poisoned one pairs with nothing (its searches
// report nothing), the one that cannot be bounded with everything else.
TEST(BroadPhaseThreads, SharedPoisonedAndUnboundedTables) {
    const std::vector<TLE> tles = crowded_fleet(kStart);
    std::vector<TLE> few(tles.begin(), tles.begin() + 4);
    std::vector<Ephemeris> list = screening_list(few, kStart, kStart + 0.2);
    list.push_back(list[1]);  // index 4
    // A spacing from a UT1 epoch to a UTC one cannot be converted: the writer fails under the lock.
    CartesianState in_ut1 = *list[0].get_state_at_epoch({kStart});
    in_ut1.epoch.time_system = TimeSystem::UT1;
    const Ephemeris poisoned = Ephemeris::make("P", std::nullopt, in_ut1);
    EXPECT_THROW(poisoned.add_state(*list[0].get_state_at_epoch({kStart + 0.01})), InternalFailure);
    list.push_back(poisoned);  // index 5
    Ephemeris broken = tabulate(tles[200], kStart, kScreeningStep, kStart + 0.2);
    CartesianState bad = *broken.get_state_at_epoch({kStart + kScreeningStep});
    bad.position.x = std::numeric_limits<double>::quiet_NaN();
    broken.add_state(bad);
    list.push_back(broken);  // index 6
    const ScreeningWindow window{Epoch{kStart}, Epoch{kStart + 0.2}};

    const auto candidates = close_approach_candidates(list, window, 5.0);
    const PairSet set(candidates.begin(), candidates.end());
    EXPECT_TRUE(set.count({1, 4}));
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 5) {
            EXPECT_FALSE(set.count({std::min(i, std::size_t{5}), std::max(i, std::size_t{5})})) << i;
        }
        if (i != 5 && i != 6) {
            EXPECT_TRUE(set.count({i, 6})) << i;
        }
    }
    const auto near = proximity_candidates(list, window, 5.0);
    EXPECT_TRUE(std::find(near.begin(), near.end(), IndexPair{1, 4}) != near.end());
    for (const auto& [i, j] : near) EXPECT_NE(j, 5u);
}

}  // namespace
