#include "bodies/constellation_reports.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "../support/fleet.h"
#include "common/internal_failure.h"
#include "elements/ephemeris_walk.h"
#include "events/horizon_access.h"

namespace {

using namespace orvantis;
using orvantis::testing::decaying;
using orvantis::testing::fleet;
using orvantis::testing::fleet_member;
using orvantis::testing::leo;

const double kStart = 21450.0;
const Epoch kT0{kStart};
const Epoch kT1{kStart + 1.0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void expect_same(const std::vector<CloseApproach>& a, const std::vector<CloseApproach>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].primary_id, b[k].primary_id) << k;
        EXPECT_EQ(a[k].secondary_id, b[k].secondary_id) << k;
        EXPECT_EQ(a[k].epoch, b[k].epoch) << k;
        EXPECT_EQ(a[k].distance, b[k].distance) << k;
    }
}

void expect_same(const std::vector<ProximityEvent>& a, const std::vector<ProximityEvent>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].primary_id, b[k].primary_id) << k;
        EXPECT_EQ(a[k].secondary_id, b[k].secondary_id) << k;
        EXPECT_EQ(a[k].start_epoch, b[k].start_epoch) << k;
        EXPECT_EQ(a[k].end_epoch, b[k].end_epoch) << k;
        EXPECT_EQ(a[k].minimum_distance, b[k].minimum_distance) << k;
        EXPECT_EQ(a[k].maximum_distance, b[k].maximum_distance) << k;
    }
}

struct BandCase {
    const char* name;
    Radii p, q;
    double d;
    bool meet;
};

// Radial bands against the threshold, from either side.
TEST(ConstellationReports, OrbitSizeScreen) {
    const std::vector<BandCase> cases = {
        {"overlapping bands", {6930.0, 7070.0}, {7050.0, 7050.0}, 1.0, true},
        {"gap equal to the threshold", {7000.0, 7000.0}, {7100.0, 7100.0}, 100.0, true},
        {"gap wider than the threshold", {7000.0, 7000.0}, {7100.0, 7100.0}, 99.9, false},
        {"gap wider, other side", {7100.0, 7100.0}, {7000.0, 7000.0}, 99.9, false},
        {"eccentric orbit reaching down", {7000.0, 7000.0}, {7008.0, 8992.0}, 10.0, true},
        {"threshold not a number", {7000.0, 7000.0}, {42164.0, 42164.0}, kNaN, true},
        {"band not a number", {7000.0, kNaN}, {42164.0, 42164.0}, 1.0, true},
        {"band that cannot be bounded", Radii{}, {42164.0, 42164.0}, 1.0, true},
    };
    for (const BandCase& c : cases) {
        EXPECT_EQ(radial_bands_meet(c.p, c.q, c.d), c.meet) << c.name;
        EXPECT_EQ(radial_bands_meet(c.q, c.p, c.d), c.meet) << c.name;
    }
}

struct OrbitCase {
    double a, e;
    double slack;  // km: how far beyond the extremes of the lookups the band may reach
};

// The band of a table holds the radius of every lookup in the window (a dense scan of the lookups), and lies
// close to its extremes: a few hundred metres on near-circular orbits, more where a ten-minute step sweeps a
// perigee; a NaN window end gives [0, ∞).
TEST(ConstellationReports, ScreeningBandHoldsTheLookups) {
    for (const OrbitCase c : {OrbitCase{7000.0, 0.001, 0.5}, OrbitCase{7000.0, 0.02, 0.5}, {12000.0, 0.3, 3.0}}) {
        const double e = c.e;
        Satellite s = Satellite::from_tle(leo("E", kStart, c.a, e, 50.0, 0.0, 30.0, 0.0));
        const Ephemeris table =
            *expect_ok(s.get_ephemeris({kStart}, {kStart + 1.0}, TimeSpan{kScreeningStep}, EphemerisUse::Screening));
        const ScreeningWindow window{Epoch{kStart + 0.1}, Epoch{kStart + 0.6}};
        const Radii band = screening_band(table, window);
        double least = kInfinity, greatest = 0.0;
        for (int k = 0; k <= 43200; ++k) {
            const double t = kStart + 0.1 + 0.5 * k / 43200.0;
            const double r = table.get_state_at_epoch({t})->position.magnitude();
            least = std::min(least, r);
            greatest = std::max(greatest, r);
        }
        EXPECT_LE(band.inner, least) << e;
        EXPECT_GE(band.outer, greatest) << e;
        EXPECT_GT(band.inner, least - c.slack) << e;
        EXPECT_LT(band.outer, greatest + c.slack) << e;
    }
    Satellite s = Satellite::from_tle(leo("E", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0));
    const Ephemeris table =
        *expect_ok(s.get_ephemeris({kStart}, {kStart + 1.0}, TimeSpan{kScreeningStep}, EphemerisUse::Screening));
    const Radii open = screening_band(table, {Epoch{kStart}, Epoch{kNaN}});
    EXPECT_EQ(open.inner, 0.0);
    EXPECT_EQ(open.outer, kInfinity);
}

