#include "bodies/model_approach.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <boost/math/tools/toms748_solve.hpp>

#include "common/internal_failure.h"
#include "common/pool.h"
#include "elements/tle_states.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Tables whose errors one task of the pool measures.
constexpr std::size_t kTablesPerTask = 32;
// The refinement on the model closes the bracket of the range rate's root to a microsecond, which moves the
// distance of the fastest crossing (16 km/s) by 1.6 cm and of a slower one by less.
constexpr double kRootTolerance = 1e-6;  // s
// The least gap between the first probes for a change of sign of the range rate, and the widest gap between two
// probes: a dip of the distance is found when its range rate stays negative for longer than that. Pairs on one
// orbit have dips a few millimetres deep whose range rate is negative for little more than a minute.
constexpr double kFirstProbe = 1e-3;  // s
constexpr double kWidestGap = 30.0;   // s
// TOMS 748 shrinks its bracket at least by half every four evaluations (a bisection where its interpolation
// steps fall short), so a bracket between two probes (at most kWidestGap) closes to kRootTolerance within
// 4·⌈log2(kWidestGap / kRootTolerance)⌉ + 2 = 102 of them. It never takes so many: the count bounds a loop, and
// a bracket not yet closed still holds the root.
constexpr std::uintmax_t kRootEvaluations = 102;

// The two-body acceleration at a position (km/s²): what the model's relative acceleration is taken to be where the
// derivative of the range rate sizes the first probe for its root. It only sizes the probe: for objects a few km
// apart the model's other terms weigh as much as two-body gravity in that derivative.
CartesianVector gravity(const CartesianVector& r) {
    const double m = r.magnitude();
    return r * (-kEarthMu / (m * m * m));
}

// The relative motion of two satellites by SGP4 at one instant: the range rate f = dr·dv (km²/s) and its two-body
// derivative dv·dv + dr·da.
struct Motion {
    double days;
    double f;
    double slope;
    CartesianState primary;
    CartesianState secondary;

    double distance() const { return primary.position.distance(secondary.position); }
};

std::optional<Motion> motion_at(const Satellite& p, const Satellite& q, double t, TimeSystem ts) {
    const Epoch epoch{t, ts};
    auto a = p.get_state_at_epoch(epoch);
    if (!a) return std::nullopt;
    auto b = q.get_state_at_epoch(epoch);
    if (!b) return std::nullopt;
    const CartesianVector dr = a->position - b->position;
    const CartesianVector dv = a->velocity - b->velocity;
    const CartesianVector da = gravity(a->position) - gravity(b->position);
    return Motion{t, dr.dot(dv), dv.dot(dv) + dr.dot(da), std::move(*a), std::move(*b)};
}

// SGP4 lost one of the two inside a bracket: the root finder's evaluation ends with this.
struct Lost {};

