/*
 * Tests for observatories. An observatory's turning position is tabulated as an ephemeris and seen
 * from as topocentric elements. Those elements then aim a field-of-view search over a
 * constellation. A multi-site access report screens one satellite against several observatories.
 * Each report is checked against the same searches run directly: one-minute ephemerides, or the
 * satellite's cached ten-minute table with a screening window. The last test builds an observatory
 * back from a Cartesian state.
 */
#include "bodies/observatory.h"

#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "../support/time_constants.h"
#include "common/internal_failure.h"
#include "events/horizon_access.h"

namespace {

using namespace orvantis;
using orvantis::testing::iss;
using orvantis::testing::leo;

// A day count since 1950, as Epoch's days_since_1950 holds it; kT0 and kT1 span exactly one day
// from it.
constexpr double kStart = 21450.0;
const Epoch kT0{kStart};
const Epoch kT1{kStart + 1.0};
// 1440 minutes a day divided by ten gives 144 steps per day, so one step is 1/144 day.
constexpr double kTenMinutes = 1.0 / 144.0;

TEST(Observatory, SiteEphemerisInterpolatesTheTurningSite) {
    const Observatory site = Observatory::make(-30.0, 150.0, 0.5);
    const Ephemeris e = expect_ok(site.get_ephemeris(kT0, kT1, TimeSpan{kTenMinutes}));
    EXPECT_EQ(e.satellite_id(), site.id);
    EXPECT_EQ(e.norad_id(), 99999);
    // 144 ten-minute steps over the day plus the start state gives 145.
    EXPECT_EQ(e.get_number_of_states(), 145);
    // Half-way between grid points the interpolated site stays within a metre of the true one; with a zero
    // velocity at the grid points it would cut the arc by about 1.5 km.
    double worst = 0.0;
    // Checks the midpoints of every seventh step, k = 0, 7, …, 140: 21 samples spread over the
    // day.
    for (int k = 0; k < 144; k += 7) {
        const Epoch mid{kStart + (k + 0.5) * kTenMinutes};
        worst = std::max(worst, e.get_state_at_epoch(mid)->position.distance(site.get_state_at_epoch(mid).position));
    }
    EXPECT_LT(worst, 1e-3);
    const CartesianState s = *e.get_state_at_epoch(kT0);
    // A site fixed to the Earth moves at the Earth's rotation rate (rad/s) times its distance from
    // the spin axis, hypot(x, y).
    EXPECT_NEAR(s.velocity.magnitude(), 7.2921159e-5 * std::hypot(s.position.x, s.position.y), 1e-8);
    // That velocity is ω × r, so it is perpendicular to the position and their dot product
    // vanishes.
    EXPECT_NEAR(s.position.dot(s.velocity), 0.0, 1e-9);

    // One day with a one-day step: the step is clamped to a quarter of the span.
    EXPECT_EQ(expect_ok(site.get_ephemeris(kT0, kT1, TimeSpan{1.0})).get_number_of_states(), 5);
    // A span of 110 minutes with 20-minute steps ends with a 10-minute one.
    const Epoch end{kStart + 11 * kTenMinutes};
    // Grid points at 0, 20, …, 100 minutes are six, and the end at 110 makes seven; the last state
    // sits exactly on the requested end.
    const Ephemeris ragged = expect_ok(site.get_ephemeris(kT0, end, TimeSpan{2 * kTenMinutes}));
    EXPECT_EQ(ragged.get_number_of_states(), 7);
    EXPECT_EQ(ragged.get_epoch_bounds()->second.days_since_1950, end.days_since_1950);
    // An end before the start: the start alone.
    EXPECT_EQ(expect_ok(site.get_ephemeris(kT1, kT0, TimeSpan{kTenMinutes})).get_number_of_states(), 1);
}

TEST(Observatory, TopocentricViewOfASatellite) {
    const Observatory site = Observatory::make(42.6, -71.5, 0.1);
    const Satellite s = Satellite::from_tle(iss());
    const Epoch at{kStart + 0.3};
    const TopocentricElements teme = expect_ok(site.get_topocentric_to_satellite(at, s, ReferenceFrame::TEME));
    const TopocentricElements j2000 = expect_ok(site.get_topocentric_to_satellite(at, s, ReferenceFrame::J2000));
    const CartesianVector d = s.get_state_at_epoch(at)->position - site.get_state_at_epoch(at).position;
    EXPECT_NEAR(*teme.range, d.magnitude(), 1e-6);
    EXPECT_LT(teme.observed_direction.angle(d), 1e-9);
    EXPECT_GT(std::abs(teme.right_ascension - j2000.right_ascension), 1e-3);  // years of precession apart
    EXPECT_EQ(j2000.observed_direction.x, teme.observed_direction.x);         // the direction stays of date

    const Satellite blank = Satellite::make();
    // A satellite from make() has nothing to propagate, so the view fails and the error names both
    // ids and the epoch as printed.
    const auto failed = site.get_topocentric_to_satellite(Epoch{1.0, TimeSystem::TAI}, blank, ReferenceFrame::TEME);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Unable to calculate topocentric elements from observatory " + site.id +
                                  " to satellite " + blank.id +
                                  " at epoch Epoch { days_since_1950: 1.0, time_system: TAI }");
}