TEST(ConstellationReports, PairSelectionRows) {
    const PairSelection every = PairSelection::every_pair(4);
    EXPECT_EQ(every.rows(), 4u);
    EXPECT_EQ(every.partner_count(0), 3u);
    EXPECT_EQ(every.partner(1, 1), 3u);
    EXPECT_EQ(every.partner_count(3), 0u);

    const PairSelection some = PairSelection::of(4, {{2, 3}, {0, 3}, {0, 1}, {2, 3}});
    EXPECT_EQ(some.rows(), 4u);
    ASSERT_EQ(some.partner_count(0), 2u);
    EXPECT_EQ(some.partner(0, 0), 1u);
    EXPECT_EQ(some.partner(0, 1), 3u);
    EXPECT_EQ(some.partner_count(1), 0u);
    ASSERT_EQ(some.partner_count(2), 1u);  // the duplicate once
    EXPECT_EQ(some.partner(2, 0), 3u);
    EXPECT_EQ(PairSelection::of(0, {}).rows(), 0u);
    for (const IndexPair bad : {IndexPair{1, 1}, IndexPair{2, 1}, IndexPair{0, 4}})
        EXPECT_THROW(PairSelection::of(4, {bad}), InternalFailure);
}

TEST(ConstellationReports, EmptyReportsCarryTheirArguments) {
    Constellation empty;
    Constellation one = fleet(1, kStart);
    Satellite sat = fleet_member(7, kStart);
    const Observatory site = Observatory::make(10.0, 20.0, 0.0);
    for (Constellation* c : {&empty, &one}) {
        const auto ca = expect_ok(get_ca_report_vs_many(*c, kT0, kT1, 1e5));
        EXPECT_TRUE(ca.close_approaches.empty());
        EXPECT_EQ(ca.start, kT0);
        EXPECT_EQ(ca.end, kT1);
        EXPECT_EQ(ca.distance_threshold, 1e5);
        const auto proximity = expect_ok(get_proximity_report_vs_many(*c, kT0, kT1, 1e5));
        EXPECT_TRUE(proximity.events.empty());
        EXPECT_EQ(proximity.distance_threshold, 1e5);
    }
    EXPECT_TRUE(expect_ok(get_ca_report_vs_one(empty, sat, kT0, kT1, 1e5)).close_approaches.empty());
    EXPECT_TRUE(expect_ok(get_proximity_report_vs_one(empty, sat, kT0, kT1, 1e5)).events.empty());
    const auto accesses = expect_ok(get_horizon_access_report(empty, site, kT0, kT1, 5.0, TimeSpan{0.02}));
    EXPECT_TRUE(accesses.accesses.empty());
    EXPECT_EQ(accesses.elevation_threshold, 5.0);
    EXPECT_EQ(accesses.duration_threshold.days, 0.02);
    Constellation other;
    const auto maneuvers = expect_ok(get_maneuver_events(empty, other, kT0, kT1, 10.0, 1.0));
    EXPECT_TRUE(maneuvers.maneuvers.empty());
    EXPECT_EQ(maneuvers.velocity_threshold, 1.0);

    // A primary without an ephemeris gives the empty report.
    Satellite blank = Satellite::make();
    EXPECT_TRUE(expect_ok(get_ca_report_vs_one(one, blank, kT0, kT1, 1e5)).close_approaches.empty());
    EXPECT_TRUE(expect_ok(get_proximity_report_vs_one(one, blank, kT0, kT1, 1e5)).events.empty());
}

