#include "events/searches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "elements/ephemeris_walk.h"
#include "events/relative_cubic.h"
#include "saal/satstate.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSpeedFloor = 1e-12;  // (km/s)²
constexpr double kNewtonStop = 1e-6;   // s
constexpr int kNewtonLimit = 10;
constexpr double kMetresPerKm = 1000.0;
// How far a stretch's bound of its least distance must lie above the ceiling for the scan to pass over it: a
// millimetre, far beyond the rounding of the bound.
constexpr double kBoundSlack = 1e-6;  // km

// The span a search scans: the window (the primary's span when none is given) within the span both tables cover.
// Beyond a table's span its lookups return its end state, which carries the distance of another instant.
struct Scan {
    Epoch start;  // the day count and time system of the first step
    Epoch end;
};

std::optional<Scan> scan_of(const EphemerisView& p, const EphemerisView& s, const std::optional<ScreeningWindow>& w) {
    if (p.states.empty() || s.states.empty()) return std::nullopt;
    const ScreeningWindow span = w.value_or(ScreeningWindow{p.states.front().epoch, p.states.back().epoch});
    Epoch start = span.start;
    for (const Epoch& e : {p.states.front().epoch, s.states.front().epoch})
        if (e.days_since_1950 > start.days_since_1950) start = e;
    Epoch end = span.end;
    for (const Epoch& e : {p.states.back().epoch, s.states.back().epoch})
        if (e.days_since_1950 < end.days_since_1950) end = e;
    if (start.days_since_1950 > end.days_since_1950 && !within(start.days_since_1950, end.days_since_1950))
        return std::nullopt;
    // The scan runs in the time system of the primary's states.
    start.time_system = p.states.front().epoch.time_system;
    return Scan{start, end};
}

// visit(u, next) for each step [u, next] of a scan, u = start + k·step while it reaches the end, until visit
// returns false. Placed as a walk places a table's states, the steps of a scan that starts on a table's state
// fall on its grid. Added step by step, they would stray from it by a unit in the last place within a few steps,
// and by more than the tolerance within a day, from when on a state would cut each step in two.
template <class Visit>
void for_each_step(const Scan& scan, Visit&& visit) {
    const double start = scan.start.days_since_1950;
    const double end = scan.end.days_since_1950;
    for (std::size_t k = 0;; ++k) {
        const double u = walk_point(start, kScreeningStep, k);
        if (!reaches(u, end) || !visit(u, walk_point(start, kScreeningStep, k + 1))) return;
    }
}

// Whether a lookup's state answers for day count t of a scan in time system ts: a state interpolated there, or a
// stored one within the tolerance of it. The states of two tables at one instant may thus differ in their last
// bits, each within the tolerance of the instant, even where they lie further apart than it from each other.
bool answers_for(const CartesianState& state, double t, TimeSystem ts) {
    return state.epoch.time_system == ts && within(state.epoch.days_since_1950, t);
}

struct Relative {
    CartesianVector dr;  // km
    CartesianVector dv;  // km/s
    double distance;
    double dr_dv;  // half the rate of the squared distance, km²/s
    double dv_dv;
};

Relative relative(const CartesianState& a, const CartesianState& b) {
    const CartesianVector dr = a.position - b.position;
    const CartesianVector dv = a.velocity - b.velocity;
    return {dr, dv, dr.magnitude(), dr.dot(dv), dv.dot(dv)};
}

// The distance of the lookups of two tables at day count t; none when a lookup fails.
std::optional<double> table_distance(const EphemerisView& p, const EphemerisView& s, double t, TimeSystem ts) {
    const auto a = lookup_state_at_epoch(p, t, ts);
    const auto b = lookup_state_at_epoch(s, t, ts);
    if (!a || !b) return std::nullopt;
    return a->position.distance(b->position);
}

// Both tables' lookups at one instant of a scan.
struct Sample {
    bool present = false;       // both lookups answered
    bool simultaneous = false;  // with states of the sample's instant (answers_for)
    CartesianState primary;
    Relative relative{};
};

// A table's states met in time order by the stretches of a scan.
class TableCursor {
public:
    // From day count t on, for a table of one state or more.
    TableCursor(const std::vector<CartesianState>& states, double t)
        : states_(states),
          next_(std::partition_point(states.begin(), states.end(),
                                     [&](const CartesianState& s) { return !beyond(s, t); }) -
                states.begin()),
          pair_(states.size() < 2 ? 0 : std::min(next_ == 0 ? 0 : next_ - 1, states.size() - 2)) {}