TEST(ObservatoryThreads, FieldOfViewCandidatesOfASmallConstellation) {
    const Observatory site = Observatory::make(42.6, -71.5, 0.1);
    const Epoch at{kStart + 0.02};
    Constellation sats;
    // Two close neighbours on one orbit, one on the far side of it, one in another plane, one that cannot
    // be propagated.
    sats.satellites.emplace("lead", Satellite::from_tle(leo("a", kStart, 7000.0, 0.001, 51.6, 10.0, 0.0, 0.0)));
    sats.satellites.emplace("trail", Satellite::from_tle(leo("b", kStart, 7000.0, 0.001, 51.6, 10.0, 0.0, 0.3)));
    sats.satellites.emplace("far", Satellite::from_tle(leo("c", kStart, 7000.0, 0.001, 51.6, 10.0, 0.0, 180.0)));
    sats.satellites.emplace("polar", Satellite::from_tle(leo("d", kStart, 7200.0, 0.001, 98.0, 200.0, 0.0, 90.0)));
    // The blank satellite never appears among the candidates below, so one that cannot be
    // propagated is left out and does not fail the report.
    sats.satellites.emplace("blank", Satellite::make());
    const TopocentricElements axis =
        expect_ok(site.get_topocentric_to_satellite(at, sats.satellites.at("lead"), ReferenceFrame::TEME));

    // Collects candidate ids into a set, so the comparisons ignore the order of the candidates.
    auto keys = [](const FieldOfViewReport& r) {
        std::set<std::string> found;
        for (const auto& c : r.candidates) found.insert(c.satellite_id);
        return found;
    };
    // The axis points at lead itself. A 5° cone holds its close neighbour trail, while far and
    // polar lie outside.
    const FieldOfViewReport wide = site.get_field_of_view_report(at, axis, 5.0, sats, ReferenceFrame::TEME);
    EXPECT_EQ(keys(wide), (std::set<std::string>{"lead", "trail"}));
    EXPECT_EQ(wide.fov_angle, 5.0);
    EXPECT_EQ(wide.sensor_position.x, site.get_state_at_epoch(at).position.x);
    // At 0.01° only the satellite the axis was aimed at remains.
    const FieldOfViewReport narrow = site.get_field_of_view_report(at, axis, 0.01, sats, ReferenceFrame::TEME);
    EXPECT_EQ(keys(narrow), (std::set<std::string>{"lead"}));
    // The axis acts through its direction: a scaled axis finds the same.
    TopocentricElements scaled = axis;
    scaled.observed_direction = {3 * axis.observed_direction.x, 3 * axis.observed_direction.y,
                                 3 * axis.observed_direction.z};
    EXPECT_EQ(keys(site.get_field_of_view_report(at, scaled, 5.0, sats, ReferenceFrame::TEME)), keys(wide));

    // In J2000 the angles change but the direction vector stays the same, as with the topocentric
    // view above.
    const FieldOfViewReport j2000 = site.get_field_of_view_report(at, axis, 0.01, sats, ReferenceFrame::J2000);
    ASSERT_EQ(j2000.candidates.size(), 1u);
    EXPECT_NE(j2000.candidates[0].direction.right_ascension, narrow.candidates[0].direction.right_ascension);
    EXPECT_EQ(j2000.candidates[0].direction.observed_direction.y, narrow.candidates[0].direction.observed_direction.y);
    // EFG is not a frame the report accepts; it throws rather than returning an empty report.
    EXPECT_THROW((void)site.get_field_of_view_report(at, axis, 5.0, sats, ReferenceFrame::EFG), InternalFailure);
    EXPECT_TRUE(site.get_field_of_view_report(at, axis, 5.0, Constellation{}, ReferenceFrame::TEME).candidates.empty());
}