// Spans that end at or before their start, or never end, are refused by every report, before any cache changes.
TEST(ConstellationReports, SpansThatDoNotAdvanceAreRefused) {
    Constellation c = fleet(2, kStart);
    Constellation future = fleet(2, kStart);
    Satellite sat = fleet_member(5, kStart);
    const Observatory site = Observatory::make(10.0, 20.0, 0.0);
    const struct {
        Epoch start;
        Epoch end;
        const char* text;
    } spans[] = {
        {kT0, kT0, "End must be after start"},
        {kT1, kT0, "End must be after start"},
        {kT0, Epoch{kInfinity}, "Start and end must be finite"},
        {Epoch{-kInfinity}, kT1, "Start and end must be finite"},
        {Epoch{kStart, TimeSystem::TT}, kT1, "Conversion from TT to UTC not implemented"},
    };
    for (const auto& [start, end, text] : spans) {
        EXPECT_EQ(get_ca_report_vs_one(c, sat, start, end, 10.0).error(), text);
        EXPECT_EQ(get_ca_report_vs_many(c, start, end, 10.0).error(), text);
        EXPECT_EQ(get_proximity_report_vs_one(c, sat, start, end, 10.0).error(), text);
        EXPECT_EQ(get_proximity_report_vs_many(c, start, end, 10.0).error(), text);
        EXPECT_EQ(get_horizon_access_report(c, site, start, end, 5.0, TimeSpan{0.02}).error(), text);
        EXPECT_EQ(get_maneuver_events(c, future, start, end, 10.0, 1.0).error(), text);
    }
    for (double days : {0.0, -0.01, kNaN})
        EXPECT_EQ(get_horizon_access_report(c, site, kT0, kT1, 5.0, TimeSpan{days}).error(),
                  "min_duration must be greater than zero");
    EXPECT_FALSE(sat.ephemeris_cache);
    for (Constellation* side : {&c, &future})
        for (const auto& [key, s] : side->satellites) EXPECT_FALSE(s.ephemeris_cache) << key;
}

// The pair reports equal the pairwise satellite screenings over (i, j), i < j, of the map order, record for
// record; copies of one satellite under two keys form a pair; the ids, not the keys, name the satellites.
TEST(ConstellationReportsThreads, PairReportsEqualPairwiseScreenings) {
    Constellation c = fleet(24, kStart);
    c.add("twin", c.satellites.at("k5"));
    const double d = 400.0;
    const auto ca = expect_ok(get_ca_report_vs_many(c, kT0, kT1, d));
    const auto proximity = expect_ok(get_proximity_report_vs_many(c, kT0, kT1, d));

    const auto order = c.members();
    std::vector<CloseApproach> approaches;
    std::vector<ProximityEvent> events;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            if (auto found = order[i]->get_close_approach(*order[j], kT0, kT1, d)) approaches.push_back(*found);
            const auto report = order[i]->get_proximity_report(*order[j], kT0, kT1, d);
            if (report) events.insert(events.end(), report->events.begin(), report->events.end());
        }
    EXPECT_GE(approaches.size(), 10u);  // crossing planes meet
    EXPECT_GE(events.size(), 6u);       // the trains and the twins stay together
    expect_same(ca.close_approaches, approaches);
    expect_same(proximity.events, events);
    bool twins = false;
    for (const CloseApproach& a : ca.close_approaches)
        twins = twins || (a.primary_id == "S5" && a.secondary_id == "S5" && a.distance == 0.0);
    EXPECT_TRUE(twins);
    for (const auto& [key, s] : c.satellites) EXPECT_EQ(s.ephemeris_cache->get_number_of_states(), 145) << key;
}