    // The day count of the first state later than t by the tolerance or more, where the table passes from one cubic
    // to the next, for t no earlier than at the last call; infinity past the last state.
    double break_after(double t) {
        while (next_ < states_.size() && !beyond(states_[next_], t)) ++next_;
        return next_ < states_.size() ? states_[next_].epoch.days_since_1950 : kInfinity;
    }

    // The table's interpolation at day count t itself, for t no earlier than at the last call: a stored state at its
    // own day count, else the cubic of the pair that encloses t (the first or last pair, a little beyond the table's
    // ends). A lookup answers with a stored state up to the tolerance away instead, which would bend the cubic of a
    // stretch not much longer than the tolerance out of shape.
    CartesianState at(double t, TimeSystem ts) {
        if (states_.size() < 2) return states_.front();
        while (pair_ + 2 < states_.size() && states_[pair_ + 1].epoch.days_since_1950 <= t) ++pair_;
        const CartesianState& a = states_[pair_];
        const CartesianState& b = states_[pair_ + 1];
        if (t == a.epoch.days_since_1950) return a;
        if (t == b.epoch.days_since_1950) return b;
        return hermite_interpolate(a, b, t, ts);
    }

private:
    static bool beyond(const CartesianState& s, double t) {
        const double d = s.epoch.days_since_1950;
        return d > t && !within(d, t);
    }

    const std::vector<CartesianState>& states_;
    std::size_t next_;  // the first state beyond the last t of break_after
    std::size_t pair_;  // the first state of the pair of the last t of at
};

// The minima of the distance between two tables over a scan, step by step. Between the states of both tables
// each interpolates with one cubic, so their relative position is a cubic too and its range rate a polynomial
// of degree 5, whose roots are isolated exactly: a minimum is found whatever the range rate at the ends of its
// step, and belongs to the one step (u, e] that holds it, also where it falls on a state.
class MinimumScan {
public:
    MinimumScan(const EphemerisView& p, const EphemerisView& s, const Scan& scan)
        : p_(p),
          s_(s),
          ts_(scan.start.time_system),
          p_states_(p.states, scan.start.days_since_1950),
          s_states_(s.states, scan.start.days_since_1950) {}

    Sample sample(double t) const {
        const auto a = lookup_state_at_epoch(p_, t, ts_);
        const auto b = lookup_state_at_epoch(s_, t, ts_);
        if (!a || !b) return {};
        return Sample{true, answers_for(*a, t, ts_) && answers_for(*b, t, ts_), *a, relative(*a, *b)};
    }

    // visit(day count, distance) of each minimum in the step (u, e] that starts with sample `here`, in time order;
    // stretches whose distance surely stays above `ceiling` are passed over. Co-moving objects (a relative speed
    // below the floor at u) count u itself first, so that they report their distance. Steps are taken in time
    // order.
    template <class Visit>
    void step(const Sample& here, double u, double e, double ceiling, Visit&& visit) {
        if (std::abs(here.relative.dv_dv) < kSpeedFloor) visit(u, here.relative.distance);
        Relative a = at(u);
        for (double x = u; x < e && !within(x, e);) {
            double b = std::min(p_states_.break_after(x), s_states_.break_after(x));
            if (b >= e || within(b, e)) b = e;
            const Relative z = at(b);
            const RelativeCubic cubic(a.dr, a.dv, z.dr, z.dv, (b - x) * 86400.0);
            if (!(cubic.least_distance_bound() > ceiling + kBoundSlack)) {
                for (const double phase : cubic.minima()) {
                    const double t = x + (b - x) * phase;
                    if (const auto d = table_distance(p_, s_, t, ts_)) visit(t, *d);
                }
            }
            a = z;
            x = b;
        }
    }

private:
    // The two tables' interpolations at day count t itself (TableCursor::at); a step ends where the next starts,
    // so each instant is evaluated once.
    Relative at(double t) {
        if (t != last_t_) {
            last_t_ = t;
            last_ = relative(p_states_.at(t, ts_), s_states_.at(t, ts_));
        }
        return last_;
    }

