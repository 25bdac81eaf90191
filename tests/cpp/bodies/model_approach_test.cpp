#include "bodies/model_approach.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../support/dense_scan.h"
#include "../support/orbits.h"
#include "bodies/constellation_reports.h"
#include "events/searches.h"

namespace {

using namespace orvantis;
using orvantis::testing::decaying;
using orvantis::testing::distance;
using orvantis::testing::dense_minimum;
using orvantis::testing::leo;
using orvantis::testing::Minimum;

const double kStart = 21450.0;
const double kSecond = TimeSpan::kDaysPerSecond;
const double kInfinity = std::numeric_limits<double>::infinity();
const Rise kAlwaysScan{kInfinity, 0.0};

TLE lines(const char* first, const char* second) { return expect_ok(TLE::from_lines(first, second)); }

// The smallest distance of two element sets sampled every `step` seconds over [start, end]: near a minimum, within
// micrometres of it where the pair moves apart by less than a millimetre in a step.
Minimum sampled_minimum(const TLE& a, const TLE& b, double start, double end, double step = 0.1) {
    Minimum best{start, kInfinity};
    for (double k = 0.0, t = start; t <= end; t = start + ++k * step * kSecond) {
        const double d = distance(expect_ok(a.get_state_at_epoch({t})), expect_ok(b.get_state_at_epoch({t})));
        if (d < best.distance) best = {t, d};
    }
    return best;
}

// A transfer orbit and a low circular one whose plane holds the transfer orbit's perigee, 0.3 km below it, at
// the instant of its pass: near the perigee the ten-minute tables are kilometres off.
struct TransferThroughLowOrbit : ::testing::Test {
    const TLE transfer = leo("T", kStart, 24400.0, 0.7284, 7.0, 40.0, 150.0, 300.0);  // perigee 225 km up
    const TLE low = leo("L", 21450.950847542375, 6607.340505, 0.0005, 51.6, 187.997645, 0.0, 4.433850);
    // The perigee pass half a step into a step of the tables, where their error is largest; the window no whole
    // number of steps long.
    const Epoch start{21450.950847542375 - 64.5 * kScreeningStep};
    const Epoch end{kStart + 1.3 + 7.0 * kSecond};
    const Minimum truth = dense_minimum(transfer, low, 21450.95, 21450.952);
};

TEST_F(TransferThroughLowOrbit, IsReportedAtSgp4sApproach) {
    ASSERT_LT(truth.distance, 1.0);
    Satellite t = Satellite::from_tle(transfer), l = Satellite::from_tle(low);
    const auto ca = t.get_close_approach(l, start, end, 5.0);
    ASSERT_TRUE(ca);
    EXPECT_NEAR(ca->distance, truth.distance, 0.010);
    EXPECT_NEAR((ca->epoch.days_since_1950 - truth.days) / kSecond, 0.0, 0.010);
    // The tables alone put the pair kilometres from the truth.
    const auto tables = get_close_approach(*t.ephemeris_cache, *l.ephemeris_cache, 1e3, ScreeningWindow{start, end});
    ASSERT_TRUE(tables);
    EXPECT_GT(std::abs(tables->distance - truth.distance), 1.0);

    // Only SGP4's distance decides: reported below a threshold just above it, not at one just below.
    EXPECT_TRUE(t.get_close_approach(l, start, end, truth.distance + 0.01));
    EXPECT_FALSE(t.get_close_approach(l, start, end, truth.distance - 0.01));
}

TEST_F(TransferThroughLowOrbit, TheConstellationReportsGiveTheSameApproach) {
    Constellation c;
    c.satellites.emplace("t", Satellite::from_tle(transfer));
    c.satellites.emplace("l", Satellite::from_tle(low));
    // A geostationary satellite that meets neither.
    c.satellites.emplace("g", Satellite::from_tle(leo("G", kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 0.0)));
    const auto many = expect_ok(get_ca_report_vs_many(c, start, end, 5.0));
    ASSERT_EQ(many.close_approaches.size(), 1u);
    EXPECT_NEAR(many.close_approaches[0].distance, truth.distance, 0.010);
    EXPECT_NEAR((many.close_approaches[0].epoch.days_since_1950 - truth.days) / kSecond, 0.0, 0.010);
    Satellite t = Satellite::from_tle(transfer);
    const auto one = expect_ok(get_ca_report_vs_one(c, t, start, end, 5.0));
    ASSERT_EQ(one.close_approaches.size(), 1u);
    EXPECT_EQ(one.close_approaches[0].secondary_id, "L");
    EXPECT_NEAR(one.close_approaches[0].distance, truth.distance, 0.010);
}

// A maneuver's approach is SGP4's too, and its velocity change that of SGP4's states there.
TEST_F(TransferThroughLowOrbit, AManeuverTakesSgp4sApproach) {
    Satellite t = Satellite::from_tle(transfer), l = Satellite::from_tle(low);
    const auto m = t.get_maneuver_event(l, start, end, 5.0, 0.1);
    ASSERT_TRUE(m);
    EXPECT_NEAR((m->epoch.days_since_1950 - truth.days) / kSecond, 0.0, 0.010);
    const CartesianState a = expect_ok(transfer.get_state_at_epoch(m->epoch));
    const CartesianState b = expect_ok(low.get_state_at_epoch(m->epoch));
    const auto expected = maneuver_at("T", m->epoch, a, b, 0.1);
    ASSERT_TRUE(expected);
    EXPECT_NEAR(m->delta_v.x, expected->delta_v.x, 1e-3);
    EXPECT_NEAR(m->delta_v.y, expected->delta_v.y, 1e-3);
    EXPECT_NEAR(m->delta_v.z, expected->delta_v.z, 1e-3);
}

// Two satellites on one low orbit 41.7 km apart whose drift nearly stops: near day count 21450.4348 their distance
// has a dip some 2 mm deep, and rises for two minutes before it.
struct ShallowDip : ::testing::Test {
    const TLE a = lines("1 00307U          08266.00000000  .00000000  00000-0  00000-0 0    05",
                        "2 00307  68.7035 326.1645 0005895 185.9718 134.1513 13.24288940    03");
    const TLE b = lines("1 00308U          08266.00000000  .00000000  00000-0  00000-0 0    06",
                        "2 00308  68.7035 326.1645 0005857 185.8154 133.9941 13.24286897    06");
    const Minimum dip = sampled_minimum(a, b, 21450.4348 - 60.0 * kSecond, 21450.4348 + 60.0 * kSecond);
    const Satellite p = Satellite::from_tle(a), q = Satellite::from_tle(b);
};

// From either side of the dip, also from where the distance rises towards it, the scan finds it; the interval's
// start, where the distance is smaller still, is an end the distance falls towards.
TEST_F(ShallowDip, IsFoundBothWaysFromTheStart) {
    ASSERT_NEAR(dip.distance, 41.738376, 1e-6);
    const double low = dip.days - 20.0 * 60.0 * kSecond, high = dip.days + 30.0 * kSecond;
    for (const double start : {dip.days - 132.0 * kSecond, dip.days - 600.0 * kSecond, dip.days + 20.0 * kSecond}) {
        for (const Rise rise : {kAlwaysScan, Rise{0.05, 0.0}}) {
            const IntervalMinima found = model_minima(p, q, TimeSystem::UTC, start, low, high, rise);
            ASSERT_TRUE(found.inside) << start;
            EXPECT_NEAR(found.inside->distance, dip.distance, 1e-6);
            EXPECT_NEAR((found.inside->days - dip.days) / kSecond, 0.0, 20.0);
            EXPECT_EQ(found.inside->distance,
                      distance(found.inside->primary, found.inside->secondary));  // its states are the instant's
            ASSERT_TRUE(found.low);
            EXPECT_EQ(found.low->days, low);
            EXPECT_LT(found.low->distance, dip.distance - 0.01);
            EXPECT_FALSE(found.high);
        }
    }
    // Cut off before the dip, the interval holds no minimum: its distance falls towards its end.
    const IntervalMinima cut =
        model_minima(p, q, TimeSystem::UTC, dip.days - 132.0 * kSecond, low, dip.days - 20.0 * kSecond, kAlwaysScan);
    EXPECT_FALSE(cut.inside);
    EXPECT_TRUE(cut.low && cut.high);
}

// Two satellites of one geostationary slot that pass 70.8 m apart at a few mm/s, then draw closer until the
// interval ends: the minimum inside is the pass, and the distance falls towards the end. A minimum so flat is not
// sharp at any rise of metres, so the ends are examined.
TEST(ModelMinima, ASlowPassIsAMinimumInsideAndTheEndStillFalls) {
    const TLE a = lines("1 08000U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                        "2 08000   0.0128  11.6172 0000323 183.8293 166.3896  1.00277517    00");
    const TLE b = lines("1 08001U          08266.00000000  .00000000  00000-0  00000-0 0    04",
                        "2 08001   0.0126  13.1324 0000305 181.9269 166.7767  1.00277510    01");
    const Satellite p = Satellite::from_tle(a), q = Satellite::from_tle(b);
    const double low = 21451.05722375128, high = 21451.35722375128;
    const Minimum pass = sampled_minimum(a, b, 21451.2072 - 120.0 * kSecond, 21451.2072 + 120.0 * kSecond);
    ASSERT_NEAR(pass.distance, 0.0708166, 1e-6);
    for (const Rise rise : {kAlwaysScan, Rise{0.004, 0.0}, Rise{0.0, 0.0001}}) {
        const IntervalMinima found = model_minima(p, q, TimeSystem::UTC, pass.days - 300.0 * kSecond, low, high, rise);
        ASSERT_TRUE(found.inside);
        EXPECT_NEAR(found.inside->distance, pass.distance, 1e-6);
        EXPECT_FALSE(found.low);
        ASSERT_TRUE(found.high);
        EXPECT_LT(found.high->distance, 0.061);
    }
}

// A fast pass is sharp: closed on the parabola, within micrometres of SGP4's minimum, the ends left alone; scanned,
// the same minimum within microseconds, as Brent's method closes it.
TEST_F(TransferThroughLowOrbit, IsASharpMinimumOfTheModel) {
    Satellite t = Satellite::from_tle(transfer), l = Satellite::from_tle(low);
    const Minimum pass = sampled_minimum(transfer, low, truth.days - 1e-3 * kSecond, truth.days + 1e-3 * kSecond, 1e-6);
    const double from = truth.days - 900.0 * kSecond, to = truth.days + 900.0 * kSecond;
    for (const double offset : {-0.01, 0.0, 0.02}) {
        const IntervalMinima sharp =
            model_minima(t, l, TimeSystem::UTC, truth.days + offset * kSecond, from, to, Rise{0.02, 0.01});
        ASSERT_TRUE(sharp.inside);
        EXPECT_NEAR(sharp.inside->distance, pass.distance, 1e-6);
        EXPECT_FALSE(sharp.low || sharp.high);
        const IntervalMinima scanned =
            model_minima(t, l, TimeSystem::UTC, truth.days + offset * kSecond, from, to, kAlwaysScan);
        ASSERT_TRUE(scanned.inside);
        EXPECT_NEAR(scanned.inside->distance, pass.distance, 1e-6);
        EXPECT_NEAR((scanned.inside->days - sharp.inside->days) / kSecond, 0.0, 1e-5);
        EXPECT_FALSE(scanned.low || scanned.high);
    }
}

// Two low orbits in planes 5 degrees apart pass every 49 minutes at 2.2 km/s: 230.6 km apart, and 170.5 km 49 minutes
// later. From the first, a rise it makes within a gap (some 25 s) takes it as sharp, the one answer; a rise it does
// not make has the interval scanned, which finds the second.
TEST(ModelMinima, AMinimumIsSharpOnlyWhereItRisesWithinAGap) {
    const TLE a = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE b = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
    const Satellite p = Satellite::from_tle(a), q = Satellite::from_tle(b);
    const Minimum first = dense_minimum(a, b, 21450.650, 21450.660);
    const Minimum second = dense_minimum(a, b, 21450.684, 21450.694);
    ASSERT_NEAR(first.distance, 230.599, 1e-3);
    ASSERT_NEAR(second.distance, 170.476, 1e-3);
    const IntervalMinima sharp = model_minima(p, q, TimeSystem::UTC, first.days, 21450.64, 21450.70, Rise{1.0, 0.0});
    ASSERT_TRUE(sharp.inside);
    EXPECT_NEAR(sharp.inside->distance, first.distance, 1e-3);
    for (const Rise rise : {Rise{100.0, 0.0}, Rise{0.0, 0.5}}) {
        const IntervalMinima scanned = model_minima(p, q, TimeSystem::UTC, first.days, 21450.64, 21450.70, rise);
        ASSERT_TRUE(scanned.inside);
        EXPECT_NEAR(scanned.inside->distance, second.distance, 1e-3);
        EXPECT_FALSE(scanned.low || scanned.high);
    }
}

// One satellite against itself: a distance that never changes stands for a minimum inside, at the interval's
// start, the earliest of equal distances.
TEST(ModelMinima, ADistanceThatNeverChangesIsAMinimumInside) {
    const Satellite s = Satellite::from_tle(leo("S", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0));
    const IntervalMinima found = model_minima(s, s, TimeSystem::UTC, kStart + 0.01, kStart, kStart + 0.02,
                                              Rise{0.01, 0.0});
    ASSERT_TRUE(found.inside);
    EXPECT_EQ(found.inside->distance, 0.0);
    EXPECT_EQ(found.inside->days, kStart);
    EXPECT_FALSE(found.low || found.high);
}

// SGP4 loses a decaying satellite 31.6 minutes after its epoch: an interval within which it loses it gives nothing.
TEST(ModelMinima, AnIntervalWhereSgp4FailsGivesNothing) {
    const Satellite d = Satellite::from_tle(decaying("D", kStart));
    const Satellite s = Satellite::from_tle(leo("S", kStart, 6600.0, 0.001, 50.0, 0.0, 0.0, 0.3));
    const IntervalMinima found =
        model_minima(d, s, TimeSystem::UTC, kStart + 0.02, kStart + 0.01, kStart + 0.03, kAlwaysScan);
    EXPECT_FALSE(found.inside || found.low || found.high);
}

// A slow pass of two satellites of one geostationary slot (21.3 km at 0.88 m/s), screened on tables an hour or
// more a step: their distance puts the minimum more than ten minutes from the model's, outside the step around it
// that the refinement scans first. The search follows the model's distance out of it.
TEST(ModelScreening, FollowsTheModelsDistanceOutOfTheBracket) {
    const TLE a = lines("1 08000U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                        "2 08000   0.0140 266.1503 0001107 119.3846 178.2315  1.00277517    06");
    const TLE b = lines("1 08001U          08266.00000000  .00000000  00000-0  00000-0 0    04",
                        "2 08001   0.0100 157.6841 0002217 125.8654 280.2191  1.00276267    01");
    const Minimum pass = sampled_minimum(a, b, 21451.63359 - 5.0 * kSecond, 21451.63359 + 5.0 * kSecond);
    ASSERT_NEAR(pass.distance, 21.294773, 1e-6);
    const struct {
        double step;   // minutes
        double start;  // day count
    } cases[] = {{60.0, 21451.55859}, {60.0, 21451.56359}, {90.0, 21451.47359}, {90.0, 21451.51859},
                 {90.0, 21451.57859}, {120.0, 21451.48859}, {120.0, 21451.56859}};
    for (const auto& [step, start] : cases) {
        Satellite p = Satellite::from_tle(a), q = Satellite::from_tle(b);
        const Epoch from{start}, to{start + 0.3};
        const TimeSpan grid{step * TimeSpan::kDaysPerMinute};
        auto tables = std::vector<Ephemeris>{*expect_ok(p.get_ephemeris(from, to, grid, EphemerisUse::Screening)),
                                             *expect_ok(q.get_ephemeris(from, to, grid, EphemerisUse::Screening))};
        const ModelScreening screening({&p, &q}, std::move(tables), ScreeningWindow{from, to}, 50.0, Work::Serial);
        const auto found = screening.approach(0, 1);
        ASSERT_TRUE(found) << step << " " << start;
        EXPECT_NEAR(found->approach.distance, pass.distance, 1e-6) << step << " " << start;
    }
}

}  // namespace
