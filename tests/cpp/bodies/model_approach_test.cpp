#include "bodies/model_approach.h"

#include <cmath>

#include <gtest/gtest.h>

#include "../support/dense_scan.h"
#include "../support/orbits.h"
#include "bodies/constellation_reports.h"
#include "events/searches.h"

namespace {

using namespace orvantis;
using orvantis::testing::dense_minimum;
using orvantis::testing::leo;
using orvantis::testing::Minimum;

const double kStart = 21450.0;
const double kSecond = TimeSpan::kDaysPerSecond;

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

}  // namespace
