#include "bodies/model_approach.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/pool.h"
#include "elements/tle_states.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

// Tables whose errors one task of the pool measures.
constexpr std::size_t kTablesPerTask = 32;
// The refinement on the model: Newton's stop as on the tables, the Newton step below which the states are carried
// instead of propagated, and a bound on its steps (each two propagations).
constexpr double kNewtonStop = 1e-6;  // s
constexpr double kCarried = 1e-3;     // s
constexpr int kModelSteps = 40;

// The two-body acceleration at a position (km/s²): what the model's relative acceleration is taken to be in the
// derivative of the range rate. The derivative only steers the refinement; the root is the model's own.
CartesianVector gravity(const CartesianVector& r) {
    const double m = r.magnitude();
    return r * (-kEarthMu / (m * m * m));
}

// The relative motion of two satellites by SGP4 at one instant: the range rate f = dr·dv (km²/s) and its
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

// The motion carried `seconds` further along straight lines: within a millisecond of an instant, the accelerations
// move a position by a few micrometres and the relative velocity of two close objects by far less.
Motion carried(Motion at, double days, double seconds) {
    at.days = days;
    for (CartesianState* state : {&at.primary, &at.secondary}) {
        state->position = state->position + state->velocity * seconds;
        state->epoch.days_since_1950 = days;
    }
    return at;
}

// The model's minimum of the distance near day count t, within [low, high]: the root of the range rate, from
// negative to positive, by Newton's method from t. Until the root is bracketed a step that would not move
// towards it doubles instead (from a second), and once it is, a step that would leave the bracket halves it.
// A Newton step below a millisecond is the last: the states are carried to its end (Newton's next step would be
// some nanoseconds). None where the range rate keeps its sign up to the limit it moves towards, or SGP4 fails.
std::optional<Motion> model_minimum(const Satellite& p, const Satellite& q, double t, TimeSystem ts, double low,
                                    double high) {
    auto at = motion_at(p, q, t, ts);
    if (!at) return std::nullopt;
    double below = -std::numeric_limits<double>::infinity();  // range rate negative there
    double above = std::numeric_limits<double>::infinity();   // positive there
    double stride = TimeSpan::kDaysPerSecond;
    for (int k = 0; k < kModelSteps; ++k) {
        if (at->f == 0.0) return at;
        (at->f < 0.0 ? below : above) = at->days;
        const double step = -at->f / at->slope;  // s
        if (at->slope > 0.0 && std::abs(step) < kCarried) {
            const double next = at->days + step * TimeSpan::kDaysPerSecond;
            if (!(next >= low && next <= high)) return std::nullopt;
            return carried(*at, next, step);
        }
        const bool later = at->f < 0.0;  // the root lies after the instant
        const double newton = at->days + step * TimeSpan::kDaysPerSecond;
        const bool towards = at->slope > 0.0 && (later ? newton > at->days : newton < at->days);
        double next;
        if (std::isfinite(below) && std::isfinite(above)) {
            if ((above - below) * 86400.0 < kNewtonStop) return at;
            next = towards && newton > below && newton < above ? newton : below + (above - below) / 2.0;
        } else {
            const double limit = later ? high : low;
            if (at->days == limit) return std::nullopt;
            next = towards ? newton : at->days + (later ? stride : -stride);
            stride *= 2.0;
            next = later ? std::min(next, high) : std::max(next, low);
        }
        at = motion_at(p, q, next, ts);
        if (!at) return std::nullopt;
    }
    // Short of a root within the steps, no minimum was found.
    return std::nullopt;
}

// The error bounds of tables [first, last) of a list, the tables of one grid (the same sample days) propagated
// together. Each table is read under its read lock, taken for one read at a time, so that a thread holds one.
void measure(std::span<const Satellite* const> satellites, std::span<const Ephemeris> tables, std::size_t first,
             std::size_t last, std::vector<TableError>& errors) {
    struct Samples {
        std::optional<std::vector<double>> days;
        TimeSystem time_system = TimeSystem::UTC;
    };
    std::vector<Samples> samples(last - first);
    for (std::size_t i = first; i < last; ++i) {
        const auto lock = EphemerisReadLock::take(tables[i]);
        if (!lock) continue;
        const EphemerisView view = lock->primary();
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
            errors[i] = lock ? TableError::of(lock->primary(), states[i - g]) : TableError::unknown();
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
                                     Work work) {
    std::vector<TableError> errors(tables.size());
    const std::size_t tasks = (tables.size() + kTablesPerTask - 1) / kTablesPerTask;
    for_each_index(tasks, work, [&](std::size_t k) {
        const std::size_t first = k * kTablesPerTask;
        measure(satellites, tables, first, std::min(tables.size(), first + kTablesPerTask), errors);
    });
    return errors;
}

ModelScreening::ModelScreening(std::vector<const Satellite*> satellites, std::vector<Ephemeris> tables,
                               const ScreeningWindow& window, double distance_threshold, Work work)
    : satellites_(std::move(satellites)),
      tables_(std::move(tables)),
      window_(window),
      threshold_(distance_threshold),
      measured_(table_errors(satellites_, tables_, work)),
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
    return close_approach_minima(tables_[i], tables_[j], window_, [&](const TableMinimum& m) {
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
    std::optional<ModelApproach> best;
    for (const TableMinimum& m : minima(i, j)) {
        const auto [a, b] = near(m);
        const auto found = model_minimum(*satellites_[i], *satellites_[j], m.epoch.days_since_1950, m.epoch.time_system,
                                         std::max(a, from), std::min(b, to));
        if (!found) continue;
        const double distance = found->distance();
        // Of equal distances the earlier stays.
        if (!(distance < threshold_) || (best && !(best->approach.distance > distance))) continue;
        best = ModelApproach{CloseApproach{p_table.satellite_id(), q_table.satellite_id(),
                                           Epoch{found->days, m.epoch.time_system}, distance},
                             found->primary, found->secondary};
    }
    return best;
}

}  // namespace orvantis
