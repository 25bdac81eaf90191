#include "events/broad_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>

#include <tbb/enumerable_thread_specific.h>

#include "common/internal_failure.h"
#include "common/pool.h"
#include "events/region_grid.h"
#include "events/trajectory_bounds.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

// The scan's instants reach the tolerance beyond its span; twice that also covers their rounding.
constexpr double kSpanPadding = 2.0 * kEpochTolerance;
// Sub-interval boxes are about as wide as the fleet's mean spacing (before the threshold is added): shorter
// sub-intervals mean more regions to build, longer ones more chance meetings to refute (fastest on generated
// LEO catalogues of 1,000 to 30,000 satellites).
constexpr double kBoxPerSpacing = 1.0;
constexpr double kShortestSubInterval = 1.0;                    // s
constexpr std::size_t kMaxSubIntervals = std::size_t{1} << 24;  // half a year of seconds; longer spans, longer ones
// A task takes consecutive sub-intervals, so that it reads each table's states, under its lock taken once, for
// all of them: as many as keep its regions and courses (some 170 bytes a table and sub-interval) to about
// 20 MB, at most 64, and few enough to leave every thread several tasks to balance the load with; but at
// least 8, so that the locks taken grow with the tables times the sub-intervals rather than with the square of
// the fleet (from 16,384 tables a task then holds some 1.3 kB a table), or past 65,536 tables as many as keep a
// task within some 90 MB, so that a thread's memory stays below the tables' own.
constexpr std::size_t kSlicesPerTask = std::size_t{1} << 17;
constexpr std::size_t kMaxSlicesPerTask = std::size_t{1} << 19;
constexpr std::size_t kMinSubIntervalsPerTask = 8;
constexpr std::size_t kMaxSubIntervalsPerTask = 64;
constexpr std::size_t kTasksPerThread = 8;

// A pair as one sortable key, i in the high half.
std::uint64_t key_of(std::size_t i, std::size_t j) {
    return (static_cast<std::uint64_t>(std::min(i, j)) << 32) | static_cast<std::uint64_t>(std::max(i, j));
}

std::vector<IndexPair> pairs_of(std::vector<std::uint64_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<IndexPair> pairs;
    pairs.reserve(keys.size());
    for (std::uint64_t k : keys)
        pairs.push_back({static_cast<std::size_t>(k >> 32), static_cast<std::size_t>(k & 0xFFFFFFFFu)});
    return pairs;
}

// What the broad phase reads of each table first (on the pool), under the table's read lock, given back at once
// (a thread holds two such locks at most, and a writer waits for one table at a time): whether
// the lock could be taken (none when poisoned: every search with the table reports nothing), its track when
// it can be bounded, its first state and the day count of its last. Later reads take the lock again.
struct Survey {
    bool present = false;
    std::optional<Track> track;
    CartesianState first;
    double last = 0.0;
};

std::vector<Survey> survey(const std::vector<Ephemeris>& list) {
    if (list.size() > std::numeric_limits<std::uint32_t>::max())
        internal_failure("A screening list longer than 2^32 ephemerides");
    std::vector<Survey> tables(list.size());
    pool::parallel_for(list.size(), [&](std::size_t i) {
        const auto lock = EphemerisReadLock::take(list[i]);
        if (!lock || lock->primary().states.empty()) return;
        const EphemerisView view = lock->primary();
        tables[i] = {true, Track::of(view), view.states.front(), view.states.back().epoch.days_since_1950};
    });
    return tables;
}

std::vector<std::size_t> present(const std::vector<Survey>& tables) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].present) out.push_back(i);
    return out;
}

// The region of a table whose lock was poisoned after the survey (its searches report nothing): it meets none.
Region nowhere() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {{{inf, inf, inf}, {-inf, -inf, -inf}}, inf, -inf};
}

std::vector<IndexPair> every_pair(const std::vector<std::size_t>& present) {
    std::vector<IndexPair> pairs;
    if (present.size() > 1) pairs.reserve(present.size() * (present.size() - 1) / 2);
    for (std::size_t a = 0; a < present.size(); ++a)
        for (std::size_t b = a + 1; b < present.size(); ++b) pairs.emplace_back(present[a], present[b]);
    return pairs;
}

Region point_region(const CartesianVector& p, double day) {
    const Point at = to_array(p);
    const Arc point{day, day, {at, at, at, at}};
    return region_of(std::span(&point, 1));
}

