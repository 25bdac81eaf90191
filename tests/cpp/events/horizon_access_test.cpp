#include "events/horizon_access.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "bodies/observatory.h"
#include "common/internal_failure.h"
#include "saal/astro.h"

namespace {

using namespace orvantis;

constexpr double kStart = 21450.0;
constexpr double kHour = 1.0 / 24.0;
constexpr double kMinEl = 10.0;

const Observatory kSite = [] {
    Observatory o = Observatory::make(42.6, -71.5, 0.1);
    o.id = "site";
    return o;
}();

using Profile = std::function<double(double hours)>;

// A target 1000 km from the site whose elevation follows the profile (degrees over hours since the start),
// sampled every 10 s.
Ephemeris target(const Profile& elevation, double hours) {
    auto state_at = [&](double t) {
        const Epoch epoch{t};
        const double h = (t - kStart) * 24.0;
        const double rate = (elevation(h + 1e-4) - elevation(h - 1e-4)) / (2e-4 * 3600.0);
        const saal::Vec3 site = saal::llh_to_xyz_time(t, {kSite.latitude, kSite.longitude, kSite.altitude});
        const saal::PosVel pv = expect_ok(saal::rae_to_eci(kSite.get_theta(epoch), kSite.latitude,
                                                           {1000.0, 90.0, elevation(h), 0.0, 0.0, rate}, site));
        return CartesianState{{pv.position[0], pv.position[1], pv.position[2]},
                              {pv.velocity[0], pv.velocity[1], pv.velocity[2]},
                              epoch,
                              ReferenceFrame::TEME};
    };
    Ephemeris e = Ephemeris::make("target", std::nullopt, state_at(kStart));
    const int n = static_cast<int>(std::lround(hours * 360.0));
    for (int k = 1; k <= n; ++k) e.add_state(state_at(kStart + k * (10.0 / 86400.0)));
    return e;
}

// Hours at which the profile crosses the mask, by bisection on the profile itself.
double crossing(const Profile& elevation, double a, double b) {
    const bool rising = elevation(a) < kMinEl;
    for (int i = 0; i < 80; ++i) {
        const double m = 0.5 * (a + b);
        ((elevation(m) < kMinEl) == rising ? a : b) = m;
    }
    return 0.5 * (a + b);
}

std::vector<HorizonAccess> accesses(const Profile& elevation, double hours, TimeSpan min_duration) {
    const Ephemeris sat = target(elevation, hours);
    const Ephemeris site =
        expect_ok(kSite.get_ephemeris(Epoch{kStart}, Epoch{kStart + hours * kHour}, TimeSpan{kHour / 6}));
    auto found = get_horizon_accesses(sat, site, kMinEl, min_duration);
    EXPECT_TRUE(found.ok());
    EXPECT_TRUE(found.value());
    return found.value().value_or(std::vector<HorizonAccess>{});
}

void expect_at(const HorizonState& h, double hours) {
    EXPECT_NEAR((h.epoch.days_since_1950 - kStart) * 86400.0, hours * 3600.0, 1e-3);
    EXPECT_NEAR(h.elements.elevation, kMinEl, 1e-3);
}

double bump(double h, double at, double width) { return std::exp(-((h - at) / width) * ((h - at) / width)); }

// Two passes split by a dip below the mask of about 85 s, far shorter than the 10-minute scan step: the
// second pass begins right after the first one's exit and must still be found.
TEST(HorizonAccess, APassAfterADipShorterThanAStepIsKept) {
    const Profile elevation = [](double h) {
        return 40.0 - 45.0 * (bump(h, 0.0, 0.4) + bump(h, 6.0, 0.4)) - 35.0 * bump(h, 3.0, 0.03);
    };
    const auto found = accesses(elevation, 6.0, TimeSpan::from_hours(1.0));
    ASSERT_EQ(found.size(), 2u);
    expect_at(found[0].start, crossing(elevation, 0.0, 1.0));
    expect_at(found[0].end, crossing(elevation, 2.9, 3.0));
    expect_at(found[1].start, crossing(elevation, 3.0, 3.1));
    expect_at(found[1].end, crossing(elevation, 5.0, 6.0));
    EXPECT_EQ(found[0].satellite_id, "target");
    EXPECT_EQ(found[0].observatory_id, "site");
}

// The span ends 5 minutes after the last whole step; the pass sets inside that partial step.
TEST(HorizonAccess, TheLastPartialStepIsScanned) {
    const double hours = 6.0 + 5.0 / 60.0;
    const Profile elevation = [hours](double h) {
        return 40.0 - 45.0 * bump(h, 0.0, 0.4) - 60.0 * bump(h, hours, 0.04);
    };
    const double exit = crossing(elevation, 6.0, hours);
    ASSERT_GT(exit, 6.0);
    const auto found = accesses(elevation, hours, TimeSpan::from_hours(1.0));
    ASSERT_EQ(found.size(), 1u);
    expect_at(found[0].start, crossing(elevation, 0.0, 1.0));
    expect_at(found[0].end, exit);
}

TEST(HorizonAccess, AlwaysAboveAndNeverAbove) {
    const auto above = accesses([](double) { return 30.0; }, 2.0, TimeSpan::from_hours(4.0));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].start.epoch.days_since_1950, kStart);
    EXPECT_NEAR(above[0].end.epoch.days_since_1950, kStart + 2.0 * kHour, 1e-9);
    EXPECT_TRUE(accesses([](double) { return 0.0; }, 2.0, TimeSpan::from_hours(1.0)).empty());
    // An elevation exactly at the mask at the start counts as below: a satellite rising from there never
    // crosses it and is never above; just below the start's elevation it is always above.
    const Ephemeris sat = target([](double h) { return kMinEl + 5.0 * h; }, 2.0);
    const Ephemeris site =
        expect_ok(kSite.get_ephemeris(Epoch{kStart}, Epoch{kStart + 2.0 * kHour}, TimeSpan{kHour / 6}));
    const double at_start = expect_ok(HorizonState::from_teme_states(*site.get_state_at_epoch(Epoch{kStart}),
                                                                     *sat.get_state_at_epoch(Epoch{kStart})))
                                .elements.elevation;
    const auto equal = get_horizon_accesses(sat, site, at_start, TimeSpan::from_hours(1.0));
    ASSERT_TRUE(equal.ok() && equal.value());
    EXPECT_TRUE(equal.value()->empty());
    const auto below = get_horizon_accesses(sat, site, std::nextafter(at_start, 0.0), TimeSpan::from_hours(1.0));
    ASSERT_TRUE(below.ok() && below.value());
    EXPECT_EQ(below.value()->size(), 1u);
}

