#include "bodies/model_approach.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

#include <boost/math/tools/minima.hpp>

#include "common/pool.h"
#include "elements/tle_states.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A rise that takes no minimum as sharp: the whole interval is scanned.
constexpr Rise kNeverSharp{kInfinity, 0.0};
// Tables whose errors one task of the pool measures.
constexpr std::size_t kTablesPerTask = 32;
// The gap between samples of the distance: the time either satellite takes to sweep this angle around the Earth
// (some 25 s in low orbit, 6 minutes in the geostationary one). The relative motion of two satellites changes over a
// fraction of their revolution, and a dip is seen when the distance falls for two gaps and rises for two: pairs on
// one low orbit whose drift nearly stops have dips a few millimetres deep that fall for little more than a minute.
constexpr double kProbeAngle = 1.0 / 40.0;  // rad
// The square of the distance near a sharp minimum is fitted by a parabola through three instants at least this far
// apart. Over so short a time the relative motion is straight but for what its acceleration adds, which moves the
// vertex by far less than a microsecond; SGP4's rounding of the positions moves it by less still.
constexpr double kFitSpread = 0.1;  // s
// Fits after the first one, centred on the last vertex, where that lay beyond the instants fitted: SGP4's velocities,
// which place the first, are not quite the derivative of its positions (by up to some metres per second at the
// perigee of an eccentric deep-space orbit).
constexpr int kRefits = 3;
// A dip of the distance shallower than this is SGP4's rounding, no minimum.
constexpr double kFlat = 1e-8;  // km
// An interval shorter than this holds nothing of its own: it is as good as one instant, yet a distance that stays
// within kFlat over it would pass for one that never changes. Rounding leaves such slivers between a window's end
// and a step counted from a jump.
constexpr double kSliver = 1e-6;  // s
// Brent's method closes on a minimum between two samples to 2^(1 - kBrentBits) of their span (microseconds), which
// moves the distance of a crossing by micrometres; the count bounds its loop, which takes far fewer steps.
constexpr int kBrentBits = 26;
constexpr std::uintmax_t kBrentIterations = 200;

// The two-body acceleration at a position (km/s²): what the model's relative acceleration is taken to be where the
// derivative of the range rate places the first fit. It only places it: for objects a few km apart the model's
// other terms weigh as much as two-body gravity in that derivative.
CartesianVector gravity(const CartesianVector& r) {
    const double m = r.magnitude();
    return r * (-kEarthMu / (m * m * m));
}

// The gap between samples (s) at a pair state: kProbeAngle over the larger of the two rates |v|/|r|, which is
// at least either satellite's angular rate.
double probe_gap(const PairState& s) {
    const auto rate = [](const CartesianState& c) { return c.velocity.magnitude() / c.position.magnitude(); };
    return kProbeAngle / std::max(rate(s.primary), rate(s.secondary));
}

// SGP4 lost one of the two inside the interval: the search ends with this.
struct Lost {};

// The SGP4 states of p and q at a day count; none where SGP4 fails.
std::optional<PairState> pair_state(const Satellite& p, const Satellite& q, TimeSystem ts, double days) {
    const Epoch epoch{days, ts};
    auto a = p.get_state_at_epoch(epoch);
    if (!a) return std::nullopt;
    auto b = q.get_state_at_epoch(epoch);
    if (!b) return std::nullopt;
    const double d = a->position.distance(b->position);
    return PairState{days, std::move(*a), std::move(*b), d};
}

// The model's pair of states over an interval [low, high] of day counts, at offsets (s) from its origin, a day count
// inside it; each offset is taken to the nearest instant of the interval.
class Model {
public:
    Model(const Satellite& p, const Satellite& q, TimeSystem ts, double origin, double low, double high)
        : p_(p), q_(q), ts_(ts), origin_(origin), low_(low), high_(high) {}

    double low() const { return (low_ - origin_) * 86400.0; }
    double high() const { return (high_ - origin_) * 86400.0; }

    PairState at(double x) const {
        const double days = x <= low() ? low_ : x >= high() ? high_ : origin_ + x * TimeSpan::kDaysPerSecond;
        auto state = pair_state(p_, q_, ts_, std::clamp(days, low_, high_));
        if (!state) throw Lost{};
        return std::move(*state);
    }
    double offset(const PairState& s) const { return (s.days - origin_) * 86400.0; }

private:
    const Satellite& p_;
    const Satellite& q_;
    TimeSystem ts_;
    double origin_;
    double low_;
    double high_;
};