TEST(ObservatoryThreads, AccessReportUsesTenMinuteEphemeridesAndKeepsObservatoryOrder) {
    Satellite s = Satellite::from_tle(iss());
    const Observatory north = Observatory::make(51.6, 0.0, 0.0);
    const Observatory south = Observatory::make(-35.0, 149.0, 0.6);
    // min_duration of zero or less is refused before the satellite's ephemeris is built.
    for (double d : {0.0, -1.0, std::nan("")}) {
        // NaN is refused along with zero and negative durations.
        const auto refused = get_observatory_access_report(s, {north}, kT0, kT1, 10.0, TimeSpan{d});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), kMinDurationNotPositive);
    }
    // No cache after the refusals shows the check comes before any ephemeris is built.
    EXPECT_FALSE(s.ephemeris_cache);

    // A four-hour min_duration still screens with a ten-minute ephemeris.
    const auto coarse = get_observatory_access_report(s, {north, south}, kT0, kT1, 0.0, TimeSpan::from_hours(4.0));
    ASSERT_TRUE(coarse.ok() && coarse.value());
    ASSERT_TRUE(s.ephemeris_cache);
    // 145 states means the ten-minute grid over the whole day, whatever min_duration is asked for.
    EXPECT_EQ(s.ephemeris_cache->get_number_of_states(), 145);
    EXPECT_TRUE(coarse.value()->accesses.empty());  // no pass lasts four hours

    const auto report =
        expect_ok(get_observatory_access_report(s, {north, south}, kT0, kT1, 10.0, TimeSpan::from_minutes(1.0)));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->duration_threshold.days, TimeSpan::from_minutes(1.0).days);
    // The size serves as a "not yet seen" mark until the first access of the southern site is
    // found.
    std::size_t first_south = report->accesses.size();
    for (std::size_t i = 0; i < report->accesses.size(); ++i) {
        const HorizonAccess& a = report->accesses[i];
        if (a.observatory_id == south.id && first_south == report->accesses.size()) first_south = i;
        // Once a southern access appears, every later one must be southern too: accesses are
        // grouped by observatory in the order given.
        if (i >= first_south) {
            EXPECT_EQ(a.observatory_id, south.id);
        }
        EXPECT_EQ(a.satellite_id, s.id);
        EXPECT_GT(a.end.epoch.days_since_1950, a.start.epoch.days_since_1950);
        // Each pass starts where the elevation crosses the 10° threshold.
        EXPECT_NEAR(a.start.elements.elevation, 10.0, 1e-3);
    }
    // Both sites must have passes, otherwise the grouping check above proves nothing.
    EXPECT_GT(first_south, 0u);
    EXPECT_LT(first_south, report->accesses.size());

    // The same passes as a search over one-minute ephemerides.
    Satellite fine = Satellite::from_tle(iss());
    const Ephemeris sat = *expect_ok(fine.get_ephemeris(kT0, kT1, TimeSpan::from_minutes(1.0)));
    const Ephemeris site = expect_ok(north.get_ephemeris(kT0, kT1, TimeSpan::from_minutes(1.0)));
    const auto reference = *expect_ok(get_horizon_accesses(sat, site, 10.0, TimeSpan::from_minutes(1.0)));
    // The northern block of the report must match the direct search pass for pass, within 1e-5 day
    // (under a second).
    ASSERT_EQ(reference.size(), first_south);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_NEAR(reference[i].start.epoch.days_since_1950, report->accesses[i].start.epoch.days_since_1950, 1e-5);
        EXPECT_NEAR(reference[i].end.epoch.days_since_1950, report->accesses[i].end.epoch.days_since_1950, 1e-5);
    }
    EXPECT_TRUE(
        expect_ok(get_observatory_access_report(s, {}, kT0, kT1, 10.0, TimeSpan::from_minutes(1.0)))->accesses.empty());
}

