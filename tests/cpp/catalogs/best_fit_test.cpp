/*
 * Tests the best-fit path, which builds one new set from a catalog's element sets. The path orders
 * the sets newest first with newest_first and samples each set every ten minutes back from its
 * epoch with simulate_observations. fit_forces chooses whether drag and SRP are estimated, and
 * TLECatalog::fit_best_tle runs the whole chain. The helpers build sets through TLE::make, which
 * validates them, or edit copies directly to get values the library would refuse. Each test states
 * its expected order, step counts, tolerances and error texts.
 */
#include "catalogs/best_fit.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "catalogs/tle_catalog.h"
#include "saal/elements.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::distance;

// Epoch day count since 1950 shared by most sets below.
constexpr double kStart = 21450.0;
constexpr double kMinute = TimeSpan::kDaysPerMinute;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Semi-major axes (km) of drag-free sets at e = 0.01, i = 51.6°: a Kozai mean motion of 15 rev/day (a period
// of 96 minutes), and one whose Brouwer period lies 0.005 minute above 100 minutes and Kozai period as far
// below.
constexpr double kFifteenPerDay = 6945.0;
constexpr double kAboutHundredMinutes = 7136.9;

// Builds a set that TLE::make accepted, since expect_ok fails the test otherwise; only the epoch,
// semi-major axis, element type, time system and forces vary, and the id doubles as the name.
TLE element_set(const std::string& id, double epoch, double a, KeplerianType type = KeplerianType::MeanKozaiGP,
                TimeSystem system = TimeSystem::UTC, ForceProperties forces = {0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0}) {
    const KeplerianState state{{a, 0.01, 51.6, 10.0, 20.0, 30.0}, Epoch{epoch, system}, type, ReferenceFrame::TEME};
    return expect_ok(TLE::make(id, 90000, id, Classification::Unclassified, "", state, forces));
}

// The same record with fields the library would have refused.
TLE changed(TLE tle, double epoch, double a) {
    // The copy is edited after construction, so no validation runs on these fields.
    tle.keplerian_state.epoch.days_since_1950 = epoch;
    tle.keplerian_state.elements.semi_major_axis = a;
    return tle;
}

// Reduces sets to their satellite ids so that an order can be compared in one assertion.
std::vector<std::string> ids(const std::vector<TLE>& sets) {
    std::vector<std::string> out;
    for (const TLE& tle : sets) out.push_back(tle.satellite_id);
    return out;
}

TEST(BestFit, TheSetsAreTakenNewestFirstByTheirDayCountsAsStored) {
    // Day counts compared as numbers although TAI runs ahead of UTC; equal ones keep their order (enough of them
    // that an unstable sort would not).
    std::vector<TLE> sets{element_set("old", kStart - 100.0, 7000.0),
                          element_set("tai", kStart + 1e-4, 7000.0, KeplerianType::MeanKozaiGP, TimeSystem::TAI)};
    // Tie order: the TAI set's count is largest, then the 40 equal counts in insertion order.
    std::vector<std::string> expected{"tai"};
    for (int k = 0; k < 40; ++k) {
        sets.push_back(element_set("equal " + std::to_string(k), kStart, 7000.0));
        expected.push_back(sets.back().satellite_id);
        // Each older set sits at kStart - 1 - k, so larger k is older: 0, 8, 16, 24 and 32 come
        // out in that order.
        if (k % 8 == 0) sets.push_back(element_set("older " + std::to_string(k), kStart - 1.0 - k, 7000.0));
    }
    for (int k = 0; k < 40; k += 8) expected.push_back("older " + std::to_string(k));
    expected.push_back("old");
    EXPECT_EQ(ids(expect_ok(newest_first(sets))), expected);
}

TEST(BestFit, SetsWithoutOrderOrWindowAreRefusedBeforeTheSort) {
    const TLE good = element_set("good", kStart, 7000.0);
    const TLE brouwer = element_set("bad", kStart, 7000.0, KeplerianType::MeanBrouwerGP);
    const TLE kozai = element_set("bad", kStart, 7000.0);
    struct Case {
        TLE bad;
        const char* text;
    };
    const Case cases[] = {
        {changed(kozai, kNaN, 7000.0), "TLE epoch is not a number in TLE bad"},
        {changed(brouwer, kNaN, 7000.0), "TLE epoch is not a number in TLE bad"},
        {changed(brouwer, kStart, 0.0), "Invalid mean motion in TLE bad"},    // infinite
        {changed(kozai, kStart, -7000.0), "Invalid mean motion in TLE bad"},  // not a number
        {changed(kozai, kStart, kNaN), "Invalid mean motion in TLE bad"},
        {changed(brouwer, kStart, kInfinity), "Invalid mean motion in TLE bad"},  // zero
        {changed(kozai, kStart, 2.2e6), "Invalid mean motion in TLE bad"},        // a revolution in 376 days
    };
    for (const Case& c : cases) {
        // The third set is invalid too, yet the error names the second: sets are checked in the
        // order given and the first fault is the one reported.
        const auto sorted = newest_first({good, c.bad, changed(element_set("later", kStart, 7000.0), kNaN, 0.0)});
        ASSERT_FALSE(sorted.ok()) << c.text;
        EXPECT_EQ(sorted.error(), c.text);
    }
}

TEST(BestFit, EachSetIsObservedOverThePeriodBeforeItsEpochDownToTheNextOlderOne) {
    // (set, minutes before its epoch) of each observation in order.
    using Expected = std::vector<std::pair<std::size_t, int>>;
    struct Case {
        const char* what;
        std::vector<TLE> sets;
        Expected expected;
    };
    // Steps 0, 10, … up to and including to; back(0, 90) gives ten entries, the last 90 minutes
    // back, since 100 would pass a 96-minute period.
    const auto back = [](std::size_t set, int to) {
        Expected out;
        for (int m = 0; m <= to; m += 10) out.emplace_back(set, m);
        return out;
    };
    // Concatenates two expectations, newer set's steps first.
    const auto both = [](Expected a, const Expected& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TLE newer = element_set("newer", kStart, kFifteenPerDay);
    const auto older = [](double epoch) { return element_set("older", epoch, kFifteenPerDay); };
    const double thirty = kStart - 30 * kMinute;
    const Case cases[] = {
        {"one set at 15 rev/day", {newer}, back(0, 90)},
        {"an older epoch 30 minutes back", {newer, older(thirty)}, both(back(0, 30), back(1, 90))},
        {"an older epoch within 1e-10 day after 30 minutes back",
         {newer, older(thirty + 0.5e-10)},
         both(back(0, 30), back(1, 90))},
        {"an older epoch within 1e-10 day before 30 minutes back",
         {newer, older(thirty - 0.5e-10)},
         both(back(0, 30), back(1, 90))},
        {"an older epoch 2e-10 day after 30 minutes back",
         {newer, older(thirty + 2e-10)},
         both(back(0, 20), back(1, 90))},
        {"an older epoch beyond the period", {newer, older(kStart - 1.0)}, both(back(0, 90), back(1, 90))},
        {"a Kozai period just below 100 minutes", {element_set("kozai", kStart, kAboutHundredMinutes)}, back(0, 90)},
        {"a Brouwer period just above 100 minutes",
         {element_set("brouwer", kStart, kAboutHundredMinutes, KeplerianType::MeanBrouwerGP)},
         back(0, 100)},
        // SGP4 does not propagate osculating elements: that set's observations are left out.
        {"an osculating newest set",
         {element_set("osculating", kStart, kFifteenPerDay, KeplerianType::Osculating), older(thirty)},
         back(1, 90)},
    };
    // The 90-minute cutoffs in the cases rest on this mean motion of 15 rev/day.
    ASSERT_NEAR(newer.mean_motion(), 15.0, 0.01);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Observation> obs = expect_ok(simulate_observations(c.sets));
        ASSERT_EQ(obs.size(), c.expected.size());
        for (std::size_t k = 0; k < obs.size(); ++k) {
            const auto [set, minutes] = c.expected[k];
            const Epoch& epoch = c.sets[set].keplerian_state.epoch;
            // Each observation lies a whole number of ten-minute steps before its own set's epoch,
            // within 1e-11 day.
            EXPECT_NEAR(obs[k].epoch.days_since_1950, epoch.days_since_1950 - minutes * kMinute, 1e-11) << k;
        }
    }
}

TEST(BestFit, AnOlderEpochWithinTheToleranceAfterThePeriodsStartLeavesThatStartAsTheBound) {
    // At day 100 the ten subtractions of ten minutes round by less than 1e-14 day. The period's start lies 0.7e-10
    // day after 100 minutes back, the older epoch 1.4e-10 day after it: the step 100 minutes back is within the
    // tolerance of the period's start but not of the older epoch.
    constexpr double kEpoch = 100.0;
    // A period 0.7e-10 day short of 100 minutes; its start is 100 minutes back plus 0.7e-10 day.
    const double period = 100.0 * kMinute - 0.7e-10;
    // Turns the mean motion of 1/period rev/day into a semi-major axis so that the set has exactly
    // this period.
    const double a = saal::n_to_a(1.0 / period);
    const TLE newer = element_set("newer", kEpoch, a, KeplerianType::MeanBrouwerGP);
    const TLE older = element_set("older", kEpoch - 100.0 * kMinute + 1.4e-10, 7000.0, KeplerianType::MeanBrouwerGP);
    const std::vector<Observation> obs = expect_ok(simulate_observations({newer, older}));
    ASSERT_GE(obs.size(), 11u);
    // The eleventh observation is the 100-minute step, kept although the older epoch is 1.4e-10
    // day after it.
    EXPECT_NEAR(obs[10].epoch.days_since_1950, kEpoch - 100.0 * kMinute, 1e-13);
    // The older set's walk begins at its own epoch.
    EXPECT_EQ(obs[11].epoch, older.keplerian_state.epoch);
}

TEST(BestFit, ObservationsCarryTheirSetsTimeSystem) {
    const TLE tai = element_set("tai", kStart, kFifteenPerDay, KeplerianType::MeanKozaiGP, TimeSystem::TAI);
    const TLE utc = element_set("utc", kStart - 1.0, kFifteenPerDay);
    const std::vector<Observation> obs = expect_ok(simulate_observations({tai, utc}));
    // Ten steps from each set: the UTC epoch is a day back, beyond the TAI set's 96-minute period.
    ASSERT_EQ(obs.size(), 20u);
    // Each observation keeps its set's system tag and is not converted.
    for (std::size_t k = 0; k < obs.size(); ++k)
        EXPECT_EQ(obs[k].epoch.time_system, k < 10 ? TimeSystem::TAI : TimeSystem::UTC) << k;
}

TEST(BestFit, AnEpochTenMinutesCannotStepFromIsRefused) {
    // Registered by the library, but a ten-minute step no longer changes the day count: the walk would not end.
    for (const double epoch : {1e17, -1e17, 1e300}) {
        const auto obs = simulate_observations({element_set("far", epoch, kFifteenPerDay)});
        ASSERT_FALSE(obs.ok()) << epoch;
        EXPECT_EQ(obs.error(), "TLE epoch is too far from 1950 to step by 10 minutes in TLE far");
    }
    // Infinity less ten minutes is still infinity, and the same message is given.
    const auto infinite =
        simulate_observations({changed(element_set("far", kStart, kFifteenPerDay), kInfinity, kFifteenPerDay)});
    ASSERT_FALSE(infinite.ok());
    EXPECT_EQ(infinite.error(), "TLE epoch is too far from 1950 to step by 10 minutes in TLE far");
    // Far, but a step still lowers the day count: walked as any other.
    EXPECT_EQ(expect_ok(simulate_observations({element_set("far", 1e12, kFifteenPerDay)})).size(), 10u);
}

TEST(BestFit, DragBelowAndSrpAbove7500Kilometres) {
    struct Case {
        double a, e;
        std::optional<double> srp, drag;
        bool estimate_drag, estimate_srp;
    };
    // Perigee is a(1 - e) and apogee a(1 + e): drag is estimated when perigee is below 7500 km,
    // SRP when apogee is above it, and an exactly 7500 km circle gets neither. A given coefficient
    // is used as is and turns its estimate off.
    const Case cases[] = {
        {7000.0, 0.01, {}, {}, true, false},  // perigee and apogee below
        {8000.0, 0.1, {}, {}, true, true},    // perigee 7200, apogee 8800
        {8000.0, 0.01, {}, {}, false, true},  // perigee and apogee above
        {7500.0, 0.0, {}, {}, false, false},  // on the boundary
        {8000.0, 0.1, 1.2, {}, true, false},   {8000.0, 0.1, {}, 0.5, false, true},
        {8000.0, 0.1, 1.2, 0.5, false, false}, {7000.0, 0.01, 0.0, 0.0, false, false},
    };
    const ForceProperties a_priori{0.7, 2.0, 0.2, 3.0, 4.0, 1e-5, 1e-9};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.e);
        const FitForces fit = fit_forces({c.a, c.e, 51.6, 0.0, 0.0, 0.0}, a_priori, c.srp, c.drag);
        EXPECT_EQ(fit.estimate_drag, c.estimate_drag);
        EXPECT_EQ(fit.estimate_srp, c.estimate_srp);
        const ForceProperties& f = fit.force_properties;
        EXPECT_EQ(f.srp_coefficient, c.srp.value_or(a_priori.srp_coefficient));
        EXPECT_EQ(f.drag_coefficient, c.drag.value_or(a_priori.drag_coefficient));
        // Areas, mass and the mean motion derivatives always come from the a priori forces.
        EXPECT_EQ(std::vector<double>({f.srp_area, f.drag_area, f.mass, f.mean_motion_dot, f.mean_motion_dot_dot}),
                  std::vector<double>({2.0, 3.0, 4.0, 1e-5, 1e-9}));
    }
}