TEST(HorizonAccess, ShortPassesAreSkipped) {
    const Profile elevation = [](double h) { return 40.0 - 45.0 * (bump(h, 0.0, 0.4) + bump(h, 2.0, 0.4)); };
    const double length = crossing(elevation, 1.0, 2.0) - crossing(elevation, 0.0, 1.0);
    const auto found = accesses(elevation, 2.0, TimeSpan::from_hours(length - 0.01));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(accesses(elevation, 2.0, TimeSpan::from_hours(length + 0.01)).empty());
    // An access exactly as long as min_duration is kept.
    const double exact = found[0].end.epoch.days_since_1950 - found[0].start.epoch.days_since_1950;
    EXPECT_EQ(accesses(elevation, 2.0, TimeSpan{exact}).size(), 1u);
}

// Above at the first epoch: the first access starts at the first epoch's state and ends at the exit; the
// pass that rises again and is still in progress at the last epoch is left out.
TEST(HorizonAccess, AboveAtTheStartThenSetting) {
    const Profile elevation = [](double h) { return 40.0 - 45.0 * bump(h, 2.0, 0.4); };
    const auto found = accesses(elevation, 3.0, TimeSpan::from_minutes(10.0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].start.epoch.days_since_1950, kStart);
    EXPECT_GT(found[0].start.elements.elevation, 39.0);
    expect_at(found[0].end, crossing(elevation, 1.0, 2.0));
}

// The scan step is half min_duration, at most ten minutes: a dip below the mask that holds a point of that
// grid splits a long pass in two, one between the points of a coarser grid does not.
TEST(HorizonAccess, ScanStepFollowsMinDuration) {
    struct Case {
        double min_duration_minutes;
        double dip_at_hours;  // the dip lasts 15 or 3 minutes
        double dip_width;
    };
    for (const Case& c : {Case{240.0, 5.0, 0.318}, Case{4.0, 5.1, 0.0636}}) {
        const Profile elevation = [&](double h) {
            return 40.0 - 45.0 * (bump(h, 0.0, 0.4) + bump(h, 10.0, 0.4)) - 35.0 * bump(h, c.dip_at_hours, c.dip_width);
        };
        const auto found = accesses(elevation, 10.0, TimeSpan::from_minutes(c.min_duration_minutes));
        ASSERT_EQ(found.size(), 2u) << c.min_duration_minutes;
        expect_at(found[0].end, crossing(elevation, c.dip_at_hours - 0.3, c.dip_at_hours));
        expect_at(found[1].start, crossing(elevation, c.dip_at_hours, c.dip_at_hours + 0.3));
    }
}

TEST(HorizonAccess, MinDurationMustBePositive) {
    const Ephemeris sat = target([](double) { return 30.0; }, 0.1);
    const Ephemeris site = expect_ok(kSite.get_ephemeris(Epoch{kStart}, Epoch{kStart + 0.1 * kHour}, TimeSpan{kHour}));
    for (double days : {0.0, -0.0, -1.0, std::nan("")}) {
        const auto found = get_horizon_accesses(sat, site, kMinEl, TimeSpan{days});
        ASSERT_FALSE(found.ok()) << days;
        EXPECT_EQ(found.error(), kMinDurationNotPositive);
    }
}

TEST(HorizonAccess, FindsTheFirstCrossing) {
    const Profile elevation = [](double h) { return 40.0 - 45.0 * bump(h, 0.0, 0.4); };
    const Ephemeris sat = target(elevation, 1.0);
    const Ephemeris site = expect_ok(kSite.get_ephemeris(Epoch{kStart}, Epoch{kStart + kHour}, TimeSpan{kHour / 6}));
    const auto c = find_horizon_crossing(sat, site, Epoch{kStart}, Epoch{kStart + kHour}, kMinEl, kHour / 6);
    ASSERT_TRUE(c);
    expect_at(*c, crossing(elevation, 0.0, 1.0));
    EXPECT_GT(*c->elements.elevation_rate, 0.0);
    EXPECT_FALSE(
        find_horizon_crossing(sat, site, Epoch{kStart + 0.5 * kHour}, Epoch{kStart + kHour}, kMinEl, kHour / 6));
}

}  // namespace
