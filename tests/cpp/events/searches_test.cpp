#include "events/searches.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/dense_scan.h"
#include "../support/orbits.h"
#include "../support/table_scan.h"
#include "../support/tables.h"
#include "bodies/satellite.h"
#include "saal/satstate.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::dense_minimum;
using orvantis::testing::dense_table_minima;
using orvantis::testing::distance;
using orvantis::testing::leo;
using orvantis::testing::Minimum;
using orvantis::testing::table_distance;
using orvantis::testing::tabulate;

const double kStart = 21450.0;
const double kMinute = TimeSpan::kDaysPerMinute;
const double kInfinity = std::numeric_limits<double>::infinity();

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

// A secondary that begins later: the scan covers the span both tables cover, with a window or without.
TEST_F(Searches, SecondaryStartingLaterIsScannedWhereBothTablesCoverIt) {
    const Ephemeris a = tabulate(kA, kStart, kMinute, kStart + 1.0);
    const Ephemeris b = tabulate(kB, kStart + 0.1, kMinute, kStart + 1.0);
    const auto ca = get_close_approach(a, b, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_GE(ca->epoch.days_since_1950, kStart + 0.1);
    const auto windowed = get_close_approach(a, b, 1e6, ScreeningWindow{Epoch{kStart}, Epoch{kStart + 1.0}});
    ASSERT_TRUE(windowed);
    EXPECT_EQ(windowed->epoch, ca->epoch);
    EXPECT_EQ(windowed->distance, ca->distance);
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
    const auto reference = get_close_approach(tabulate(kA, kStart, 10 * kMinute, end), cached, 1e6);
    ASSERT_TRUE(reference);
    const ScreeningWindow window{Epoch{kStart + 5e-11}, Epoch{end}};
    for (const auto& w : {std::optional<ScreeningWindow>(), std::optional(window)}) {
        const auto ca = get_close_approach(fresh, cached, 1e6, w);
        ASSERT_TRUE(ca);
        EXPECT_NEAR(ca->distance, reference->distance, 1e-6);
        EXPECT_NEAR(ca->epoch.days_since_1950, reference->epoch.days_since_1950, 1e-9);
    }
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

// The approach falls on a state of the tables, or within the epoch tolerance of one on either side, or a little
// beyond it: the state's step ends where the range rate is zero, barely negative or barely positive, and the next
// starts there. Exactly one step holds the approach.
TEST_F(Parabola, AnApproachOnAStateBelongsToOneStep) {
    for (const double offset : {0.0, 1e-6, -1e-6, 5e-6, -5e-6, 8e-6, -8e-6, 2e-5, -2e-5}) {  // s
        const auto [p, s] = tables(-1200.0 + offset, 1200.0 + offset);
        const ScreeningWindow window{p.get_epoch_bounds()->first, p.get_epoch_bounds()->second};
        const auto minima = close_approach_minima(p, s, window, kInfinity, [](const TableMinimum&) { return true; });
        ASSERT_EQ(minima.size(), 1u) << offset;
        EXPECT_NEAR((minima[0].epoch.days_since_1950 - minimum) * 86400.0, 0.0, 1e-6) << offset;
        EXPECT_NEAR(minima[0].distance, kMiss, 1e-9) << offset;
        const auto ca = get_close_approach(p, s, kMiss + 1e-6, window);
        ASSERT_TRUE(ca) << offset;
        EXPECT_NEAR(ca->distance, kMiss, 1e-9) << offset;
    }
}

// Newton's refinement from a minute either side of the approach, and the straight-line estimate of the instant:
// the relative motion curves away from the secondary, so the estimate from a state before the approach
// overshoots it.
TEST_F(Parabola, NewtonsRefinementFromNearTheApproachReachesIt) {
    const auto [p, s] = tables(-1230.0, 1170.0);
    const auto lock = EphemerisReadLock::take(p, s);
    ASSERT_TRUE(lock);
    for (const double tau : {-60.0, 60.0}) {
        const auto d = refine_closest_approach(lock->primary(), lock->secondary(),
                                               minimum + tau * TimeSpan::kDaysPerSecond, TimeSystem::UTC);
        ASSERT_TRUE(d) << tau;
        EXPECT_NEAR(*d, kMiss, 1e-9) << tau;
    }
    const Epoch before{minimum - 30.0 * TimeSpan::kDaysPerSecond};
    const auto estimate = estimate_closest_approach_epoch(*p.get_state_at_epoch(before), *s.get_state_at_epoch(before));
    ASSERT_TRUE(estimate);
    const double tau = -30.0;
    const double overshoot = -tau * (kCurvature * kMiss - kCurvature * kCurvature * tau * tau / 2.0) /
                             (kSpeed * kSpeed + kCurvature * kCurvature * tau * tau);
    EXPECT_NEAR((estimate->days_since_1950 - minimum) * 86400.0, overshoot, 1e-6);
}

// The estimate needs states of one instant, bitwise and in one time system; co-moving states keep their instant.
TEST(ClosestApproachEstimate, NeedsStatesOfOneInstant) {
    const CartesianState a{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, Epoch{kStart}};
    const CartesianState b{{100.0, 5.0, 0.0}, {0.0, 0.0, 0.0}, Epoch{kStart}};
    EXPECT_NEAR((estimate_closest_approach_epoch(a, b)->days_since_1950 - kStart) * 86400.0, 100.0, 1e-6);
    CartesianState later = b;
    later.epoch.days_since_1950 = std::nextafter(kStart, 1e9);
    EXPECT_FALSE(estimate_closest_approach_epoch(a, later));
    CartesianState other_system = b;
    other_system.epoch.time_system = TimeSystem::TAI;
    EXPECT_FALSE(estimate_closest_approach_epoch(a, other_system));
    CartesianState alongside = b;
    alongside.velocity = {1.0, 0.0, 1e-7};
    EXPECT_EQ(estimate_closest_approach_epoch(a, alongside)->days_since_1950, kStart);
}

// ---- every minimum of the tables' distance ----

// Two low orbits over a day from 27103.75 whose distance rises, falls to 1,942 km and rises again within the step
// that ends 1,200 s into the day: the range rate is positive at both of its ends.
TLE wide_first() {
    return expect_ok(TLE::from_lines("1 10060U          24075.25000000  .00000000  00000-0  69466-3 0    09",
                                     "2 10060  73.9375  61.8400 0001857 280.8597 296.4300 14.22377841    05"));
}
TLE wide_second() {
    return expect_ok(TLE::from_lines("1 10232U          24075.25000000  .00000000  00000-0  24094-4 0    09",
                                     "2 10232  84.0392  59.9186 0010021  85.6065 265.6850 13.42713532    01"));
}
const double kWideStart = 27103.75;

struct TableScene {
    const char* name;
    Ephemeris a;
    Ephemeris b;
    ScreeningWindow window;

    // The span scanned: the window, within both tables.
    double from() const {
        return std::max({window.start.days_since_1950, a.get_epoch_bounds()->first.days_since_1950,
                         b.get_epoch_bounds()->first.days_since_1950});
    }
    double to() const {
        return std::min({window.end.days_since_1950, a.get_epoch_bounds()->second.days_since_1950,
                         b.get_epoch_bounds()->second.days_since_1950});
    }
};

// Tables of pairs on one grid and on others, where a step of the scan spans several states of one table.
std::vector<TableScene> table_scenes() {
    const TLE a = wide_first();
    const TLE b = wide_second();
    const double start = kWideStart;
    const double end = start + 1.0;
    const double step = kScreeningStep;
    const ScreeningWindow day{Epoch{start}, Epoch{end}};
    const TLE gto =
        leo("GTO", kStart, (6628.0 + 42164.0) / 2.0, (42164.0 - 6628.0) / (42164.0 + 6628.0), 27.0, 40.0, 178.0, 203.0);
    const TLE low = leo("LOW", kStart, 6700.0, 0.001, 51.6, 30.0, 0.0, 10.0);
    const TLE g1 = leo("G1", kStart, 42164.0, 0.0001, 0.05, 0.0, 0.0, 0.0);
    const TLE g2 = leo("G2", kStart, 42164.0, 0.0001, 0.05, 0.0, 101.6, -101.6);
    const double over = end + step;  // tables that reach past the window
    return {
        {"ten-minute tables", tabulate(a, start, step, over), tabulate(b, start, step, over), day},
        {"a one-minute table beside a ten-minute one", tabulate(a, start, step, over),
         tabulate(b, start, kMinute, over), day},
        {"grids 217 s apart", tabulate(a, start, step, over),
         tabulate(b, start - 383.0 * TimeSpan::kDaysPerSecond, step, over), day},
        {"a window that starts 123 s into a step", tabulate(a, start, step, over), tabulate(b, start, step, over),
         ScreeningWindow{Epoch{start + 123.0 * TimeSpan::kDaysPerSecond}, Epoch{end}}},
        {"transfer orbit against a low orbit", tabulate(gto, kStart, step, kStart + 1.0),
         tabulate(low, kStart, step, kStart + 1.0), ScreeningWindow{Epoch{kStart}, Epoch{kStart + 1.0}}},
        {"co-located geostationary pair", tabulate(g1, kStart, step, kStart + 1.0),
         tabulate(g2, kStart, step, kStart + 1.0), ScreeningWindow{Epoch{kStart}, Epoch{kStart + 1.0}}},
    };
}

std::vector<TableMinimum> all_minima(const TableScene& scene, double ceiling = kInfinity) {
    return close_approach_minima(scene.a, scene.b, scene.window, ceiling, [](const TableMinimum&) { return true; });
}

// Half the rate of the squared distance of the tables at day count t.
double range_rate(const Ephemeris& a, const Ephemeris& b, double t) {
    const CartesianState p = *a.get_state_at_epoch({t});
    const CartesianState q = *b.get_state_at_epoch({t});
    return (p.position - q.position).dot(p.velocity - q.velocity);
}

// Whether the minima found over [from, to] are those of the dense scan `truth`: each once, at its distance and
// inside its step, and no other inside the span (2 s from its ends).
::testing::AssertionResult are_the_dense_minima(const std::vector<TableMinimum>& found,
                                                const std::vector<Minimum>& truth, double from, double to) {
    for (const Minimum& m : truth) {
        const auto same = [&](const TableMinimum& f) {
            return std::abs(f.epoch.days_since_1950 - m.days) * 86400.0 < 2.0;
        };
        const auto at = [&] {
            return ::testing::AssertionFailure() << "the minimum " << (m.days - from) * 86400.0 << " s in, "
                                                 << m.distance << " km: ";
        };
        if (const auto n = std::count_if(found.begin(), found.end(), same); n != 1) return at() << "found " << n;
        const TableMinimum& f = *std::find_if(found.begin(), found.end(), same);
        if (!(std::abs(f.distance - m.distance) <= 1e-6)) return at() << "found at " << f.distance << " km";
        if (!(f.from < f.epoch.days_since_1950 && f.epoch.days_since_1950 <= f.to)) return at() << "outside its step";
    }
    const std::size_t inside = std::count_if(found.begin(), found.end(), [&](const TableMinimum& f) {
        const double t = f.epoch.days_since_1950;
        return t > from + 2.0 * TimeSpan::kDaysPerSecond && t < to - 2.0 * TimeSpan::kDaysPerSecond;
    });
    if (inside != truth.size())
        return ::testing::AssertionFailure() << inside << " minima found inside, " << truth.size() << " in the scan";
    return ::testing::AssertionSuccess();
}

// Every minimum that a dense scan of the tables finds inside the window is reported once, at its distance, and
// nothing else is: also minima in steps whose range rate is positive at both ends, and minima in steps that span
// several states of a table.
TEST(TableMinima, AreEveryMinimumOfADenseScanOfTheTables) {
    int hidden = 0;
    for (const TableScene& scene : table_scenes()) {
        const double from = scene.from();
        const double to = scene.to();
        const std::vector<Minimum> truth = dense_table_minima(scene.a, scene.b, from, to);
        ASSERT_FALSE(truth.empty()) << scene.name;
        EXPECT_TRUE(are_the_dense_minima(all_minima(scene), truth, from, to)) << scene.name;
        for (const Minimum& m : truth) {
            const double step_start = from + std::floor((m.days - from) / kScreeningStep) * kScreeningStep;
            hidden += range_rate(scene.a, scene.b, step_start) > 0.0 &&
                      range_rate(scene.a, scene.b, std::min(step_start + kScreeningStep, to)) > 0.0;
        }
    }
    EXPECT_GE(hidden, 3);  // the scenes hold minima that no sign of the range rate at a step's ends shows
}

// The scan passes over stretches whose distance stays above a ceiling, and never over a minimum below it; the
// close approach is the smallest minimum below the threshold, and the proximity's smallest distance the smallest
// minimum or a distance at an end.
TEST(TableMinima, BelowACeilingNoneIsPassedOver) {
    for (const TableScene& scene : table_scenes()) {
        const double from = scene.from();
        const double to = scene.to();
        const std::vector<Minimum> truth = dense_table_minima(scene.a, scene.b, from, to);
        std::vector<double> distances;
        for (const Minimum& m : truth) distances.push_back(m.distance);
        std::sort(distances.begin(), distances.end());
        for (const double ceiling : {distances[0] + 1e-3, distances[distances.size() / 2], distances.back() + 1.0}) {
            const std::vector<TableMinimum> found = all_minima(scene, ceiling);
            for (const Minimum& m : truth) {
                if (!(m.distance < ceiling)) continue;
                EXPECT_TRUE(
                    std::any_of(found.begin(), found.end(),
                                [&](const TableMinimum& f) { return std::abs(f.distance - m.distance) < 1e-6; }))
                    << scene.name << ": " << m.distance << " km below " << ceiling;
            }
            const auto ca = get_close_approach(scene.a, scene.b, ceiling, scene.window);
            ASSERT_TRUE(ca) << scene.name << " " << ceiling;
            EXPECT_NEAR(ca->distance, distances[0], 1e-6) << scene.name;
        }
        EXPECT_FALSE(get_close_approach(scene.a, scene.b, distances[0] - 1e-3, scene.window)) << scene.name;
        const auto proximity = get_proximity_event(scene.a, scene.b, 1e6, scene.window);
        ASSERT_TRUE(proximity) << scene.name;
        const double at_ends =
            std::min(table_distance(scene.a, scene.b, scene.from()), table_distance(scene.a, scene.b, scene.to()));
        EXPECT_NEAR(proximity->minimum_distance, std::min(distances[0], at_ends), 1e-6) << scene.name;
    }
}

// The minimum of 1,942 km lies in a step whose range rate is positive at both ends.
TEST(TableMinima, AMinimumHiddenInsideAStepIsTheCloseApproach) {
    const TableScene scene = table_scenes().front();
    const double start = scene.window.start.days_since_1950;
    ASSERT_GT(range_rate(scene.a, scene.b, start + kScreeningStep), 0.0);
    ASSERT_GT(range_rate(scene.a, scene.b, start + 2.0 * kScreeningStep), 0.0);
    const auto ca = get_close_approach(scene.a, scene.b, 5000.0, scene.window);
    ASSERT_TRUE(ca);
    EXPECT_NEAR(ca->distance, 1942.0, 10.0);  // the tables' distance, within their interpolation error
    EXPECT_NEAR((ca->epoch.days_since_1950 - start) * 86400.0, 1191.0, 30.0);
}

// Windows that end while the distance still falls towards a minimum, or start while it rises from one: the
// approach reported is the smallest minimum inside the window, never a point where the distance still falls or
// rises.
TEST(TableMinima, AWindowEndingOrStartingBesideAMinimumHoldsNoneOfIt) {
    const TableScene scene = table_scenes().front();
    const double from = scene.from();
    const double to = scene.to();
    const std::vector<Minimum> truth = dense_table_minima(scene.a, scene.b, from, to);
    auto smallest_inside = [&](double a, double b) {
        std::optional<double> best;
        for (const Minimum& m : truth)
            if (m.days > a && m.days < b && (!best || m.distance < *best)) best = m.distance;
        return best;
    };
    const double second = TimeSpan::kDaysPerSecond;
    int checked = 0;
    for (const Minimum& m : truth) {
        for (const double gap : {0.5, 20.0, 200.0, 590.0}) {
            const double end = m.days - gap * second;
            const double start = m.days + gap * second;
            if (end - from < 0.05 || to - start < 0.05) continue;
            for (const ScreeningWindow& w :
                 {ScreeningWindow{Epoch{from}, Epoch{end}}, ScreeningWindow{Epoch{start}, Epoch{to}}}) {
                const auto expected = smallest_inside(w.start.days_since_1950, w.end.days_since_1950);
                const auto ca = get_close_approach(scene.a, scene.b, 1e6, w);
                ASSERT_EQ(ca.has_value(), expected.has_value());
                if (!ca) continue;
                EXPECT_NEAR(ca->distance, *expected, 1e-6) << (m.days - from) * 86400.0 << " s, gap " << gap;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 30);
}

// ---- tables on other grids ----

// A satellite's table of `tle` over [start, end] (UTC day counts) at `step` days, states at start + k·step.
Ephemeris satellite_table(const TLE& tle, double start, double end, double step) {
    Satellite satellite = Satellite::from_tle(tle);
    return *expect_ok(satellite.get_ephemeris({start}, {end}, TimeSpan{step}));
}

// Two tables of the low pair A and B, 7,000 and 7,080 km, inclined 50° and 55°, and the window searched (none: the
// first table's span).
struct GridScene {
    std::string name;
    Ephemeris a;
    Ephemeris b;
    std::optional<ScreeningWindow> window;

    // The span both tables cover, within the window.
    std::pair<double, double> span() const {
        const auto [a_first, a_last] = *a.get_epoch_bounds();
        const auto [b_first, b_last] = *b.get_epoch_bounds();
        double from = std::max(a_first.days_since_1950, b_first.days_since_1950);
        double to = std::min(a_last.days_since_1950, b_last.days_since_1950);
        if (window) {
            from = std::max(from, window->start.days_since_1950);
            to = std::min(to, window->end.days_since_1950);
        }
        return {from, to};
    }
};

std::vector<GridScene> grid_scenes() {
    const TLE a = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE b = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
    const double start = kStart;
    const double end = kStart + 1.0;
    const double step = kScreeningStep;
    const double ulps = std::nextafter(std::nextafter(std::nextafter(start, end), end), end);
    auto ten_minutes = [&](const TLE& tle, double from) { return satellite_table(tle, from, end, step); };
    const Ephemeris first = ten_minutes(a, start);
    const ScreeningWindow mid_step{Epoch{start + 0.01 + 123.0 * TimeSpan::kDaysPerSecond}, Epoch{end - 0.1}};
    return {
        {"one grid", first, ten_minutes(b, start), std::nullopt},
        {"the second 0.01 day later", first, ten_minutes(b, start + 0.01), std::nullopt},
        {"the second a step later", first, ten_minutes(b, start + step), std::nullopt},
        {"the second 0.37 of a step later", first, ten_minutes(b, start + 0.37 * step), std::nullopt},
        {"the second three units in the last place later", first, ten_minutes(b, ulps), std::nullopt},
        {"the second every minute", first, satellite_table(b, start, end, kMinute), std::nullopt},
        {"the second every seven minutes, 0.01 day later", first, satellite_table(b, start + 0.01, end, 7.0 * kMinute),
         std::nullopt},
        {"the second ending 0.3 day earlier", first, satellite_table(b, start + 0.01, end - 0.3, step), std::nullopt},
        {"a window from 123 s into a step of the second", first, ten_minutes(b, start + 0.01), mid_step},
    };
}

// Over the span both tables cover, however their grids lie: the close approach is the smallest minimum of the
// tables' interpolated distance, the scan finds every minimum and no other, the proximity weighs the distances
// of that span, and the maneuver lies at the approach; in either order of the tables.
TEST(OtherGrids, TheSearchesScanTheSpanBothTablesCover) {
    for (const GridScene& scene : grid_scenes()) {
        const auto [from, to] = scene.span();
        const std::vector<Minimum> truth = dense_table_minima(scene.a, scene.b, from, to);
        ASSERT_GE(truth.size(), 3u) << scene.name;
        const Minimum smallest = *std::min_element(truth.begin(), truth.end(), [](const Minimum& x, const Minimum& y) {
            return x.distance < y.distance;
        });
        double farthest = 0.0;
        for (double t = from; t < to; t += TimeSpan::kDaysPerSecond)
            farthest = std::max(farthest, table_distance(scene.a, scene.b, t));
        const double at_ends = std::min(table_distance(scene.a, scene.b, from), table_distance(scene.a, scene.b, to));

        for (const bool swapped : {false, true}) {
            const Ephemeris& p = swapped ? scene.b : scene.a;
            const Ephemeris& s = swapped ? scene.a : scene.b;
            const std::string what = scene.name + (swapped ? ", B to A" : ", A to B");
            const auto& w = scene.window;

            const auto ca = get_close_approach(p, s, 1e6, w);
            ASSERT_TRUE(ca) << what;
            EXPECT_EQ(ca->primary_id, p.satellite_id()) << what;
            EXPECT_NEAR(ca->distance, smallest.distance, 1e-6) << what;
            EXPECT_NEAR((ca->epoch.days_since_1950 - smallest.days) * 86400.0, 0.0, 0.05) << what;
            EXPECT_TRUE(get_close_approach(p, s, smallest.distance + 1e-3, w)) << what;
            EXPECT_FALSE(get_close_approach(p, s, smallest.distance - 1e-3, w)) << what;

            const ScreeningWindow scanned = w.value_or(ScreeningWindow{p.get_epoch_bounds()->first,
                                                                       p.get_epoch_bounds()->second});
            const auto minima =
                close_approach_minima(p, s, scanned, kInfinity, [](const TableMinimum&) { return true; });
            EXPECT_TRUE(are_the_dense_minima(minima, truth, from, to)) << what;

            const auto proximity = get_proximity_event(p, s, 1e6, w);
            ASSERT_TRUE(proximity) << what;
            EXPECT_EQ(proximity->start_epoch.days_since_1950, from) << what;
            EXPECT_EQ(proximity->end_epoch.days_since_1950, to) << what;
            EXPECT_NEAR(proximity->minimum_distance, std::min(smallest.distance, at_ends), 1e-6) << what;
            EXPECT_LE(proximity->maximum_distance, farthest + 1e-3) << what;
            EXPECT_TRUE(get_proximity_event(p, s, farthest + 1e-3, w)) << what;

            const auto maneuver = get_maneuver_event(p, s, 1e6, 0.0, w);
            ASSERT_TRUE(maneuver) << what;
            EXPECT_EQ(maneuver->satellite_id, p.satellite_id()) << what;
            EXPECT_EQ(maneuver->epoch, ca->epoch) << what;
        }
    }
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

// A secondary that begins later: the two stay within 1.5 km over the span both cover, which is the span reported;
// the distance of the secondary's first state to the primary at its own start is no distance of one instant.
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
    for (const auto& [primary, secondary] : {std::pair{l, late}, std::pair{late, l}}) {
        const auto p = get_proximity_event(primary, secondary, 2.0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->start_epoch, late.get_epoch_bounds()->first);
        EXPECT_EQ(p->end_epoch.days_since_1950, std::min(l.get_epoch_bounds()->second.days_since_1950,
                                                         late.get_epoch_bounds()->second.days_since_1950));
        EXPECT_GT(p->minimum_distance, 1.0);
        EXPECT_LT(p->maximum_distance, 1.5);
        EXPECT_FALSE(get_proximity_event(primary, secondary, 1.0));
    }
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