// Days of one sub-interval: boxes a fraction of the mean spacing of the fleet at its first states wide at
// its largest speed there, widened by the threshold, within [1 s, one screening step]. Extremes rather than
// sums, so that the order of the list changes nothing.
double sub_interval_days(const std::vector<Survey>& tables, const std::vector<std::size_t>& bounded, double threshold) {
    Point low{}, high{};
    double speed = 1e-3;
    for (std::size_t r = 0; r < bounded.size(); ++r) {
        const CartesianState& s = tables[bounded[r]].first;
        const Point p = to_array(s.position);
        for (int k = 0; k < 3; ++k) {
            low[k] = r == 0 ? p[k] : std::min(low[k], p[k]);
            high[k] = r == 0 ? p[k] : std::max(high[k], p[k]);
        }
        speed = std::max(speed, s.velocity.magnitude());
    }
    double volume = 1.0;
    for (int k = 0; k < 3; ++k) volume *= std::max(high[k] - low[k], 1.0);
    const double spacing = std::cbrt(volume / static_cast<double>(bounded.size()));
    const double seconds = (kBoxPerSpacing * spacing + threshold) / speed;
    return std::clamp(seconds, kShortestSubInterval, kScreeningStep * 86400.0) * TimeSpan::kDaysPerSecond;
}

// The tables that can be bounded, in list order; a listed table that cannot (or whose errors reach infinitely far)
// pairs with every other listed one, its pairs added to `keys`.
std::vector<std::size_t> bounded_tables(const std::vector<Survey>& tables, const std::vector<std::size_t>& listed,
                                        const ScreeningErrors* errors, std::vector<std::uint64_t>& keys) {
    std::vector<std::size_t> bounded;
    for (std::size_t i : listed) {
        if (tables[i].track && (!errors || std::isfinite(errors->reach(i)))) {
            bounded.push_back(i);
            continue;
        }
        for (std::size_t j : listed)
            if (j != i) keys.push_back(key_of(i, j));
    }
    return bounded;
}

// The scan's span [t0, t1] cut into `count` sub-intervals at origin + k·length.
struct SubIntervals {
    double t0;
    double origin;
    double t1;
    double length;
    std::size_t count;

    double edge(std::size_t k) const {
        if (k == 0) return t0;
        return k == count ? t1 : origin + static_cast<double>(k) * length;
    }
};

// A search takes instants within the window clipped to both tables, the minima of its scan and their refinement
// on the model alike, so no pair that it reports meets only later, and no case needs the screening step that the
// bound adds at the end. The step is a margin: should a search ever keep an instant past the end, the candidates
// still hold its pair; it costs the sub-intervals of one step. Sub-intervals divide the screening step from the scan's first instant, so that
// their edges fall on (within the walk's rounding of) the grid points of the screening tables, which then need
// one cubic each per sub-interval; the first and last reach the padding. None when no instant is left.
std::optional<SubIntervals> sub_intervals(const std::vector<Survey>& tables, const std::vector<std::size_t>& bounded,
                                          double w0, double w1, double threshold) {
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (std::size_t i : bounded) {
        first = std::min(first, tables[i].first.epoch.days_since_1950);
        last = std::max(last, tables[i].last);
    }
    const double origin = std::max(w0, first);
    const double t0 = origin - kSpanPadding;
    const double t1 = std::min(w1, last) + kScreeningStep + kSpanPadding;
    if (!(t0 <= t1)) return std::nullopt;
    const double wanted = sub_interval_days(tables, bounded, threshold);
    double length = kScreeningStep / std::ceil(kScreeningStep / wanted);
    length = std::max(length, (t1 - t0) / static_cast<double>(kMaxSubIntervals));
    const auto count = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((t1 - origin) / length)));
    return SubIntervals{t0, origin, t1, length, count};
}

// How many consecutive sub-intervals of `intervals` a task takes, for a fleet of `tables` bounded tables.
std::size_t sub_intervals_per_task(std::size_t intervals, std::size_t tables) {
    const std::size_t balanced = intervals / (kTasksPerThread * pool::thread_count());
    const std::size_t least = std::min(kMinSubIntervalsPerTask, kMaxSlicesPerTask / tables);
    return std::clamp<std::size_t>(std::min(std::max(kSlicesPerTask / tables, least), balanced), 1,
                                   kMaxSubIntervalsPerTask);
}

// What a thread keeps from one task to the next.
struct Scratch {
    std::vector<double> edges;  // of the task's sub-intervals
    // Sub-interval by sub-interval, table by table.
    std::vector<Region> regions;
    std::vector<Course> courses;
    std::vector<double> reaches;  // how far beyond its region and course each table's model may lie
    std::vector<Region> track_regions;
    std::vector<Course> track_courses;
    std::vector<Arc> arcs;
    std::vector<Arc> other;
    RegionGrid grid;
    std::unordered_set<std::uint64_t> found;
};