// Every value of a horizon state, compared to the bit.
void expect_same(const HorizonState& a, const HorizonState& b, std::size_t k) {
    // Each field is compared exactly, with k naming the access in any failure.
    EXPECT_EQ(a.epoch, b.epoch) << k;
    EXPECT_EQ(a.elements.azimuth, b.elements.azimuth) << k;
    EXPECT_EQ(a.elements.elevation, b.elements.elevation) << k;
    EXPECT_EQ(a.elements.range, b.elements.range) << k;
    EXPECT_EQ(a.elements.range_rate, b.elements.range_rate) << k;
    EXPECT_EQ(a.elements.azimuth_rate, b.elements.azimuth_rate) << k;
    EXPECT_EQ(a.elements.elevation_rate, b.elements.elevation_rate) << k;
}

// The workers of the report read the time constants (UT1 for every horizon state and site position) while another
// thread loads the same table over and over: the report is the searches run one by one on this thread, to the bit.
TEST(ObservatoryThreads, AccessReportEqualsTheSearchesRunOneByOne) {
    // Two rows of time constants are appended to the empty table, so UT1 lookups have data to
    // read.
    const std::string table = orvantis::testing::kNoTimeConstants +
                              "2008-01-01 33 -0.28 0.05 0.35\n"
                              "2009-01-01 34  0.59 0.02 0.30\n";
    orvantis::testing::load_time_constants(table);
    Satellite s = Satellite::from_tle(iss());
    std::vector<Observatory> sites;
    // Latitudes run from -60° to 55° in 5° steps, and longitudes from -170° to 163.5° in 14.5°
    // steps.
    for (int k = 0; k < 24; ++k) sites.push_back(Observatory::make(-60.0 + 5.0 * k, -170.0 + 14.5 * k, 0.1));
    const TimeSpan min_duration = TimeSpan::from_minutes(1.0);

    std::atomic<bool> reporting{true};
    // The loader keeps replacing the table the report's workers read, until the report returns.
    std::thread loader([&] {
        while (reporting) orvantis::testing::load_time_constants(table);
    });
    const auto report = expect_ok(get_observatory_access_report(s, sites, kT0, kT1, 10.0, min_duration));
    // Cleared before join, otherwise the loader never leaves its loop.
    reporting = false;
    loader.join();
    ASSERT_TRUE(report && s.ephemeris_cache);

    std::vector<HorizonAccess> expected;
    for (const Observatory& site : sites) {
        const Ephemeris site_ephemeris = expect_ok(site.get_ephemeris(kT0, kT1, min_duration));
        // The expected searches run on the cache the report built, with the same screening window.
        // This makes the two paths comparable to the bit.
        const auto found = *expect_ok(
            get_horizon_accesses(*s.ephemeris_cache, site_ephemeris, 10.0, min_duration, ScreeningWindow{kT0, kT1}));
        expected.insert(expected.end(), found.begin(), found.end());
    }
    // At least ten passes, so the comparison covers many sites and threads.
    ASSERT_GE(expected.size(), 10u);
    ASSERT_EQ(report->accesses.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(report->accesses[k].observatory_id, expected[k].observatory_id) << k;
        expect_same(report->accesses[k].start, expected[k].start, k);
        expect_same(report->accesses[k].end, expected[k].end, k);
    }
    // The empty table is restored, so later tests run without these constants.
    orvantis::testing::load_time_constants(orvantis::testing::kNoTimeConstants);
}

TEST(Observatory, FromCartesianStateIgnoresVelocity) {
    const Observatory site = Observatory::make(20.0, 30.0, 1.0);
    CartesianState state = site.get_state_at_epoch(kT0);
    // An arbitrary velocity, which from_cartesian_state must not use.
    state.velocity = {1.0, 2.0, 3.0};
    const Observatory back = Observatory::from_cartesian_state(state);
    EXPECT_NEAR(back.latitude, 20.0, 1e-6);
    EXPECT_NEAR(back.longitude, 30.0, 1e-6);
    EXPECT_NEAR(back.altitude, 1.0, 1e-6);
    // Each construction gets a fresh id, even from the same state.
    EXPECT_NE(back.id, Observatory::from_cartesian_state(state).id);
}

}  // namespace