// The model's minimum of the distance near day count t, within [low, high]: the root of the range rate, from
// negative to positive. From t (clamped to the bounds) it looks for a change of sign towards the root, the range
// rate's sign telling which way: first kRootTolerance apart around Newton's estimate from the two-body derivative
// (where that lies within kWidestGap), which holds the root of a fast pair, then further on with gaps doubling
// from that estimate (at least kFirstProbe) up to kWidestGap; then TOMS 748 closes that bracket to
// kRootTolerance, the end of smaller range rate standing for the root. None where the range rate keeps its sign up
// to the bound it moves towards (the minimum lies beyond), or SGP4 fails.
std::optional<Motion> model_minimum(const Satellite& p, const Satellite& q, double t, TimeSystem ts, double low,
                                    double high) {
    if (!(low <= high)) return std::nullopt;
    auto at = motion_at(p, q, std::clamp(t, low, high), ts);
    if (!at) return std::nullopt;
    if (at->f == 0.0) return at;
    const bool later = at->f < 0.0;  // the root lies after the instant
    const double origin = at->days;
    const double limit = later ? high : low;
    const double newton = at->slope > 0.0 ? std::abs(at->f / at->slope) : kInfinity;  // s
    // The instants evaluated, each with its offset x (s) from the origin, at which the root finder knows it.
    struct Evaluated {
        double x;
        Motion motion;
    };
    std::vector<Evaluated> seen{{0.0, std::move(*at)}};
    // The distance (s) towards the root of the probe after one at `reached`.
    const double half = kRootTolerance / 2.0;
    const bool around = newton + half <= kWidestGap;
    double gap = std::clamp(newton, kFirstProbe, kWidestGap);
    auto next = [&](double reached) {
        if (around && reached < newton - half) return newton - half;
        if (around && reached < newton + half) return newton + half;
        const double x = reached + gap;
        gap = std::min(2.0 * gap, kWidestGap);
        return x;
    };
    for (double reached = 0.0;;) {
        if (seen.back().motion.days == limit) return std::nullopt;
        reached = next(reached);
        const double day = origin + (later ? reached : -reached) * TimeSpan::kDaysPerSecond;
        const double clipped = later ? std::min(day, high) : std::max(day, low);
        auto probe = motion_at(p, q, clipped, ts);
        if (!probe) return std::nullopt;
        if (probe->f == 0.0) return probe;
        const bool changed = (probe->f < 0.0) != later;
        const double x = clipped == day ? (later ? reached : -reached) : (clipped - origin) * 86400.0;
        seen.push_back({x, std::move(*probe)});
        if (changed) break;
    }
    // The bracket, negative range rate at its lower end.
    const Evaluated& near = seen[seen.size() - 2];
    const Evaluated& far = seen.back();
    const double lower = later ? near.x : far.x, lower_f = later ? near.motion.f : far.motion.f;
    const double upper = later ? far.x : near.x, upper_f = later ? far.motion.f : near.motion.f;
    auto range_rate = [&](double x) {
        auto m = motion_at(p, q, origin + x * TimeSpan::kDaysPerSecond, ts);
        if (!m) throw Lost{};
        seen.push_back({x, std::move(*m)});
        return seen.back().motion.f;
    };
    auto closed = [](double a, double b) { return std::abs(b - a) <= kRootTolerance; };
    std::uintmax_t evaluations = kRootEvaluations;
    std::pair<double, double> bracket;
    try {
        bracket = boost::math::tools::toms748_solve(range_rate, lower, upper, lower_f, upper_f, closed, evaluations);
    } catch (const Lost&) {
        return std::nullopt;
    }
    // Both ends are instants evaluated.
    auto at_end = [&](double x) -> const Motion& {
        for (const Evaluated& e : seen)
            if (e.x == x) return e.motion;
        internal_failure("The root finder's bracket ends at an instant it did not evaluate");
    };
    const Motion& a = at_end(bracket.first);
    const Motion& b = at_end(bracket.second);
    return std::abs(a.f) <= std::abs(b.f) ? a : b;
}

// The model's minimum of the distance near day count t within [low, high], where neither model jumps.
std::optional<Motion> refined_minimum(const Satellite& p, const Satellite& q, double t, TimeSystem ts, double low,
                                      double high) {
    return model_minimum(p, q, t, ts, low, high);
}

// How far (days) into one side of a jump the distance is compared with the distance at the jump: a second, within
// which the relative motion of two orbits bends too little to turn the distance back.
constexpr double kJumpProbe = TimeSpan::kDaysPerSecond;

// The jumps of either model inside [low, high] (both their day counts), in time order, each once.
std::vector<ModelJump> jumps_inside(const std::vector<ModelJump>& a, const std::vector<ModelJump>& b, double low,
                                    double high) {
    std::vector<ModelJump> inside;
    for (const auto* list : {&a, &b})
        for (const ModelJump& jump : *list)
            if (low <= jump.before && jump.after <= high) inside.push_back(jump);
    sort_jumps(inside);
    return inside;
}

// The model's minima near day count t within [low, high], found(motion) for each: on each stretch between the jumps
// inside (jumps in time order), the refinement's from t clamped to the stretch; at each jump, the side of smaller
// distance, at the jump's instant on that side, when the distance there is below the distance kJumpProbe further
// into that side (or at that side's far end, where that is nearer).
template <class Found>
void minima_across_jumps(const Satellite& p, const Satellite& q, double t, TimeSystem ts, double low, double high,
                         std::span<const ModelJump> jumps, Found&& found) {
    if (!(low <= high)) return;
    std::vector<ModelJump> inside;
    for (const ModelJump& jump : jumps)
        if (low <= jump.before && jump.after <= high) inside.push_back(jump);
    double start = low;  // of the stretch that ends at the next jump
    for (std::size_t k = 0;; ++k) {
        const double end = k < inside.size() ? inside[k].before : high;
        if (const auto stretch = refined_minimum(p, q, std::clamp(t, start, end), ts, start, end)) found(*stretch);
        if (k == inside.size()) return;
        const ModelJump& jump = inside[k];
        const auto before = motion_at(p, q, jump.before, ts);
        const auto after = motion_at(p, q, jump.after, ts);
        if (before && after) {
            const bool left = before->distance() <= after->distance();
            const Motion& side = left ? *before : *after;
            const double next = k + 1 < inside.size() ? inside[k + 1].before : high;
            const double probe =
                left ? std::max(jump.before - kJumpProbe, start) : std::min(jump.after + kJumpProbe, next);
            const auto away = probe != side.days ? motion_at(p, q, probe, ts) : std::nullopt;
            if (away && away->distance() > side.distance()) found(side);
        }
        start = jump.after;
    }
}

