#include "events/trajectory_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "../support/tables.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::leo;
using orvantis::testing::tabulate;

const double kStart = 21450.0;
const double kMinute = TimeSpan::kDaysPerMinute;
const double kSecond = TimeSpan::kDaysPerSecond;
TLE first_orbit() { return leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0); }
TLE crossing_orbit() { return leo("B", kStart, 7000.0, 0.001, 60.0, 0.0, 0.0, 0.05); }  // same node, 6 km behind

// The value of an arc at day count t, by de Casteljau's steps.
Point value_at(const Arc& arc, double t) {
    const double span = arc.end - arc.start;
    const double u = span > 0.0 ? (t - arc.start) / span : 0.0;
    auto c = arc.control;
    for (int level = 3; level > 0; --level)
        for (int j = 0; j < level; ++j)
            for (int k = 0; k < 3; ++k) c[j][k] = c[j][k] + (c[j + 1][k] - c[j][k]) * u;
    return c[0];
}

double gap(const Point& p, const CartesianVector& q) { return std::hypot(p[0] - q.x, p[1] - q.y, p[2] - q.z); }

// A table at the given epochs.
Ephemeris table_at(const TLE& tle, const std::vector<double>& days) {
    Ephemeris e = Ephemeris::make(tle.satellite_id, tle.norad_id, expect_ok(tle.get_state_at_epoch({days[0]})));
    for (std::size_t k = 1; k < days.size(); ++k) e.add_state(expect_ok(tle.get_state_at_epoch({days[k]})));
    return e;
}

struct Table {
    std::string name;
    Ephemeris ephemeris;
};

std::vector<Table> tables() {
    const TLE kA = first_orbit(), kB = crossing_orbit();
    std::mt19937_64 random(1303);
    // Uniform by the step cache although its spacings alternate between two values 8e-6 s apart: the grid
    // strays from start + k·step by up to half a millisecond, and the lookup picks segments by the grid.
    std::vector<double> stray{kStart};
    for (int k = 1; k < 145; ++k) stray.push_back(stray.back() + 10.0 * kMinute + (k % 2 == 0 ? 8e-6 * kSecond : 0.0));
    std::vector<double> irregular{kStart};
    std::uniform_real_distribution<double> spacing(1.0, 15.0);
    while (irregular.back() < kStart + 0.5) irregular.push_back(irregular.back() + spacing(random) * kMinute);
    return {
        {"ten minutes", tabulate(kA, kStart, 10.0 * kMinute, kStart + 1.0)},
        {"one minute", tabulate(kB, kStart + 0.1, kMinute, kStart + 0.4)},
        {"thirty days", tabulate(kA, kStart, 10.0 * kMinute, kStart + 30.0)},
        {"straying grid", table_at(kB, stray)},
        {"irregular", table_at(kA, irregular)},
        {"one state", tabulate(kB, kStart + 0.2, 10.0 * kMinute, kStart + 0.2)},
    };
}