// Adds the sets in order to an empty catalog.
TLECatalog catalog_of(const std::vector<TLE>& sets) {
    TLECatalog catalog;
    for (const TLE& tle : sets) catalog.add(tle);
    return catalog;
}

TEST(BestFit, TheFitRefusesWhatItCannotStartFrom) {
    const TLE leo = element_set("leo", kStart, 7000.0);
    struct Case {
        const char* what;
        TLECatalog catalog;
        std::optional<double> srp, drag;
        std::string text;
    };
    const Case cases[] = {
        {"no sets", {}, {}, {}, "TLE catalog is empty"},
        {"an epoch that is not a number",
         catalog_of({leo, changed(element_set("bad", kStart, 7000.0), kNaN, 7000.0)}),
         {},
         {},
         "TLE epoch is not a number in TLE bad"},
        {"no mean motion",
         catalog_of({changed(element_set("bad", kStart, 7000.0), kStart, 0.0)}),
         {},
         {},
         "Invalid mean motion in TLE bad"},
        {"no observation",
         catalog_of({element_set("osc", kStart, 7000.0, KeplerianType::Osculating)}),
         {},
         {},
         "No observations to fit"},
        {"a drag coefficient the library refuses", catalog_of({leo}), {}, kNaN, "not a finite number"},
        {"an SRP coefficient the library refuses", catalog_of({leo}), kInfinity, {}, "not a finite number"},
    };
    // Matched by substring, since the library's coefficient messages may carry more text than the
    // part checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fitted = c.catalog.fit_best_tle(c.srp, c.drag);
        ASSERT_FALSE(fitted.ok());
        EXPECT_NE(fitted.error().find(c.text), std::string::npos) << fitted.error();
    }
}