// The bounded tables of a screening list as the tasks read them: `bounded` indexes the list.
struct BoundedTables {
    const std::vector<Ephemeris>& list;
    const std::vector<Survey>& tables;
    const std::vector<std::size_t>& bounded;
    const ScreeningErrors* errors;

    // The regions and courses of every table over the sub-intervals of s.edges. Table by table, so that each
    // table's states are read while they are in the cache, under its lock taken once for all of them. A table's
    // figures are placed in the task's arrays while the next one is read: the lock's atomic operations wait for
    // every store before them, and these stores miss the cache.
    void read_courses(Scratch& s) const {
        const std::size_t count = bounded.size();
        const std::size_t m = s.edges.size() - 1;
        s.regions.resize(m * count);
        s.courses.resize(m * count);
        s.reaches.resize(errors ? m * count : 0);
        s.track_regions.resize(2 * m);
        s.track_courses.resize(2 * m);
        for (std::size_t r = 0; r < count; ++r) {
            const std::span<Region> regions = std::span(s.track_regions).subspan(r % 2 * m, m);
            const std::span<Course> courses = std::span(s.track_courses).subspan(r % 2 * m, m);
            const auto lock = EphemerisReadLock::take(list[bounded[r]]);
            if (r > 0) place(r - 1, s);
            if (lock) {
                tables[bounded[r]].track->courses(s.edges, regions, courses);
                if (errors) widen(r, s, regions, courses);
            } else {
                std::fill(regions.begin(), regions.end(), nowhere());
                std::fill(courses.begin(), courses.end(), Course{{}, 0.0});
            }
        }
        place(count - 1, s);
    }

    // The r-th table's regions and courses over the task's sub-intervals, widened by the reach of its errors there.
    void widen(std::size_t r, Scratch& s, std::span<Region> regions, std::span<Course> courses) const {
        const std::size_t count = bounded.size();
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const double reach = errors->reach(bounded[r], s.edges[k], s.edges[k + 1]);
            s.reaches[k * count + r] = reach;
            Region& g = regions[k];
            for (int axis = 0; axis < 3; ++axis) {
                g.box.low[axis] -= reach;
                g.box.high[axis] += reach;
            }
            g.inner = std::max(0.0, g.inner - reach);
            g.outer += reach;
            courses[k].spread += reach;
        }
    }

    // The r-th table's regions and courses, read into half r % 2 of s.track_regions and s.track_courses, placed
    // in s.regions and s.courses.
    void place(std::size_t r, Scratch& s) const {
        const std::size_t count = bounded.size();
        const std::size_t m = s.edges.size() - 1;
        for (std::size_t k = 0; k < m; ++k) {
            s.regions[k * count + r] = s.track_regions[r % 2 * m + k];
            s.courses[k * count + r] = s.track_courses[r % 2 * m + k];
        }
    }

    // Adds to s.found the pairs whose regions over sub-interval k meet within `d` and that may come within it.
    void find_pairs(std::size_t k, double d, Scratch& s) const {
        const std::size_t count = bounded.size();
        for (const auto& [x, y] : s.grid.near_pairs(std::span(s.regions).subspan(k * count, count), d))
            if (may_meet(x, y, k, d, s)) s.found.insert(key_of(bounded[x], bounded[y]));
    }

    // Whether the x-th and y-th bounded tables may come within `d` over sub-interval k: by their courses, or by
    // their arcs where a course is not close enough; false when a lock is poisoned.
    bool may_meet(std::size_t x, std::size_t y, std::size_t k, double d, Scratch& s) const {
        const Course& a = s.courses[k * bounded.size() + x];
        const Course& b = s.courses[k * bounded.size() + y];
        if (std::isfinite(a.spread) && std::isfinite(b.spread)) return may_come_within(a, b, d);
        const std::size_t i = bounded[x], j = bounded[y];
        const auto lock = EphemerisReadLock::take(list[i], list[j]);
        if (!lock) return false;
        s.arcs.clear();
        s.other.clear();
        tables[i].track->arcs(s.edges[k], s.edges[k + 1], s.arcs);
        tables[j].track->arcs(s.edges[k], s.edges[k + 1], s.other);
        const double reach = errors ? s.reaches[k * bounded.size() + x] + s.reaches[k * bounded.size() + y] : 0.0;
        return may_come_within(s.arcs, s.other, d + reach);
    }
};

}  // namespace