// The error bounds of tables [first, last) of a list, the tables of one grid (the same sample days) propagated
// together. Each table is read under its read lock, taken for one read at a time, so that a thread holds one.
void measure(std::span<const Satellite* const> satellites, std::span<const Ephemeris> tables, std::size_t first,
             std::size_t last, std::vector<TableError>& errors, std::vector<std::vector<ModelJump>>& jumps) {
    struct Samples {
        std::optional<std::vector<double>> days;
        TimeSystem time_system = TimeSystem::UTC;
    };
    std::vector<Samples> samples(last - first);
    for (std::size_t i = first; i < last; ++i) {
        const auto lock = EphemerisReadLock::take(tables[i]);
        if (!lock) continue;
        const EphemerisView view = lock->primary();
        // A table whose jumps cannot be searched is not measured: its error is unknown.
        auto found = model_jumps(*satellites[i], view);
        if (!found) continue;
        jumps[i] = std::move(*found);
        samples[i - first] = {TableError::sample_days(view), view.states.front().epoch.time_system};
    }
    auto element_set = [&](std::size_t i) -> const TLE* {
        const Satellite& s = *satellites[i];
        return s.propagator ? s.propagator->tle() : nullptr;
    };
    // Where SGP4 fails at a sample (an orbit dipping below the surface between two states), the step's error is
    // not known: a state that is not a number leaves it unbounded.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const CartesianState unknown{{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, Epoch{}, ReferenceFrame::TEME};
    std::vector<const TLE*> sets;
    std::vector<Epoch> epochs;
    std::vector<std::vector<CartesianState>> states;
    for (std::size_t g = first; g < last;) {
        const Samples& grid = samples[g - first];
        std::size_t end = g + 1;
        if (!grid.days || !element_set(g)) {
            errors[g] = TableError::unknown();
            g = end;
            continue;
        }
        while (end < last && samples[end - first].days == grid.days &&
               samples[end - first].time_system == grid.time_system && element_set(end))
            ++end;
        epochs.clear();
        for (const double t : *grid.days) epochs.push_back(Epoch{t, grid.time_system});
        sets.clear();
        for (std::size_t i = g; i < end; ++i) sets.push_back(element_set(i));
        states.assign(end - g, {});
        for (auto& list : states) list.reserve(epochs.size());
        for_each_state(sets, epochs, [&](std::size_t i, std::size_t, Result<CartesianState>&& state) {
            states[i].push_back(state ? std::move(state).value() : unknown);
            return true;
        });
        for (std::size_t i = g; i < end; ++i) {
            const auto lock = EphemerisReadLock::take(tables[i]);
            errors[i] = lock ? TableError::of(lock->primary(), states[i - g], jumps[i]) : TableError::unknown();
        }
        g = end;
    }
}

// body(i) for i in [0, n), where `work` says.
template <class Body>
void for_each_index(std::size_t n, Work work, Body&& body) {
    if (work == Work::OnPool) return pool::parallel_for(n, body);
    for (std::size_t i = 0; i < n; ++i) body(i);
}

}  // namespace

TableError table_error(const Satellite& satellite, const Ephemeris& table) {
    const Satellite* const satellites[] = {&satellite};
    return std::move(table_errors(satellites, std::span(&table, 1), Work::Serial).front());
}

std::vector<TableError> table_errors(std::span<const Satellite* const> satellites, std::span<const Ephemeris> tables,
                                     Work work, std::vector<std::vector<ModelJump>>* jumps) {
    std::vector<TableError> errors(tables.size());
    std::vector<std::vector<ModelJump>> found(tables.size());
    const std::size_t tasks = (tables.size() + kTablesPerTask - 1) / kTablesPerTask;
    for_each_index(tasks, work, [&](std::size_t k) {
        const std::size_t first = k * kTablesPerTask;
        measure(satellites, tables, first, std::min(tables.size(), first + kTablesPerTask), errors, found);
    });
    if (jumps) *jumps = std::move(found);
    return errors;
}