// Any selection of pairs gives the events of the exhaustive search for exactly those pairs, in (i, j) order.
TEST(ConstellationReportsThreads, SelectedPairsGiveTheExhaustiveRecords) {
    Constellation c = fleet(20, kStart);
    const auto list = expect_ok(screening_list(c.members(), kT0, kT1, TimeSpan{kScreeningStep}));
    ASSERT_EQ(list.size(), 20u);
    const ScreeningWindow window{kT0, kT1};
    const auto all = search_close_approaches(list, PairSelection::every_pair(list.size()), window, 400.0);
    std::vector<IndexPair> every, odd;
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = list.size() - 1; j > i; --j) {  // given out of order
            every.push_back({i, j});
            if ((i + j) % 2 == 1) odd.push_back({i, j});
        }
    expect_same(search_close_approaches(list, PairSelection::of(list.size(), every), window, 400.0), all);

    std::vector<CloseApproach> expected;
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if ((i + j) % 2 == 0) continue;
            for (const CloseApproach& a : all)
                if (a.primary_id == list[i].satellite->id && a.secondary_id == list[j].satellite->id)
                    expected.push_back(a);
        }
    ASSERT_FALSE(expected.empty());
    expect_same(search_close_approaches(list, PairSelection::of(list.size(), odd), window, 400.0), expected);
    const auto proximity = search_proximity_events(list, PairSelection::every_pair(list.size()), window, 400.0);
    expect_same(search_proximity_events(list, PairSelection::of(list.size(), every), window, 400.0), proximity);
}

// On a crowded fleet of a few hundred satellites (groups crossing at their nodes, trains, twins), the pair
// reports, which search only the candidates of the broad phase, equal the exhaustive search of every pair,
// record for record, for thresholds small and large.
TEST(ConstellationReportsThreads, BroadPhaseGivesTheRecordsOfEveryPair) {
    Constellation c;
    for (const TLE& tle : orvantis::testing::crowded_fleet(kStart))
        c.add("k" + tle.satellite_id, Satellite::from_tle(tle));
    const ScreeningWindow window{kT0, kT1};
    for (const double d : {5.0, 60.0}) {
        const auto ca = expect_ok(get_ca_report_vs_many(c, kT0, kT1, d));
        const auto proximity = expect_ok(get_proximity_report_vs_many(c, kT0, kT1, d));
        const auto list = expect_ok(screening_list(c.members(), kT0, kT1, TimeSpan{kScreeningStep}));
        const PairSelection every = PairSelection::every_pair(list.size());
        const auto approaches = search_close_approaches(list, every, window, d);
        EXPECT_GT(approaches.size(), 100u) << d;
        expect_same(ca.close_approaches, approaches);
        const auto events = search_proximity_events(list, every, window, d);
        EXPECT_GT(events.size(), 10u) << d;
        expect_same(proximity.events, events);
    }
}