// Every lookup at an instant of [a, b] lies on an arc that spans the instant, in the region of the arcs and
// between their radii: at random instants and within and beyond the tolerance of every stored epoch, for
// intervals of every length around and beyond the table's span.
TEST(TrajectoryBounds, ArcsCarryEveryLookup) {
    std::mt19937_64 random(20240513);
    for (const Table& table : tables()) {
        const auto lock = EphemerisReadLock::take(table.ephemeris);
        ASSERT_TRUE(lock);
        const EphemerisView view = lock->primary();
        const auto track = Track::of(view);
        ASSERT_TRUE(track) << table.name;
        EXPECT_GE(track->slack(), 2.0 * kEpochTolerance);
        const double first = view.states.front().epoch.days_since_1950;
        const double last = view.states.back().epoch.days_since_1950;
        std::uniform_real_distribution<double> centre(first - 0.05, last + 0.05);
        std::uniform_real_distribution<double> log_length(std::log(1e-10), std::log(0.1));
        std::uniform_real_distribution<double> unit(0.0, 1.0);

        std::vector<std::pair<double, double>> intervals;
        for (int k = 0; k < 300; ++k) {
            const double c = centre(random), h = std::exp(log_length(random)) / 2.0;
            intervals.emplace_back(c - h, c + h);
        }
        for (std::size_t k = 0; k < view.states.size(); k += 7) {  // ending and starting on stored epochs
            const double t = view.states[k].epoch.days_since_1950;
            intervals.emplace_back(t - 10.0 * kSecond, t);
            intervals.emplace_back(t, t + 10.0 * kSecond);
        }
        std::vector<Arc> arcs;
        int checked = 0;
        for (const auto& [a, b] : intervals) {
            arcs.clear();
            track->arcs(a, b, arcs);
            const Region region = region_of(arcs);
            const Radii radii = radii_of(arcs);
            std::vector<double> instants{a, b};
            for (int k = 0; k < 8; ++k) instants.push_back(a + (b - a) * unit(random));
            for (const CartesianState& s : view.states)
                for (double f : {-1.5, -0.99, -0.5, 0.0, 0.5, 0.99, 1.5}) {
                    const double t = s.epoch.days_since_1950 + f * kEpochTolerance;
                    if (t >= a && t <= b) instants.push_back(t);
                }
            for (double t : instants) {
                const CartesianVector p = lookup_state_at_epoch(view, t, TimeSystem::UTC)->position;
                double nearest = std::numeric_limits<double>::infinity();
                for (const Arc& arc : arcs)
                    if (arc.start <= t && t <= arc.end) nearest = std::min(nearest, gap(value_at(arc, t), p));
                ASSERT_LT(nearest, 1e-6) << table.name << " at " << t << " in [" << a << ", " << b << "]";
                const Point q{p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LE(region.box.low[k], q[k]) << table.name << " at " << t;
                    ASSERT_GE(region.box.high[k], q[k]) << table.name << " at " << t;
                }
                ASSERT_LE(region.inner, p.magnitude()) << table.name << " at " << t;
                ASSERT_GE(region.outer, p.magnitude()) << table.name << " at " << t;
                ASSERT_LE(radii.inner, p.magnitude()) << table.name << " at " << t;
                ASSERT_GE(radii.outer, p.magnitude()) << table.name << " at " << t;
                ++checked;
            }
        }
        EXPECT_GT(checked, 3000) << table.name;
    }
}