// A sharp minimum of the distance near `start` (offset 0), as model_minima says; none where the distance is not
// sharp there or the fits reach beyond the interval. Newton's step on the velocities' range rate, with its two-body
// derivative, centres a first parabola of the squared distance; its vertex, fitted again where it lay beyond the
// instants fitted, is evaluated; then the distance is checked to have risen by the rise on either side, a gap away at
// most. A centre more than a gap from the start ends it at once: the minimum it points to is not the start's.
std::optional<PairState> sharp_minimum(const Model& model, const PairState& start, Rise rise) {
    if (!(rise.floor < kInfinity)) return std::nullopt;
    const CartesianVector dr = start.primary.position - start.secondary.position;
    const CartesianVector dv = start.primary.velocity - start.secondary.velocity;
    const double slope = dv.dot(dv) + dr.dot(gravity(start.primary.position) - gravity(start.secondary.position));
    if (!(slope > 0.0)) return std::nullopt;
    const auto inside = [&](double x) { return model.low() <= x && x <= model.high(); };
    const double gap = probe_gap(start);
    // A parabola c·(x - vertex)² + its least value through three instants `spread` apart around `centre`.
    double centre = -dr.dot(dv) / slope;
    double spread = std::max(std::abs(centre), kFitSpread);
    double c = 0.0, vertex = 0.0;
    for (int fit = 0;; ++fit) {
        if (fit > kRefits || !(std::abs(centre) <= gap) || !inside(centre - spread) || !inside(centre + spread))
            return std::nullopt;
        // The start serves as one end of the first fit where Newton's step is that long.
        const bool reuse = fit == 0 && spread == std::abs(centre);
        const PairState before = reuse && centre > 0.0 ? start : model.at(centre - spread);
        const PairState after = reuse && centre < 0.0 ? start : model.at(centre + spread);
        const double middle = model.at(centre).distance;
        const double lower = before.distance * before.distance, upper = after.distance * after.distance;
        c = (lower - 2.0 * middle * middle + upper) / (2.0 * spread * spread);
        if (!(c > 0.0)) return std::nullopt;
        const double shift = (lower - upper) / (4.0 * c * spread);
        vertex = centre + shift;
        if (std::abs(shift) <= spread) break;
        centre = vertex;
        spread = std::max(std::abs(shift), kFitSpread);
    }
    if (!inside(vertex)) return std::nullopt;
    PairState found = model.at(vertex);
    // Where the parabola has risen by twice the rise, and at least as far as the start on either side (so that the
    // minimum found is the start's), the distance has to have risen by the rise at least.
    const double least = rise.floor + rise.per_km * found.distance;
    const double reach = found.distance + 2.0 * least;
    const double away = std::max(std::sqrt((reach * reach - found.distance * found.distance) / c), std::abs(vertex));
    if (!(away <= gap) || !inside(vertex - away) || !inside(vertex + away)) return std::nullopt;
    for (const double x : {vertex - away, vertex + away})
        if (!(model.at(x).distance >= found.distance + least)) return std::nullopt;
    return found;
}

// The smallest distance between offsets a < b, by Brent's method on its square, against `best` (a sample there).
PairState brent_minimum(const Model& model, double a, double b, PairState best) {
    auto squared = [&](double y) {
        PairState s = model.at(a + y);
        const double d = s.distance;
        if (d < best.distance) best = std::move(s);
        return d * d;
    };
    std::uintmax_t iterations = kBrentIterations;
    boost::math::tools::brent_find_minima(squared, 0.0, b - a, kBrentBits, iterations);
    return best;
}

