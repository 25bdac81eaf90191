#include "events/searches.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../support/dense_scan.h"
#include "../support/orbits.h"
#include "../support/tables.h"
#include "saal/satstate.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::dense_minimum;
using orvantis::testing::distance;
using orvantis::testing::leo;
using orvantis::testing::Minimum;
using orvantis::testing::tabulate;

const double kStart = 21450.0;
const double kMinute = TimeSpan::kDaysPerMinute;

class Searches : public ::testing::Test {
protected:
    const TLE kA = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE kB = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
};

TEST_F(Searches, MatchesADenseDirectScan) {
    const double end = kStart + 1.0;
    const Ephemeris a = tabulate(kA, kStart, kMinute, end);
    const Ephemeris b = tabulate(kB, kStart, kMinute, end);
    const Minimum truth = dense_minimum(kA, kB, kStart, end);
    const auto ca = get_close_approach(a, b, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_EQ(ca->primary_id, "A");
    EXPECT_EQ(ca->secondary_id, "B");
    EXPECT_NEAR(ca->distance, truth.distance, 0.01);
    EXPECT_NEAR((ca->epoch.days_since_1950 - truth.days) * 86400.0, 0.0, 0.05);
    EXPECT_LT(ca->distance, 500.0);  // a real approach, not an end of the span

    // Only distances strictly below the threshold count; a NaN threshold reports nothing.
    EXPECT_FALSE(get_close_approach(a, b, ca->distance));
    EXPECT_TRUE(get_close_approach(a, b, std::nextafter(ca->distance, 1e9)));
    EXPECT_FALSE(get_close_approach(a, b, std::nan("")));
    // The other way round: the same instant and distance, with the ids exchanged.
    const auto back = get_close_approach(b, a, 1e6);
    EXPECT_EQ(back->primary_id, "B");
    EXPECT_NEAR(back->distance, ca->distance, 1e-6);
}

// Co-moving objects: the relative speed is below the floor in Newton's step too, so the approach is
// reported instead of a NaN distance.
TEST_F(Searches, IdenticalObjectsReportTheirApproach) {
    const Ephemeris a = tabulate(kA, kStart, 10 * kMinute, kStart + 0.2);
    const Ephemeris twin = tabulate(kA, kStart, 10 * kMinute, kStart + 0.2);
    for (const Ephemeris* other : {&a, &twin}) {
        const auto ca = get_close_approach(a, *other, 1.0);
        ASSERT_TRUE(ca);
        EXPECT_EQ(ca->distance, 0.0);
        EXPECT_EQ(ca->epoch, (Epoch{kStart}));  // the earliest of equal candidates
        const auto p = get_proximity_event(a, *other, 1.0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->minimum_distance, 0.0);
        EXPECT_EQ(p->maximum_distance, 0.0);
    }
}

TEST_F(Searches, SecondaryStartingLaterStopsTheWholeSpanScan) {
    const Ephemeris a = tabulate(kA, kStart, kMinute, kStart + 1.0);
    const Ephemeris b = tabulate(kB, kStart + 0.1, kMinute, kStart + 1.0);
    EXPECT_FALSE(get_close_approach(a, b, 1e6));
    // A screening window clips the scan to both spans.
    const auto ca = get_close_approach(a, b, 1e6, ScreeningWindow{Epoch{kStart}, Epoch{kStart + 1.0}});
    ASSERT_TRUE(ca);
    EXPECT_GE(ca->epoch.days_since_1950, kStart + 0.1);
}

// A primary shorter than one step: the single step at its first epoch is examined, and finds the approach
// that lies inside it.
TEST_F(Searches, PrimaryShorterThanOneStep) {
    const double end = kStart + 1.0;
    const Ephemeris b = tabulate(kB, kStart, kMinute, end);
    const auto whole = get_close_approach(tabulate(kA, kStart, kMinute, end), b, 1e6);
    ASSERT_TRUE(whole);
    const double first = whole->epoch.days_since_1950 - 2.0 * kMinute;
    const Ephemeris brief = tabulate(kA, first, kMinute, first + 5.0 * kMinute);
    const auto ca = get_close_approach(brief, b, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_NEAR(ca->distance, whole->distance, 1e-3);  // the two tables interpolate on different grids
    EXPECT_NEAR((ca->epoch.days_since_1950 - whole->epoch.days_since_1950) * 86400.0, 0.0, 0.01);
}

// A cached table built from a slightly different start: its grid points lie within the tolerance of the
// scan's instants but not on them bitwise.
TEST_F(Searches, ScreeningMatchesInstantsWithinTheTolerance) {
    const double end = kStart + 1.0;
    const Ephemeris fresh = tabulate(kA, kStart + 5e-11, 10 * kMinute, end);
    const Ephemeris cached = tabulate(kB, kStart, 10 * kMinute, end);
    EXPECT_FALSE(get_close_approach(fresh, cached, 1e6));  // bitwise: stops at the first step
    const ScreeningWindow window{Epoch{kStart + 5e-11}, Epoch{end}};
    const auto ca = get_close_approach(fresh, cached, 1e6, window);
    ASSERT_TRUE(ca);
    const auto reference = get_close_approach(tabulate(kA, kStart, 10 * kMinute, end), cached, 1e6);
    EXPECT_NEAR(ca->distance, reference->distance, 1e-6);
    EXPECT_NEAR(ca->epoch.days_since_1950, reference->epoch.days_since_1950, 1e-9);
}

TEST_F(Searches, ScreeningScansOnlyTheRequestedSpan) {
    const double end = kStart + 1.0;
    const Ephemeris a = tabulate(kA, kStart, kMinute, end);
    const Ephemeris b = tabulate(kB, kStart, kMinute, end);
    const auto whole = get_close_approach(a, b, 1e6);
    const double t = whole->epoch.days_since_1950;
    // A window that leaves the overall closest approach out.
    const ScreeningWindow before{Epoch{kStart}, Epoch{t - 0.02}};
    const ScreeningWindow after{Epoch{t + 0.02}, Epoch{end}};
    for (const auto& w : {before, after}) {
        const auto ca = get_close_approach(a, b, 1e6, w);
        if (!ca) continue;  // the window may hold no approach below the threshold
        EXPECT_GE(ca->epoch.days_since_1950, w.start.days_since_1950 - 1e-10);
        EXPECT_LE(ca->epoch.days_since_1950, w.end.days_since_1950 + kScreeningStep);
        EXPECT_GT(ca->distance, whole->distance);
    }
    EXPECT_FALSE(get_close_approach(a, b, 1e6, ScreeningWindow{Epoch{end + 1.0}, Epoch{end + 2.0}}));
}

// Pairs that drift slowly past each other: the straight-line estimate from any step lies far outside it, and
// only the change of sign of the range rate, refined with the relative acceleration, finds the approach.
TEST(SlowPairs, AreFoundAtTheirClosestApproach) {
    struct Case {
        const char* name;
        TLE a;
        TLE b;
    };
    const Case cases[] = {
        // Co-located geostationary satellites, separated by their eccentricity vectors: their relative orbit is a
        // daily ellipse, least distance 6.5 km at about 1 m/s.
        {"geostationary", leo("G1", kStart, 42164.0, 0.0001, 0.05, 0.0, 0.0, 0.0),
         leo("G2", kStart, 42164.0, 0.0001, 0.05, 0.0, 101.6, -101.6)},
        // One low orbit, the second 1.2 km ahead and 0.4 km higher, closing at about 0.7 m/s.
        {"co-moving", leo("L1", kStart, 6878.0, 0.001, 51.6, 0.0, 0.0, 0.0),
         leo("L2", kStart, 6878.4, 0.001, 51.6, 0.0, 0.0, 0.01)},
    };
    for (const Case& c : cases) {
        const double end = kStart + 0.5;
        const Ephemeris a = tabulate(c.a, kStart, kScreeningStep, end);
        const Ephemeris b = tabulate(c.b, kStart, kScreeningStep, end);
        const Minimum truth = dense_minimum(c.a, c.b, kStart, end);
        ASSERT_GT(truth.days, kStart + 0.01) << c.name;  // a minimum inside the span
        ASSERT_LT(truth.days, end - 0.01) << c.name;
        const auto ca = get_close_approach(a, b, 1e3);
        ASSERT_TRUE(ca) << c.name;
        EXPECT_NEAR(ca->distance, truth.distance, 0.01) << c.name;
        EXPECT_NEAR((ca->epoch.days_since_1950 - truth.days) * 86400.0, 0.0, 60.0) << c.name;
        const auto proximity = get_proximity_event(a, b, 1e3);
        ASSERT_TRUE(proximity) << c.name;
        EXPECT_NEAR(proximity->minimum_distance, truth.distance, 0.01) << c.name;
    }
}

// A primary on a parabola past a secondary at rest, tabulated every ten minutes: position (v·τ, d + a·τ²/2, 0)
// τ seconds after the closest approach at `minimum`, which the cubic interpolation reproduces exactly. The
// relative motion curves away from the secondary, so a linear estimate overshoots the approach by about
// τ·(a·d − a²τ²/2)/v².
class Parabola : public ::testing::Test {
protected:
    static constexpr double kSpeed = 1.0;       // km/s
    static constexpr double kMiss = 200.0;      // km
    static constexpr double kCurvature = 5e-4;  // km/s²
    static constexpr double kStep = kScreeningStep;

    // Both tables over [first, last] (τ in seconds, on the ten-minute grid).
    std::pair<Ephemeris, Ephemeris> tables(double first, double last) const {
        auto state = [&](double tau, bool moving) {
            const Epoch epoch{minimum + tau * TimeSpan::kDaysPerSecond};
            if (!moving) return CartesianState{{}, {}, epoch};
            return CartesianState{
                {kSpeed * tau, kMiss + kCurvature * tau * tau / 2.0, 0.0}, {kSpeed, kCurvature * tau, 0.0}, epoch};
        };
        Ephemeris p = Ephemeris::make("P", std::nullopt, state(first, true));
        Ephemeris s = Ephemeris::make("S", std::nullopt, state(first, false));
        for (double tau = first + 600.0; tau <= last + 1e-6; tau += 600.0) {
            p.add_state(state(tau, true));
            s.add_state(state(tau, false));
        }
        return {p, s};
    }

    const double minimum = kStart + 0.5;
};

// The step boundary lies 10 s after the approach: the estimate from the step before lands 31 s after the
// approach, past that step's end, and the estimate from the boundary 1 s before it, before the next step's
// start. No step claimed the approach; the range rate, negative at the start of the first step and positive
// at its end, now does.
TEST_F(Parabola, AnApproachThatNoEstimateClaimsIsFound) {
    const auto [p, s] = tables(-1190.0, 1210.0);
    const auto ca = get_close_approach(p, s, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_NEAR((ca->epoch.days_since_1950 - minimum) * 86400.0, 0.0, 1e-3);
    EXPECT_NEAR(ca->distance, kMiss, 1e-6);
    const auto proximity = get_proximity_event(p, s, 1e6);
    ASSERT_TRUE(proximity);
    EXPECT_NEAR(proximity->minimum_distance, kMiss, 1e-6);
}

// The tables end 30 s before the approach. From their last state the estimate lies inside the step, and
// Newton's method, fed the end state for every instant past the table, walked on to 300 s after it with the
// distance of that end state. An instant beyond either table is not taken, and a minimum at the edge of the
// span (the distance still falling at its end) is no close approach.
TEST_F(Parabola, NoInstantBeyondTheTablesIsReported) {
    const auto [p, s] = tables(-1230.0, -30.0);
    EXPECT_FALSE(get_close_approach(p, s, 1e6));
    const auto proximity = get_proximity_event(p, s, 1e6);
    ASSERT_TRUE(proximity);
    const double at_end = std::hypot(30.0, kMiss + kCurvature * 450.0);
    EXPECT_NEAR(proximity->minimum_distance, at_end, 1e-6);
    // A secondary table that ends first bounds the search just as well.
    const auto [longer, unused] = tables(-1230.0, 1170.0);
    EXPECT_FALSE(get_close_approach(longer, s, 1e6));
}

// Tables that go on past a window's end: the last part-step is scanned up to the end, and only up to it.
TEST_F(Parabola, AWindowEndsTheScanInsideAStep) {
    const auto [p, s] = tables(-1230.0, 1170.0);
    auto window_to = [&](double tau) {
        return ScreeningWindow{Epoch{minimum - 1230.0 * TimeSpan::kDaysPerSecond},
                               Epoch{minimum + tau * TimeSpan::kDaysPerSecond}};
    };
    const auto ca = get_close_approach(p, s, 1e6, window_to(100.0));
    ASSERT_TRUE(ca);
    EXPECT_NEAR((ca->epoch.days_since_1950 - minimum) * 86400.0, 0.0, 1e-3);
    EXPECT_FALSE(get_close_approach(p, s, 1e6, window_to(-10.0)));
    const auto proximity = get_proximity_event(p, s, 1e6, window_to(-10.0));
    ASSERT_TRUE(proximity);
    EXPECT_NEAR(proximity->minimum_distance, std::hypot(10.0, kMiss + kCurvature * 50.0), 1e-6);
    EXPECT_NEAR((proximity->end_epoch.days_since_1950 - minimum) * 86400.0, -10.0, 1e-5);
}

// Two orbits through the same node at the same instant, one degree apart in inclination: they meet twice
// per revolution and separate by about 2·r·sin(0.5°) ≈ 120 km in between.
TEST(Proximity, Table) {
    const TLE low = leo("L", kStart, 6900.0, 0.0001, 50.0, 0.0, 0.0, 0.0);
    const TLE tilted = leo("T", kStart, 6900.0, 0.0001, 51.0, 0.0, 0.0, 0.0);
    const TLE along = leo("N", kStart, 6900.0, 0.0001, 50.0, 0.0, 0.0, 0.01);  // 1.2 km ahead
    const double end = kStart + 1.0 / low.mean_motion();                       // one revolution: back at the node
    const double step = (end - kStart) / 10.0;
    const Ephemeris l = tabulate(low, kStart, step, end);
    const Ephemeris t = tabulate(tilted, kStart, step, end);
    const Ephemeris n = tabulate(along, kStart, step, end);
    const double end_distance = distance(*l.get_state_at_epoch(l.get_epoch_bounds()->second),
                                         *t.get_state_at_epoch(l.get_epoch_bounds()->second));
    ASSERT_LT(end_distance, 20.0);  // both ends lie near the node

    struct Case {
        const Ephemeris* secondary;
        double threshold;
        bool reported;
        double min_low = 0.0, min_high = 0.0, max_low = 0.0, max_high = 0.0;
    };
    const Case cases[] = {
        {&t, 150.0, true, 0.0, 1.0, 100.0, 150.0},
        // Within 50 km at both ends and at both crossings, but 120 km apart in between.
        {&t, 50.0, false},
        {&n, 2.0, true, 1.0, 1.5, 1.0, 1.5},
        {&n, 1.0, false},
    };
    for (const Case& c : cases) {
        const auto p = get_proximity_event(l, *c.secondary, c.threshold);
        ASSERT_EQ(p.has_value(), c.reported) << c.secondary->satellite_id() << " " << c.threshold;
        if (!p) continue;
        EXPECT_EQ(p->primary_id, "L");
        EXPECT_EQ(p->secondary_id, c.secondary->satellite_id());
        EXPECT_EQ(p->start_epoch, l.get_epoch_bounds()->first);
        EXPECT_EQ(p->end_epoch, l.get_epoch_bounds()->second);
        EXPECT_GE(p->minimum_distance, c.min_low);
        EXPECT_LE(p->minimum_distance, c.min_high);
        EXPECT_GE(p->maximum_distance, c.max_low);
        EXPECT_LE(p->maximum_distance, c.max_high);
        // A maximum equal to the threshold is still in proximity.
        EXPECT_TRUE(get_proximity_event(l, *c.secondary, p->maximum_distance));
    }
}

// A secondary that begins later: the start distance is measured against its clamped first state, and the
// steps before its span are skipped.
TEST(Proximity, SecondaryBeginningLater) {
    const TLE low = leo("L", kStart, 6900.0, 0.0001, 50.0, 0.0, 0.0, 0.0);
    const TLE along = leo("N", kStart, 6900.0, 0.0001, 50.0, 0.0, 0.0, 0.01);
    const double end = kStart + 1.0 / low.mean_motion();
    const double step = (end - kStart) / 10.0;
    const Ephemeris l = tabulate(low, kStart, step, end);
    const Ephemeris late = tabulate(along, kStart + step + step, step, end);  // on the primary's grid
    const CartesianState first = *late.get_state_at_epoch(late.get_epoch_bounds()->first);
    const double clamped = distance(*l.get_state_at_epoch({kStart}), first);
    ASSERT_GT(clamped, 1000.0);
    const auto p = get_proximity_event(l, late, 1e5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->maximum_distance, clamped);
    EXPECT_GT(p->minimum_distance, 1.0);
    EXPECT_LT(p->minimum_distance, 1.5);
    EXPECT_FALSE(get_proximity_event(l, late, 2.0));
}

// The future element set lies 1 km higher and starts 6 km ahead; the satellite catches up with it within a
// revolution, passing 1 km below it.
TEST(Maneuver, Table) {
    const TLE now = leo("S", kStart, 7000.0, 0.0, 50.0, 0.0, 0.0, 0.0);
    const TLE later = leo("S-future", kStart, 7001.0, 0.0, 50.0, 0.0, 0.0, 0.05);
    // One-minute tables: the velocity of a ten-minute cubic is off by up to a metre per second.
    const Ephemeris a = tabulate(now, kStart, kMinute, kStart + 0.5);
    const Ephemeris b = tabulate(later, kStart, kMinute, kStart + 0.5);
    struct Case {
        double distance_threshold;
        double velocity_threshold;
        bool reported;
    };
    for (const Case c : {Case{10.0, 0.1, true}, Case{10.0, 5.0, false}, Case{0.5, 0.1, false}}) {
        const auto m = get_maneuver_event(a, b, c.distance_threshold, c.velocity_threshold);
        ASSERT_EQ(m.has_value(), c.reported) << c.distance_threshold << " " << c.velocity_threshold;
        if (!m) continue;
        EXPECT_EQ(m->satellite_id, "S");
        EXPECT_EQ(m->epoch, get_close_approach(a, b, c.distance_threshold)->epoch);
        // In track the higher orbit is slower by v·Δa/(2a); the planes coincide.
        EXPECT_NEAR(m->delta_v.y, -7.546 / (2 * 7000.0) * 1000.0, 0.02);
        EXPECT_LT(std::abs(m->delta_v.z), 0.01);
        EXPECT_LT(std::hypot(m->delta_v.x, m->delta_v.y, m->delta_v.z), 3.0);
    }
    // The state difference at the approach: delta_v is slots 6, 7 and 8 in m/s, and a velocity difference
    // (slot 5) of exactly the threshold is a maneuver.
    const auto m = get_maneuver_event(a, b, 10.0, 0.1);
    ASSERT_TRUE(m);
    auto array = [](const CartesianState& c) {
        return saal::StateArray{c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y, c.velocity.z};
    };
    const auto delta = saal::sat_state_eph_com_os(array(*a.get_state_at_epoch(m->epoch)),
                                                  array(*b.get_state_at_epoch(m->epoch)), m->epoch.days_since_1950);
    EXPECT_EQ(m->delta_v.x, delta[6] * 1000.0);
    EXPECT_EQ(m->delta_v.y, delta[7] * 1000.0);
    EXPECT_EQ(m->delta_v.z, delta[8] * 1000.0);
    const double exact = delta[5] * 1000.0;
    EXPECT_TRUE(get_maneuver_event(a, b, 10.0, exact));
    EXPECT_FALSE(get_maneuver_event(a, b, 10.0, std::nextafter(exact, 1e9)));
}

}  // namespace