// The approaches as unordered pairs of ids, whatever the order of the list they came from (a search with the
// sides swapped gives the same instant and distance).
std::vector<std::tuple<std::string, std::string, double, double>> unordered(const CloseApproachReport& report) {
    std::vector<std::tuple<std::string, std::string, double, double>> pairs;
    for (const CloseApproach& a : report.close_approaches)
        pairs.emplace_back(std::min(a.primary_id, a.secondary_id), std::max(a.primary_id, a.secondary_id),
                           a.epoch.days_since_1950, a.distance);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Reports started at once from several threads all nest their loops on the one pool, which works on other
// tasks while a loop waits: every one ends, with the records of a lone run.
TEST(ConstellationReportsThreads, ReportsFromSeveralThreadsAtOnce) {
    Constellation lone = fleet(16, kStart);
    const auto expected = unordered(expect_ok(get_ca_report_vs_many(lone, kT0, kT1, 400.0)));
    ASSERT_FALSE(expected.empty());
    std::vector<Constellation> fleets;
    for (int t = 0; t < 6; ++t) fleets.push_back(fleet(16, kStart));
    std::vector<std::optional<CloseApproachReport>> reports(fleets.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < fleets.size(); ++t)
        threads.emplace_back([&, t] { reports[t] = expect_ok(get_ca_report_vs_many(fleets[t], kT0, kT1, 400.0)); });
    for (auto& thread : threads) thread.join();
    for (const auto& report : reports) EXPECT_EQ(unordered(*report), expected);
}

// Against one satellite: no pairing of a satellite with itself in the close-approach report, but a proximity
// event with itself; the stored satellites' caches are filled only by the proximity report.
TEST(ConstellationReportsThreads, OneAgainstTheConstellation) {
    Constellation c = fleet(12, kStart);
    Satellite sat = c.satellites.at("k3");
    const double d = 1000.0;
    const auto ca = expect_ok(get_ca_report_vs_one(c, sat, kT0, kT1, d));
    ASSERT_TRUE(sat.ephemeris_cache);
    for (const auto& [key, s] : c.satellites) EXPECT_FALSE(s.ephemeris_cache) << key;

    std::vector<CloseApproach> expected;
    for (auto& [key, stored] : c.satellites) {
        Satellite copy = stored;
        if (copy.id == sat.id) continue;
        if (auto found = sat.get_close_approach(copy, kT0, kT1, d)) expected.push_back(*found);
    }
    ASSERT_GE(expected.size(), 2u);
    ASSERT_EQ(ca.close_approaches.size(), expected.size());
    for (const CloseApproach& a : ca.close_approaches) {
        EXPECT_EQ(a.primary_id, "S3");
        EXPECT_NE(a.secondary_id, "S3");
        bool matched = false;
        for (const CloseApproach& e : expected)
            matched = matched || (e.secondary_id == a.secondary_id && e.epoch == a.epoch && e.distance == a.distance);
        EXPECT_TRUE(matched) << a.secondary_id;
    }

    const auto proximity = expect_ok(get_proximity_report_vs_one(c, sat, kT0, kT1, d));
    std::vector<ProximityEvent> events;
    for (Satellite* stored : c.members()) {
        const auto report = sat.get_proximity_report(*stored, kT0, kT1, d);
        if (report) events.insert(events.end(), report->events.begin(), report->events.end());
    }
    expect_same(proximity.events, events);
    bool itself = false;
    for (const ProximityEvent& e : proximity.events) itself = itself || (e.secondary_id == "S3");
    EXPECT_TRUE(itself);
    for (const auto& [key, s] : c.satellites) EXPECT_TRUE(s.ephemeris_cache) << key;
}

// A satellite without a Keplerian state never enters a close-approach report, but does enter proximity reports.
TEST(ConstellationReportsThreads, KeplerianStateNeededForCloseApproachesOnly) {
    Constellation c;
    c.add("a", Satellite::from_tle(leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)));
    Satellite bare = Satellite::from_tle(leo("B", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.5));
    bare.keplerian_state.reset();
    c.add("b", bare);
    EXPECT_TRUE(expect_ok(get_ca_report_vs_many(c, kT0, kT1, 1e4)).close_approaches.empty());
    EXPECT_EQ(expect_ok(get_proximity_report_vs_many(c, kT0, kT1, 1e4)).events.size(), 1u);
    Satellite sat = Satellite::from_tle(leo("C", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 1.0));
    const auto ca = expect_ok(get_ca_report_vs_one(c, sat, kT0, kT1, 1e4));
    ASSERT_EQ(ca.close_approaches.size(), 1u);
    EXPECT_EQ(ca.close_approaches[0].secondary_id, "A");
    EXPECT_EQ(expect_ok(get_proximity_report_vs_one(c, sat, kT0, kT1, 1e4)).events.size(), 2u);
}

// Accesses grouped by satellite in map order, each group as the single-satellite report finds it; a satellite
// never above the mask adds nothing. Passes of medium orbits outlast the 30 minutes asked for.
TEST(ConstellationReportsThreads, HorizonAccessesPerSatellite) {
    Constellation c;
    for (int k = 0; k < 6; ++k)
        c.add("m" + std::to_string(k),
              Satellite::from_tle(leo("M" + std::to_string(k), kStart, 15000.0, 0.01, 55.0, 60.0 * k, 0.0, 47.0 * k)));
    c.add("equatorial", Satellite::from_tle(leo("EQ", kStart, 7000.0, 0.001, 0.0, 0.0, 0.0, 0.0)));
    const Observatory site = Observatory::make(40.0, -105.0, 1.6);
    const TimeSpan min_duration{30.0 * TimeSpan::kDaysPerMinute};
    const auto report = expect_ok(get_horizon_access_report(c, site, kT0, kT1, 10.0, min_duration));
    EXPECT_EQ(report.elevation_threshold, 10.0);
    EXPECT_EQ(report.duration_threshold.days, min_duration.days);

    std::vector<HorizonAccess> expected;
    for (Satellite* s : c.members()) {
        const auto single = expect_ok(get_observatory_access_report(*s, {site}, kT0, kT1, 10.0, min_duration));
        ASSERT_TRUE(single);
        expected.insert(expected.end(), single->accesses.begin(), single->accesses.end());
    }
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(report.accesses.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(report.accesses[k].satellite_id, expected[k].satellite_id) << k;
        EXPECT_EQ(report.accesses[k].observatory_id, site.id) << k;
        EXPECT_EQ(report.accesses[k].start.epoch, expected[k].start.epoch) << k;
        EXPECT_EQ(report.accesses[k].end.epoch, expected[k].end.epoch) << k;
        EXPECT_EQ(report.accesses[k].start.elements.azimuth, expected[k].start.elements.azimuth) << k;
    }
    for (const HorizonAccess& a : report.accesses) EXPECT_NE(a.satellite_id, "EQ");  // below a site at 40 N
}