std::vector<IndexPair> close_approach_candidates(const std::vector<Ephemeris>& list, const ScreeningWindow& window,
                                                 double distance_threshold, const ScreeningErrors* errors) {
    const double d = distance_threshold;
    const double w0 = window.start.days_since_1950;
    const double w1 = window.end.days_since_1950;
    // A distance is never below a threshold that is not positive, and a window with a NaN end scans nothing.
    if (!(d > 0.0) || std::isnan(w0) || std::isnan(w1) || list.size() < 2) return {};
    const std::vector<Survey> tables = survey(list);
    const std::vector<std::size_t> listed = present(tables);
    if (std::isinf(d)) return every_pair(listed);

    std::vector<std::uint64_t> keys;
    const std::vector<std::size_t> bounded = bounded_tables(tables, listed, errors, keys);
    if (bounded.size() < 2) return pairs_of(keys);
    const std::optional<SubIntervals> intervals = sub_intervals(tables, bounded, w0, w1, d);
    if (!intervals) return pairs_of(keys);

    const BoundedTables fleet{list, tables, bounded, errors};
    const std::size_t per_task = sub_intervals_per_task(intervals->count, bounded.size());
    const std::size_t tasks = (intervals->count + per_task - 1) / per_task;
    tbb::enumerable_thread_specific<Scratch> scratch;
    pool::parallel_for(tasks, [&](std::size_t task) {
        Scratch& s = scratch.local();
        const std::size_t begin = task * per_task;
        const std::size_t end = std::min(intervals->count, begin + per_task);
        s.edges.clear();
        for (std::size_t k = begin; k <= end; ++k) s.edges.push_back(intervals->edge(k));
        fleet.read_courses(s);
        for (std::size_t k = 0; k < end - begin; ++k) fleet.find_pairs(k, d, s);
    });
    for (const Scratch& s : scratch) keys.insert(keys.end(), s.found.begin(), s.found.end());
    return pairs_of(keys);
}

std::vector<IndexPair> proximity_candidates(const std::vector<Ephemeris>& list, const ScreeningWindow& window,
                                            double distance_threshold) {
    const double d = distance_threshold;
    // The largest distance compared is at least 0, so a negative threshold rejects every pair.
    if (d < 0.0 || list.size() < 2) return {};
    const std::vector<Survey> tables = survey(list);
    const std::vector<std::size_t> listed = present(tables);
    // A NaN threshold rejects nothing, an infinite one only NaN distances, which are kept.
    if (std::isnan(d) || std::isinf(d)) return every_pair(listed);

    // The search's first instant of a pair is the latest of the window's start and the two first epochs
    // (compared as the search compares them: a NaN start stays), so it is the later of the two tables' own.
    const double w0 = window.start.days_since_1950;
    std::vector<double> own(tables.size(), w0);
    for (std::size_t i : listed) {
        const double f = tables[i].first.epoch.days_since_1950;
        if (f > w0) own[i] = f;
    }
    std::vector<std::size_t> order = listed;
    if (!std::isnan(w0))
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return own[a] < own[b]; });

    std::vector<std::uint64_t> keys;
    RegionGrid grid;
    std::vector<Region> regions;
    std::vector<std::optional<CartesianVector>> positions;
    for (std::size_t begin = 0; begin < order.size();) {
        // A group of tables with one first instant, compared with itself and with every earlier group there.
        const double instant = own[order[begin]];
        std::size_t end = begin + 1;
        while (end < order.size() && (std::isnan(w0) || own[order[end]] == instant)) ++end;
        regions.clear();
        positions.clear();
        for (std::size_t m = 0; m < end; ++m) {
            std::optional<CartesianState> state;
            if (const auto lock = EphemerisReadLock::take(list[order[m]]))
                state = lookup_state_at_epoch(lock->primary(), instant, window.start.time_system);
            // None: poisoned since the survey, so its searches report nothing.
            positions.push_back(state ? std::optional(state->position) : std::nullopt);
            regions.push_back(state ? point_region(state->position, instant) : nowhere());
        }
        for (const auto& [x, y] : grid.near_pairs(regions, d)) {
            if (y < begin) continue;  // both earlier: met at an earlier group's instant
            const bool x_first = order[x] < order[y];
            const CartesianVector& primary = x_first ? *positions[x] : *positions[y];
            const CartesianVector& secondary = x_first ? *positions[y] : *positions[x];
            if (!(primary.distance(secondary) > d)) keys.push_back(key_of(order[x], order[y]));
        }
        begin = end;
    }
    return pairs_of(keys);
}

}  // namespace orvantis