TEST(BestFit, TheFittedSetIsANewMeanBrouwerXPSetOfTheNewestSetsObject) {
    TLE newest = element_set("newest", kStart, 7000.0);
    // Set after construction, so a match on 12345 shows the fitted set takes its number from the
    // newest set.
    newest.norad_id = 12345;
    // The same orbit a day earlier.
    const KeplerianState earlier = expect_ok(newest.get_keplerian_state_at_epoch(Epoch{kStart - 1.0}));
    const TLE older = expect_ok(
        TLE::make("older", 12345, "older", Classification::Unclassified, "", earlier, newest.force_properties));
    const TLECatalog catalog = catalog_of({older, newest});
    const TLE fitted = expect_ok(catalog.fit_best_tle(std::nullopt, std::nullopt));
    EXPECT_EQ(fitted.keplerian_state.keplerian_type, KeplerianType::MeanBrouwerXP);
    EXPECT_EQ(fitted.keplerian_state.epoch, newest.keplerian_state.epoch);
    EXPECT_EQ(fitted.classification, Classification::Unclassified);
    EXPECT_EQ(fitted.designator, "");
    EXPECT_EQ(fitted.name, "newest");
    EXPECT_EQ(fitted.norad_id, 12345);
    // A new 36-character id, so the fitted set gets a key of its own and does not replace the
    // newest set's entry.
    EXPECT_EQ(fitted.satellite_id.size(), 36u);
    EXPECT_NE(fitted.key(), newest.key());
    // The fitted set must reproduce each catalog set's state at that set's epoch, within 0.01 in
    // the units of distance.
    for (const auto& [key, tle] : catalog.tles)
        EXPECT_LT(distance(expect_ok(fitted.get_state_at_epoch(tle.keplerian_state.epoch)),
                           expect_ok(tle.get_state_at_epoch(tle.keplerian_state.epoch))),
                  0.01)
            << key;
}

}  // namespace