// The regions and courses of consecutive intervals, some of them ending on stored epochs or within the slack
// of one, as a screening cuts the window: every lookup lies in its interval's region and within the spread
// of its course. On a grid that the intervals divide, every interval has a course, a few metres wide at most.
TEST(TrajectoryBounds, CoursesCarryEveryLookup) {
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Table& table : tables()) {
        const auto lock = EphemerisReadLock::take(table.ephemeris);
        const EphemerisView view = lock->primary();
        const auto track = Track::of(view);
        const double first = view.states.front().epoch.days_since_1950;
        const double last = view.states.back().epoch.days_since_1950;
        for (int round = 0; round < 3; ++round) {
            std::vector<double> edges;
            if (round == 0) {  // a minute apart from the first state, by products as a screening takes them
                for (int k = 0; k * kMinute <= last - first + 20 * kMinute; ++k) edges.push_back(first + k * kMinute);
            } else {  // random lengths, some edges within the slack of a stored epoch
                for (double t = first - 0.02; t < last + 0.02;) {
                    edges.push_back(t);
                    const std::size_t near = static_cast<std::size_t>(unit(random) * view.states.size());
                    const double next = view.states[std::min(near, view.states.size() - 1)].epoch.days_since_1950 +
                                        (unit(random) - 0.5) * 4.0 * track->slack();
                    t = next > t && unit(random) < 0.3 ? next : t + std::exp(std::log(1e-9) * unit(random)) * 0.05;
                }
            }
            // In runs of a few intervals, as the tasks of a screening take them, so that runs start anywhere,
            // before the first state and after the last too.
            std::vector<Region> regions(edges.size() - 1);
            std::vector<Course> courses(edges.size() - 1);
            for (std::size_t from = 0; from + 1 < edges.size(); from += 7) {
                const std::size_t count = std::min<std::size_t>(7, edges.size() - 1 - from);
                track->courses(std::span(edges).subspan(from, count + 1), std::span(regions).subspan(from, count),
                               std::span(courses).subspan(from, count));
            }
            int finite_courses = 0;
            for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
                const double a = edges[k], b = edges[k + 1];
                std::vector<double> instants{a, b, a + (b - a) * unit(random)};
                auto s =
                    std::lower_bound(view.states.begin(), view.states.end(), a - 1e-9,
                                     [](const CartesianState& x, double t) { return x.epoch.days_since_1950 < t; });
                for (; s != view.states.end() && s->epoch.days_since_1950 <= b + 1e-9; ++s)
                    for (double f : {-1.5, -0.99, 0.0, 0.99, 1.5}) {
                        const double t = s->epoch.days_since_1950 + f * kEpochTolerance;
                        if (t >= a && t <= b) instants.push_back(t);
                    }
                const Arc course{a, b, courses[k].control};
                finite_courses += std::isfinite(courses[k].spread);
                for (double t : instants) {
                    const CartesianVector p = lookup_state_at_epoch(view, t, TimeSystem::UTC)->position;
                    const Region& r = regions[k];
                    ASSERT_TRUE(r.box.low[0] <= p.x && p.x <= r.box.high[0] && r.box.low[1] <= p.y &&
                                p.y <= r.box.high[1] && r.box.low[2] <= p.z && p.z <= r.box.high[2])
                        << table.name << " at " << t;
                    ASSERT_TRUE(r.inner <= p.magnitude() && p.magnitude() <= r.outer) << table.name << " at " << t;
                    if (std::isfinite(courses[k].spread)) {
                        ASSERT_LE(gap(value_at(course, t), p), courses[k].spread + 1e-6) << table.name << " at " << t;
                    }
                }
            }
            if (round == 0 && table.name != "irregular") {
                EXPECT_EQ(finite_courses, static_cast<int>(courses.size())) << table.name;
                for (const Course& c : courses) EXPECT_LE(c.spread, 0.01) << table.name;
            }
        }
    }
}

// The region of a LEO arc: its box about as long as the path flown, its shell about as thick as the path's
// sagitta (a 450 km chord on a 7,000 km circle lies 3.6 km inside it) with the outer control points' rise
// (their tangents of 150 km rise 1.6 km) and the slightly eccentric orbit's climb.
TEST(TrajectoryBounds, RegionsOfShortIntervalsAreSmall) {
    const TLE kA = first_orbit();
    const Ephemeris e = tabulate(kA, kStart, 10.0 * kMinute, kStart + 1.0);
    const auto lock = EphemerisReadLock::take(e);
    const auto track = Track::of(lock->primary());
    struct Case {
        double seconds;
        double shortest_diagonal, longest_diagonal;
        double thickest;
    };
    for (const Case c :
         {Case{10.0, 70.0, 80.0 * std::sqrt(3.0), 1.0}, Case{60.0, 440.0, 460.0 * std::sqrt(3.0), 6.0}}) {
        std::vector<Arc> arcs;
        track->arcs(kStart + 0.3, kStart + 0.3 + c.seconds * kSecond, arcs);
        ASSERT_EQ(arcs.size(), 1u);
        const Region region = region_of(arcs);
        const Box& box = region.box;
        const double diagonal =
            std::hypot(box.high[0] - box.low[0], box.high[1] - box.low[1], box.high[2] - box.low[2]);
        EXPECT_GT(diagonal, c.shortest_diagonal);
        EXPECT_LT(diagonal, c.longest_diagonal);
        EXPECT_GT(region.inner, 6900.0);
        EXPECT_LT(region.outer - region.inner, c.thickest) << c.seconds;
    }
}