// The distance sampled over the whole interval, both ways from `start` (offset 0) a probe_gap apart. Samples
// within SGP4's rounding of their neighbours form one run, whose smallest sample stands for it:
//   - a run with a higher sample on each side holds a minimum, closed by brent_minimum between those two;
//   - a run at an end with a higher sample beside it is an end the distance falls towards, unless brent_minimum
//     finds a dip deeper than the rounding between the two;
//   - one run over the whole interval (a distance that does not change) stands for a minimum inside.
IntervalMinima scan(const Model& model, const PairState& start) {
    // The samples before the start, latest first, then those from the start on.
    std::vector<PairState> samples{start};
    for (double x = -probe_gap(start); x > model.low(); x -= probe_gap(samples.back())) samples.push_back(model.at(x));
    if (model.low() < 0.0) samples.push_back(model.at(model.low()));
    std::reverse(samples.begin(), samples.end());
    for (double x = probe_gap(start); x < model.high(); x += probe_gap(samples.back())) samples.push_back(model.at(x));
    if (model.high() > 0.0) samples.push_back(model.at(model.high()));
    const std::size_t n = samples.size();
    auto d = [&](std::size_t k) { return samples[k].distance; };
    auto x = [&](std::size_t k) { return model.offset(samples[k]); };
    IntervalMinima found;
    auto keep = [&](const PairState& s) {
        if (!found.inside || s.distance < found.inside->distance) found.inside = s;
    };
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s, smallest = s;
        while (e + 1 < n && std::abs(d(e + 1) - d(e)) <= kFlat)
            if (d(++e) < d(smallest)) smallest = e;
        const bool at_low = s == 0, at_high = e == n - 1;
        const bool wall_before = !at_low && d(s - 1) > d(s), wall_after = !at_high && d(e + 1) > d(e);
        if (at_low && at_high) {
            keep(samples[smallest]);
        } else if (wall_before && wall_after) {
            keep(brent_minimum(model, x(s - 1), x(e + 1), samples[smallest]));
        } else if (at_low ? wall_after : at_high && wall_before) {
            const std::size_t end = at_low ? s : e, wall = at_low ? e + 1 : s - 1;
            const PairState m =
                brent_minimum(model, std::min(x(end), x(wall)), std::max(x(end), x(wall)), samples[end]);
            if (m.distance < d(end) - kFlat)
                keep(m);
            else
                (at_low ? found.low : found.high) = samples[end];
        }
        s = e + 1;
    }
    return found;
}

}  // namespace

IntervalMinima model_minima(const Satellite& p, const Satellite& q, TimeSystem ts, double t, double low, double high,
                            Rise rise) {
    if (!((high - low) * 86400.0 >= kSliver)) return {};
    const double origin = std::clamp(t, low, high);
    const Model model(p, q, ts, origin, low, high);
    try {
        const PairState start = model.at(0.0);
        if (auto sharp = sharp_minimum(model, start, rise)) return {std::move(sharp), std::nullopt, std::nullopt};
        return scan(model, start);
    } catch (const Lost&) {
        return {};
    }
}

namespace {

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

// The jumps of either model inside [low, high] (both their day counts), in time order, each once.
std::vector<ModelJump> jumps_inside(std::span<const ModelJump> a, std::span<const ModelJump> b, double low,
                                    double high) {
    std::vector<ModelJump> inside;
    for (const auto list : {a, b})
        for (const ModelJump& jump : list)
            if (low <= jump.before && jump.after <= high) inside.push_back(jump);
    sort_jumps(inside);
    return inside;
}

}  // namespace