    const EphemerisView& p_;
    const EphemerisView& s_;
    TimeSystem ts_;
    TableCursor p_states_;
    TableCursor s_states_;
    double last_t_ = std::numeric_limits<double>::quiet_NaN();
    Relative last_{};
};

// Visits the minima of a close-approach scan in time order, each with its step: visit(minimum). Those at `ceiling`
// km or more may be left out.
template <class Visit>
void for_each_minimum(const EphemerisView& p, const EphemerisView& s, const Scan& scan, double ceiling, Visit&& visit) {
    MinimumScan minima(p, s, scan);
    for_each_step(scan, [&](double u, double next) {
        const Sample here = minima.sample(u);
        if (!here.simultaneous) return false;
        const double e = std::min(next, scan.end.days_since_1950);
        minima.step(here, u, e, ceiling, [&](double t, double distance) {
            visit(TableMinimum{Epoch{t, here.primary.epoch.time_system}, distance, u, e});
        });
        return true;
    });
}

std::optional<CloseApproach> close_approach(const EphemerisView& p, const EphemerisView& s,
                                            const std::string& primary_id, const std::string& secondary_id,
                                            double threshold, const std::optional<ScreeningWindow>& window) {
    const auto scan = scan_of(p, s, window);
    if (!scan) return std::nullopt;
    Epoch best_epoch = scan->start;
    double best_distance = kLargest;
    // Of equal distances the earlier stays; a minimum at the threshold or beyond is never reported.
    for_each_minimum(p, s, *scan, threshold, [&](const TableMinimum& m) {
        if (best_distance > m.distance) {
            best_epoch = m.epoch;
            best_distance = m.distance;
        }
    });
    if (!(threshold > best_distance)) return std::nullopt;
    return CloseApproach{primary_id, secondary_id, best_epoch, best_distance};
}

// Newton's method on the range rate f = dr·dv from day count t, with its derivative dv·dv + dr·da (the tables'
// own accelerations), which a straight-line estimate lacks where the relative motion is slow: the distance where
// it stops. Co-moving objects (relative speed below the floor) keep t, so they report their distance rather than
// NaN. None where a step meets a derivative that is not positive, or a lookup fails.
std::optional<double> newton(const EphemerisView& p, const EphemerisView& s, double t, TimeSystem ts) {
    for (int k = 0; k < kNewtonLimit; ++k) {
        const auto a = lookup_motion_at_epoch(p, t, ts);
        const auto b = lookup_motion_at_epoch(s, t, ts);
        if (!a || !b) return std::nullopt;
        const Relative r = relative(a->state, b->state);
        if (std::abs(r.dv_dv) < kSpeedFloor) break;
        const double slope = r.dv_dv + r.dr.dot(a->acceleration - b->acceleration);
        const double dt = -(r.dr_dv / slope);
        const double next = t + dt * TimeSpan::kDaysPerSecond;
        if (!(slope > 0.0) || std::isnan(next)) return std::nullopt;
        t = next;
        if (std::abs(dt) < kNewtonStop) break;
    }
    return table_distance(p, s, t, ts);
}

}  // namespace

std::optional<Epoch> estimate_closest_approach_epoch(const CartesianState& primary, const CartesianState& secondary) {
    // Two states given alone are of one instant only to the last bit.
    if (primary.epoch.time_system != secondary.epoch.time_system ||
        !(primary.epoch.days_since_1950 == secondary.epoch.days_since_1950))
        return std::nullopt;
    const Relative r = relative(primary, secondary);
    if (std::abs(r.dv_dv) < kSpeedFloor) return primary.epoch;
    return Epoch{r.dr_dv / r.dv_dv * -TimeSpan::kDaysPerSecond + primary.epoch.days_since_1950,
                 primary.epoch.time_system};
}

std::optional<double> refine_closest_approach(const EphemerisView& primary, const EphemerisView& secondary, double t,
                                              TimeSystem ts) {
    return newton(primary, secondary, t, ts);
}

std::optional<CloseApproach> get_close_approach(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold,
                                                const std::optional<ScreeningWindow>& window) {
    const auto lock = EphemerisReadLock::take(primary, secondary);
    if (!lock) return std::nullopt;
    return close_approach(lock->primary(), lock->secondary(), primary.satellite_id(), secondary.satellite_id(),
                          distance_threshold, window);
}