// SGP4 follows a decaying orbit over the whole window but gives up within the step after its end: the satellite
// stays in every screening, its table ending where SGP4 loses it (within a second), after the window's end.
TEST(ConstellationReportsThreads, AnOrbitFallingJustAfterTheWindowIsScreened) {
    const double minute = TimeSpan::kDaysPerMinute;
    const Epoch end{kStart + 29.0 * minute};                 // SGP4 gives up 31.6 minutes after kStart
    const Epoch start{end.days_since_1950 - 45.0 * minute};  // grid points 40 and 50 minutes on: before and after
    const Satellite d = Satellite::from_tle(decaying("D", kStart));
    Satellite twin = d;  // a copy under another id
    twin.id = "twin";
    Constellation c, later;
    for (Constellation* side : {&c, &later}) {
        side->add("d", d);
        side->add("twin", twin);
    }
    Satellite sat = d;

    const auto list = expect_ok(screening_list(c.members(), start, end, TimeSpan{kScreeningStep}));
    ASSERT_EQ(list.size(), 2u);
    for (const ScreeningEntry& entry : list) {
        const double last = entry.ephemeris.get_epoch_bounds()->second.days_since_1950;
        EXPECT_GT(last, end.days_since_1950);
        EXPECT_TRUE(d.get_state_at_epoch(Epoch{last}));
        EXPECT_FALSE(d.get_state_at_epoch(Epoch{last + TimeSpan::kDaysPerSecond}));
    }
    EXPECT_EQ(expect_ok(get_ca_report_vs_many(c, start, end, 1.0)).close_approaches.size(), 1u);
    EXPECT_EQ(expect_ok(get_proximity_report_vs_many(c, start, end, 1.0)).events.size(), 1u);
    EXPECT_EQ(expect_ok(get_ca_report_vs_one(c, sat, start, end, 1.0)).close_approaches.size(), 1u);  // the twin
    EXPECT_EQ(expect_ok(get_proximity_report_vs_one(c, sat, start, end, 1.0)).events.size(), 2u);
    EXPECT_EQ(expect_ok(get_maneuver_events(c, later, start, end, 1.0, 0.0)).maneuvers.size(), 2u);
}