ModelScreening::ModelScreening(std::vector<const Satellite*> satellites, std::vector<Ephemeris> tables,
                               const ScreeningWindow& window, double distance_threshold, Work work)
    : satellites_(std::move(satellites)),
      tables_(std::move(tables)),
      window_(window),
      threshold_(distance_threshold),
      measured_(table_errors(satellites_, tables_, work, &jumps_)),
      errors_(measured_, distance_threshold),
      bands_(tables_.size()) {
    for_each_index(tables_.size(), work, [&](std::size_t i) {
        const Radii band = screening_band(tables_[i], window);
        const double reach = errors_.reach(i);
        bands_[i] = Radii{std::max(0.0, band.inner - reach), band.outer + reach};
    });
}

bool ModelScreening::bands_meet(std::size_t i, std::size_t j) const {
    return radial_bands_meet(bands_[i], bands_[j], threshold_);
}

namespace {

// A step on each side of the step [from, to] that holds a table's minimum: where the model's may lie.
std::pair<double, double> near(const TableMinimum& m) { return {m.from - kScreeningStep, m.to + kScreeningStep}; }

}  // namespace

std::vector<TableMinimum> ModelScreening::minima(std::size_t i, std::size_t j) const {
    if (!(threshold_ > 0.0)) return {};
    // Above every bound that `keep` applies: the pair's error bound over the window and a step on each side covers
    // it over any part of the window, unless the window holds a last step cut short, whose bound takes the tables'
    // whole errors instead; their reaches cover it then.
    const double ceiling = threshold_ + std::max(errors_.pair(i, j, window_.start.days_since_1950 - kScreeningStep,
                                                              window_.end.days_since_1950 + kScreeningStep),
                                                 errors_.reach(i) + errors_.reach(j));
    return close_approach_minima(tables_[i], tables_[j], window_, ceiling, [&](const TableMinimum& m) {
        const auto [a, b] = near(m);
        return m.distance < threshold_ + errors_.pair(i, j, a, b);
    });
}

std::optional<ModelApproach> ModelScreening::approach(std::size_t i, std::size_t j) const {
    const Ephemeris& p_table = tables_[i];
    const Ephemeris& q_table = tables_[j];
    const auto p_span = p_table.get_epoch_bounds();
    const auto q_span = q_table.get_epoch_bounds();
    if (!p_span || !q_span) return std::nullopt;
    // The model's instants lie inside the window and both tables' spans, as the tables' own.
    const double from =
        std::max({window_.start.days_since_1950, p_span->first.days_since_1950, q_span->first.days_since_1950});
    const double to =
        std::min({window_.end.days_since_1950, p_span->second.days_since_1950, q_span->second.days_since_1950});
    const Satellite& p = *satellites_[i];
    const Satellite& q = *satellites_[j];
    const std::vector<ModelJump> jumps = jumps_inside(jumps_[i], jumps_[j], from, to);
    std::optional<ModelApproach> best;
    auto consider = [&](const Motion& found, TimeSystem ts) {
        const double distance = found.distance();
        // Of equal distances the earlier stays.
        if (!(distance < threshold_) || (best && !(best->approach.distance > distance))) return;
        best = ModelApproach{
            CloseApproach{p_table.satellite_id(), q_table.satellite_id(), Epoch{found.days, ts}, distance},
            found.primary, found.secondary};
    };
    for (const TableMinimum& m : minima(i, j)) {
        const auto [a, b] = near(m);
        const TimeSystem ts = m.epoch.time_system;
        minima_across_jumps(p, q, m.epoch.days_since_1950, ts, std::max(a, from), std::min(b, to), jumps,
                            [&](const Motion& found) { consider(found, ts); });
    }
    // A step that holds a jump may show no minimum of the tables at all: the step on each side of the jump is
    // searched from both its ends, unless the distance at the jump is too large for it to come below the threshold
    // within a step. It moves on from each side of the jump continuously, up to another jump, which is searched in
    // its own right.
    const TimeSystem ts = window_.start.time_system;
    for (const ModelJump& jump : jumps) {
        const auto before = motion_at(p, q, jump.before, ts);
        const auto after = motion_at(p, q, jump.after, ts);
        const double reach = 2.0 * kFastestSpeed * kScreeningStep * 86400.0;
        if (before && after && std::min(before->distance(), after->distance()) - reach > threshold_) continue;
        const double low = std::max(jump.before - kScreeningStep, from);
        const double high = std::min(jump.after + kScreeningStep, to);
        for (const double t : {low, high})
            minima_across_jumps(p, q, t, ts, low, high, jumps, [&](const Motion& found) { consider(found, ts); });
    }
    return best;
}

}  // namespace orvantis