std::vector<TableMinimum> close_approach_minima(const Ephemeris& primary, const Ephemeris& secondary,
                                                const ScreeningWindow& window, double ceiling,
                                                const std::function<bool(const TableMinimum&)>& keep) {
    std::vector<TableMinimum> minima;
    const auto lock = EphemerisReadLock::take(primary, secondary);
    if (!lock) return minima;
    const auto scan = scan_of(lock->primary(), lock->secondary(), window);
    if (!scan) return minima;
    for_each_minimum(lock->primary(), lock->secondary(), *scan, ceiling, [&](const TableMinimum& m) {
        if (keep(m)) minima.push_back(m);
    });
    return minima;
}

std::optional<ProximityEvent> get_proximity_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                  double distance_threshold,
                                                  const std::optional<ScreeningWindow>& window) {
    const auto lock = EphemerisReadLock::take(primary, secondary);
    if (!lock) return std::nullopt;
    const EphemerisView p = lock->primary();
    const EphemerisView s = lock->secondary();
    const auto scan = scan_of(p, s, window);
    if (!scan) return std::nullopt;
    const Epoch& first = scan->start;
    const Epoch& last = scan->end;

    auto distance_at = [&](const Epoch& e) { return table_distance(p, s, e.days_since_1950, e.time_system); };
    const auto d_first = distance_at(first);
    if (!d_first) return std::nullopt;
    const auto d_last = distance_at(last);
    if (!d_last) return std::nullopt;

    // fmax and fmin take the other operand when one is NaN.
    double maximum = std::fmax(std::fmax(0.0, *d_first), *d_last);
    if (maximum > distance_threshold) return std::nullopt;
    double minimum = std::fmin(std::fmin(kLargest, *d_first), *d_last);

    // The distance at each step counts too: objects that drift apart between two approaches are not in proximity.
    bool apart = false;
    auto meet = [&](double distance) {
        maximum = std::fmax(maximum, distance);
        apart = maximum > distance_threshold;
        minimum = std::fmin(minimum, distance);
    };
    bool present = true;
    MinimumScan minima(p, s, *scan);
    for_each_step(*scan, [&](double o, double next) {
        const Sample here = minima.sample(o);
        present = here.present;
        if (here.simultaneous) {
            meet(here.relative.distance);
            const double e = std::min(next, last.days_since_1950);
            if (!apart) minima.step(here, o, e, kInfinity, [&](double, double d) { meet(d); });
        }
        return present && !apart;
    });
    if (!present || apart) return std::nullopt;
    return ProximityEvent{primary.satellite_id(), secondary.satellite_id(), first, last, minimum, maximum};
}

std::optional<ManeuverEvent> get_maneuver_event(const Ephemeris& primary, const Ephemeris& secondary,
                                                double distance_threshold, double velocity_threshold,
                                                const std::optional<ScreeningWindow>& window) {
    const auto lock = EphemerisReadLock::take(primary, secondary);
    if (!lock) return std::nullopt;
    const EphemerisView p = lock->primary();
    const EphemerisView s = lock->secondary();
    const auto approach =
        close_approach(p, s, primary.satellite_id(), secondary.satellite_id(), distance_threshold, window);
    if (!approach) return std::nullopt;
    const Epoch& t = approach->epoch;
    const auto future = lookup_state_at_epoch(s, t.days_since_1950, t.time_system);
    if (!future) return std::nullopt;
    const auto current = lookup_state_at_epoch(p, t.days_since_1950, t.time_system);
    if (!current) return std::nullopt;
    return maneuver_at(primary.satellite_id(), t, *current, *future, velocity_threshold);
}

std::optional<ManeuverEvent> maneuver_at(const std::string& satellite_id, const Epoch& epoch,
                                         const CartesianState& current, const CartesianState& future,
                                         double velocity_threshold) {
    using enum saal::StateDeltaSlot;
    const saal::StateDeltaArray delta =
        saal::sat_state_eph_com_os(to_array(current), to_array(future), epoch.days_since_1950);
    if (velocity_threshold > delta[kDeltaVelocity] * kMetresPerKm) return std::nullopt;
    return ManeuverEvent{satellite_id,
                         epoch,
                         {delta[kDeltaRadialVelocity] * kMetresPerKm, delta[kDeltaInTrackVelocity] * kMetresPerKm,
                          delta[kDeltaCrossTrackVelocity] * kMetresPerKm}};
}

}  // namespace orvantis