// SGP4 gives up on a decaying orbit 31.6 minutes into the window: its table ends there (within a second), after the
// last grid point before, the pair reports screen it up to there (with its twin, which decays alike), the broad
// phase pairs it with no satellite it never comes near, and the horizon report leaves it out.
TEST(ConstellationReportsThreads, AnOrbitFallingInsideTheWindowIsScreenedUpToItsLastState) {
    const Epoch end{kStart + 0.1};
    Satellite d = Satellite::from_tle(decaying("D", kStart));
    // The last instant that SGP4 propagates, to a microsecond.
    double last = walk_point(kStart, kScreeningStep, 3), lost = walk_point(kStart, kScreeningStep, 4);
    while ((lost - last) / TimeSpan::kDaysPerSecond > 1e-6)
        (d.get_state_at_epoch(Epoch{(last + lost) / 2.0}) ? last : lost) = (last + lost) / 2.0;
    Satellite twin = d;
    twin.id = "twin";
    Constellation c;
    c.add("d", d);
    c.add("twin", twin);
    c.add("low", Satellite::from_tle(leo("L", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)));
    c.add("geo", Satellite::from_tle(leo("G", kStart, 42164.0, 0.0, 0.0, 0.0, 0.0, 0.0)));

    const auto list = expect_ok(screening_list(c.members(), kT0, end, TimeSpan{kScreeningStep}));
    ASSERT_EQ(list.size(), 4u);
    std::vector<Ephemeris> tables;
    std::vector<std::size_t> falling;  // indices of D and its twin
    for (const ScreeningEntry& entry : list) {
        const double table_end = entry.ephemeris.get_epoch_bounds()->second.days_since_1950;
        if (entry.satellite->id == "D" || entry.satellite->id == "twin") {
            falling.push_back(tables.size());
            EXPECT_LE(table_end, last) << entry.satellite->id;
            EXPECT_GT(table_end, last - TimeSpan::kDaysPerSecond) << entry.satellite->id;
        } else {
            EXPECT_GE(table_end, end.days_since_1950 - kEpochTolerance) << entry.satellite->id;
        }
        tables.push_back(entry.ephemeris);
    }
    ASSERT_EQ(falling.size(), 2u);
    const std::vector<IndexPair> expected = {{falling[0], falling[1]}};
    EXPECT_EQ(close_approach_candidates(tables, ScreeningWindow{kT0, end}, 1.0), expected);

    const auto approaches = expect_ok(get_ca_report_vs_many(c, kT0, end, 1.0)).close_approaches;
    ASSERT_EQ(approaches.size(), 1u);
    EXPECT_EQ(approaches[0].primary_id, list[falling[0]].satellite->id);
    EXPECT_EQ(approaches[0].secondary_id, list[falling[1]].satellite->id);
    EXPECT_LE(approaches[0].epoch.days_since_1950, last + kEpochTolerance);
    const auto events = expect_ok(get_proximity_report_vs_many(c, kT0, end, 1.0)).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start_epoch, kT0);
    EXPECT_EQ(events[0].end_epoch, list[falling[0]].ephemeris.get_epoch_bounds()->second);
    EXPECT_EQ(events[0].maximum_distance, 0.0);
    Satellite sat = d;
    EXPECT_EQ(expect_ok(get_ca_report_vs_one(c, sat, kT0, end, 1.0)).close_approaches.size(), 1u);
    EXPECT_EQ(expect_ok(get_proximity_report_vs_one(c, sat, kT0, end, 1.0)).events.size(), 2u);

    const auto accessed = expect_ok(
        screening_list(c.members(), kT0, end, TimeSpan{kScreeningStep}, EphemerisUse::HorizonAccess));
    ASSERT_EQ(accessed.size(), 2u);
    for (const ScreeningEntry& entry : accessed) EXPECT_TRUE(entry.satellite->id == "L" || entry.satellite->id == "G");
}

// Maneuvers are matched by key: a satellite stored under another key in the later constellation, or present
// only there, gives none. Both constellations' caches are filled.
TEST(ConstellationReportsThreads, ManeuversMatchedByKey) {
    // The later element set lies 1 km higher and starts 6 km ahead: the satellite passes 1 km below it.
    const auto member = [](const char* id, double a, double raan, double anomaly) {
        return Satellite::from_tle(leo(id, kStart, a, 0.0, 50.0, raan, 0.0, anomaly));
    };
    Constellation now, later;
    now.add("burnt", member("M", 7000.0, 0.0, 0.0));
    later.add("burnt", member("M", 7001.0, 0.0, 0.05));
    now.add("coasting", member("C", 7000.0, 90.0, 0.0));
    later.add("coasting", member("C", 7000.0, 90.0, 0.0));
    now.add("renamed", member("R", 7000.0, 180.0, 0.0));
    later.add("other key", member("R", 7001.0, 180.0, 0.05));
    later.add("new", member("N", 7001.0, 270.0, 0.05));

    const double d = 10.0, v = 0.1;
    const auto report = expect_ok(get_maneuver_events(now, later, kT0, kT1, d, v));
    const auto single = now.satellites.at("burnt").get_maneuver_event(later.satellites.at("burnt"), kT0, kT1, d, v);
    ASSERT_TRUE(single);
    ASSERT_EQ(report.maneuvers.size(), 1u);
    EXPECT_EQ(report.maneuvers[0].satellite_id, "M");
    EXPECT_EQ(report.maneuvers[0].epoch, single->epoch);
    EXPECT_EQ(report.maneuvers[0].delta_v.y, single->delta_v.y);
    EXPECT_TRUE(now.satellites.at("renamed").get_maneuver_event(later.satellites.at("other key"), kT0, kT1, d, v));
    for (Constellation* side : {&now, &later})
        for (const auto& [key, s] : side->satellites) EXPECT_TRUE(s.ephemeris_cache) << key;
}

}  // namespace