Rise ModelScreening::twice_pair_error(std::size_t i, std::size_t j, double a, double b) const {
    const StepError p = measured_[i].over(a, b), q = measured_[j].over(a, b);
    const bool shared = measured_[i].shares_grid(measured_[j]);
    // pair_error grows with the distance as floor + per_km·D.
    const double floor = pair_error(p, q, shared, 0.0);
    if (!(floor < kInfinity)) return kNeverSharp;
    return Rise{2.0 * floor, 2.0 * (pair_error(p, q, shared, 1.0) - floor)};
}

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
    const Satellite& p = *satellites_[i];
    const Satellite& q = *satellites_[j];
    const TimeSystem ts = p_span->first.time_system;
    // The model's instants lie inside the window and both tables' spans, as the tables' own.
    const double from =
        std::max({window_.start.days_since_1950, p_span->first.days_since_1950, q_span->first.days_since_1950});
    const double to =
        std::min({window_.end.days_since_1950, p_span->second.days_since_1950, q_span->second.days_since_1950});
    const std::vector<ModelJump> jumps = jumps_inside(jumps_[i], jumps_[j], from, to);
    std::optional<PairState> best;
    // Of equal distances the earlier stays.
    auto consider = [&](const std::optional<PairState>& found) {
        if (found && found->distance < threshold_ &&
            (!best || found->distance < best->distance ||
             (found->distance == best->distance && found->days < best->days)))
            best = found;
    };
    // A jump whose side of smaller distance the distance falls towards (`before` or `after`, the state there where
    // it does) is a minimum on that side, at the jump's instant there.
    auto jump_minimum = [&](const ModelJump& jump, std::optional<PairState> before, std::optional<PairState> after) {
        if (!before && !after) return;
        const auto left = before ? before : pair_state(p, q, ts, jump.before);
        const auto right = after ? after : pair_state(p, q, ts, jump.after);
        if (left && right) consider(left->distance <= right->distance ? before : after);
    };
    // The ends of an interval towards which the distance falls, with the states there.
    struct Ends {
        std::optional<PairState> low, high;
    };
    // model_minima over [low, high] from day count t, on each stretch between the jumps inside on its own, every end
    // examined where a jump splits it: the minima inside the stretches and at the jumps, and the interval's ends.
    auto across = [&](double t, double low, double high, Rise rise) {
        const std::vector<ModelJump> held = jumps_inside(jumps, {}, low, high);
        if (!held.empty()) rise = kNeverSharp;
        Ends ends;
        double start = low;
        std::optional<PairState> into;  // the end of the stretch before the jump, where the distance falls to it
        for (std::size_t k = 0;; ++k) {
            const double end = k < held.size() ? held[k].before : high;
            IntervalMinima found = model_minima(p, q, ts, t, start, end, rise);
            consider(found.inside);
            if (k == 0)
                ends.low = std::move(found.low);
            else
                jump_minimum(held[k - 1], std::move(into), std::move(found.low));
            if (k == held.size()) {
                ends.high = std::move(found.high);
                return ends;
            }
            into = std::move(found.high);
            start = held[k].after;
        }
    };
    // The distance falls out of a bracket towards `edge`: each step beyond is scanned while it keeps falling, a
    // minimum inside it or on the edge between the two.
    auto follow = [&](double edge, double limit) {
        const bool earlier = limit < edge;
        while (edge != limit) {
            const double next =
                earlier ? std::max(limit, edge - kScreeningStep) : std::min(limit, edge + kScreeningStep);
            const Ends beyond = earlier ? across(edge, next, edge, kNeverSharp) : across(edge, edge, next, kNeverSharp);
            consider(earlier ? beyond.high : beyond.low);
            if (!(earlier ? beyond.low : beyond.high)) return;
            edge = next;
        }
    };
    // The model's minima over [a, b] from day count t, and, unless `alone`, beyond where the distance falls out of it.
    auto search = [&](double t, double a, double b, bool alone = false) {
        const double low = std::max(a, from), high = std::min(b, to);
        const Ends ends = across(t, low, high, twice_pair_error(i, j, a, b));
        if (alone) return;
        if (ends.low) follow(low, from);
        if (ends.high) follow(high, to);
    };
    for (const TableMinimum& m : minima(i, j)) {
        const auto [a, b] = near(m);
        search(m.epoch.days_since_1950, a, b);
    }
    // A distance rising from the window's start, or falling to its end, has no minimum of the tables there, but the
    // model's may lie just inside, where the two differ by their errors: an end where the tables come within the
    // threshold and the pair's error bound is searched as a minimum of the tables in the step there would be.
    for (const auto& [edge, a, b] : {std::tuple{from, from - kScreeningStep, from + 2.0 * kScreeningStep},
                                     std::tuple{to, to - 2.0 * kScreeningStep, to + kScreeningStep}}) {
        const auto x = p_table.get_state_at_epoch(Epoch{edge, ts});
        const auto y = q_table.get_state_at_epoch(Epoch{edge, ts});
        if (x && y && x->position.distance(y->position) < threshold_ + errors_.pair(i, j, a, b)) search(edge, a, b);
    }
    // The tables bridge a jump with one cubic, which may show no minimum where the model has one: the step on each
    // side of a jump is searched as well, unless the distance there is too large to come below the threshold within
    // a step, closing in at twice kFastestSpeed at most. That search goes no further: beyond it no step of the
    // tables holds this jump, so a minimum there has a minimum of the tables of its own, which the searches above
    // follow. (Following a distance that falls for hours from every jump of a geostationary belt would cost more
    // than the rest of its screening.)
    const double closing = 2.0 * kFastestSpeed * kScreeningStep * 86400.0;
    for (const ModelJump& jump : jumps) {
        const auto before = pair_state(p, q, ts, jump.before);
        const auto after = pair_state(p, q, ts, jump.after);
        if (before && after && std::min(before->distance, after->distance) - closing > threshold_) continue;
        search(jump.before, jump.before - kScreeningStep, jump.after + kScreeningStep, true);
    }
    if (!best) return std::nullopt;
    return ModelApproach{CloseApproach{p_table.satellite_id(), q_table.satellite_id(), Epoch{best->days, ts},
                                       best->distance},
                         std::move(best->primary), std::move(best->secondary)};
}

}  // namespace orvantis