TEST(TrajectoryBounds, TablesThatCannotBeCut) {
    const TLE kA = first_orbit();
    const CartesianState good = expect_ok(kA.get_state_at_epoch({kStart}));
    auto with = [&](auto change) {
        CartesianState s = expect_ok(kA.get_state_at_epoch({kStart + 0.01}));
        change(s);
        Ephemeris e = Ephemeris::make("A", std::nullopt, good);
        e.add_state(s);
        return e;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Ephemeris cases[] = {
        with([&](CartesianState& s) { s.position.y = nan; }),
        with([&](CartesianState& s) { s.velocity.z = inf; }),
        with([&](CartesianState& s) { s.epoch.days_since_1950 = nan; }),
    };
    for (const Ephemeris& e : cases) {
        const auto lock = EphemerisReadLock::take(e);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(Track::of(lock->primary()));
    }
    // The region of a point that is not finite holds everything.
    const double p = std::numeric_limits<double>::quiet_NaN();
    const Arc arc{kStart, kStart, {Point{p, 0, 0}, {p, 0, 0}, {p, 0, 0}, {p, 0, 0}}};
    const Region region = region_of(std::span(&arc, 1));
    EXPECT_EQ(region.box.low[1], -inf);
    EXPECT_EQ(region.box.high[2], inf);
    EXPECT_EQ(region.inner, 0.0);
    EXPECT_EQ(region.outer, inf);
    for (const std::span<const Arc> arcs : {std::span(&arc, 1), std::span<const Arc>()}) {
        const Radii radii = radii_of(arcs);
        EXPECT_EQ(radii.inner, 0.0);
        EXPECT_EQ(radii.outer, inf);
    }
}

// The pair test on ten-second intervals against distances of the two lookups every 50 ms: it never denies
// an interval where they come within the threshold, and denies every interval where they stay a kilometre
// beyond it (sampling that dense misses a minimum by less). The two tables sit on different grids.
TEST(TrajectoryBounds, PairTestAgainstDenseDistances) {
    const double threshold = 30.0;
    const TLE kA = first_orbit(), kB = crossing_orbit();
    const Ephemeris a = tabulate(kA, kStart, 10.0 * kMinute, kStart + 0.3);
    const Ephemeris b = tabulate(kB, kStart - 0.01, kMinute, kStart + 0.25);  // ends early: clamped after
    const auto lock = EphemerisReadLock::take(a, b);
    const auto ta = Track::of(lock->primary());
    const auto tb = Track::of(lock->secondary());
    std::vector<Arc> arcs_a, arcs_b;
    int near = 0, denied = 0;
    for (double t = kStart; t < kStart + 0.3; t += 10.0 * kSecond) {
        const double end = t + 10.0 * kSecond;
        double smallest = std::numeric_limits<double>::infinity();
        for (double u = t; u <= end; u += 0.05 * kSecond) {
            const auto p = lookup_state_at_epoch(lock->primary(), u, TimeSystem::UTC);
            const auto q = lookup_state_at_epoch(lock->secondary(), u, TimeSystem::UTC);
            smallest = std::min(smallest, p->position.distance(q->position));
        }
        arcs_a.clear();
        arcs_b.clear();
        ta->arcs(t, end, arcs_a);
        tb->arcs(t, end, arcs_b);
        const bool may = may_come_within(arcs_a, arcs_b, threshold);
        if (smallest < threshold) {
            EXPECT_TRUE(may) << t;
            ++near;
        }
        if (smallest > threshold + 1.0) {
            EXPECT_FALSE(may) << t << " " << smallest;
            ++denied;
        }
    }
    EXPECT_GT(near, 5) << denied;
    EXPECT_GT(denied, 2000);
    EXPECT_TRUE(may_come_within(arcs_a, arcs_b, std::numeric_limits<double>::infinity()));
}

}  // namespace
