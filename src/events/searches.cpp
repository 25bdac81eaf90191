#include "events/searches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "saal/satstate.h"
#include "time/time_span.h"

namespace orvantis {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSpeedFloor = 1e-12;  // (km/s)²
constexpr double kNewtonStop = 1e-6;   // s
constexpr int kNewtonLimit = 10;
constexpr double kMetresPerKm = 1000.0;

// The span a search scans, and how it matches the instants of the two tables.
struct Scan {
    Epoch start;  // the day count and time system of the first step
    Epoch end;
    bool tolerant;  // day counts match within the tolerance, not bitwise
    double from;    // refined instants count only in [from, to]: inside the scan and covered by both tables
    double to;

    // Beyond a table's span its lookups return its end state, so a refined instant there carries the
    // distance of another instant.
    bool holds(double t) const { return (t >= from || within(t, from)) && (t <= to || within(t, to)); }
};

std::optional<Scan> scan_of(const EphemerisView& p, const EphemerisView& s, const std::optional<ScreeningWindow>& w) {
    if (p.states.empty() || s.states.empty()) return std::nullopt;
    const double both_from = std::max(p.states.front().epoch.days_since_1950, s.states.front().epoch.days_since_1950);
    const double both_to = std::min(p.states.back().epoch.days_since_1950, s.states.back().epoch.days_since_1950);
    if (!w) return Scan{p.states.front().epoch, p.states.back().epoch, false, both_from, both_to};
    Epoch start = w->start;
    for (const Epoch& e : {p.states.front().epoch, s.states.front().epoch})
        if (e.days_since_1950 > start.days_since_1950) start = e;
    Epoch end = w->end;
    for (const Epoch& e : {p.states.back().epoch, s.states.back().epoch})
        if (e.days_since_1950 < end.days_since_1950) end = e;
    if (start.days_since_1950 > end.days_since_1950 && !within(start.days_since_1950, end.days_since_1950))
        return std::nullopt;
    // The scan runs in the time system of the primary's states.
    start.time_system = p.states.front().epoch.time_system;
    return Scan{start, end, true, start.days_since_1950, end.days_since_1950};
}

bool simultaneous(const CartesianState& a, const CartesianState& b, bool tolerant) {
    if (a.epoch.time_system != b.epoch.time_system) return false;
    const double ta = a.epoch.days_since_1950;
    const double tb = b.epoch.days_since_1950;
    return tolerant ? within(ta, tb) : ta == tb;
}

struct Relative {
    double distance;
    double dr_dv;  // half the rate of the squared distance, km²/s
    double dv_dv;
};

Relative relative(const CartesianState& a, const CartesianState& b) {
    const CartesianVector dr = a.position - b.position;
    const CartesianVector dv = a.velocity - b.velocity;
    return {dr.magnitude(), dr.dot(dv), dv.dot(dv)};
}

// Day count of the linear estimate from simultaneous states.
double linear_estimate(const CartesianState& a, const Relative& r) {
    if (std::abs(r.dv_dv) < kSpeedFloor) return a.epoch.days_since_1950;
    return r.dr_dv / r.dv_dv * -TimeSpan::kDaysPerSecond + a.epoch.days_since_1950;
}

// Both tables at one instant of a scan.
struct Sample {
    bool present = false;       // both lookups answered
    bool simultaneous = false;  // with states of one instant
    CartesianState primary;
    Relative relative{};
};

// The samples of a scan. The end of one step is the start of the next, so a sample is looked up once.
class Sampler {
public:
    Sampler(const EphemerisView& p, const EphemerisView& s, TimeSystem ts, bool tolerant)
        : p_(p), s_(s), ts_(ts), tolerant_(tolerant) {}

    Sample at(double t) {
        if (t == last_t_) return last_;
        last_t_ = t;
        last_ = Sample{};
        const auto a = lookup_state_at_epoch(p_, t, ts_);
        const auto b = lookup_state_at_epoch(s_, t, ts_);
        if (a && b) last_ = Sample{true, simultaneous(*a, *b, tolerant_), *a, relative(*a, *b)};
        return last_;
    }

private:
    const EphemerisView& p_;
    const EphemerisView& s_;
    TimeSystem ts_;
    bool tolerant_;
    double last_t_ = std::numeric_limits<double>::quiet_NaN();
    Sample last_;
};

bool in_step(double t, double u, double next) { return (within(t, u) || t >= u) && (within(t, next) || t < next); }

// Where the refinement of the step [u, next) of simultaneous sample `here` starts, and within what it stays; the
// step's range rate is measured up to `edge` (next, or the end of the scan when that comes first). The step
// holds a minimum where the range rate goes from negative at u to positive at the edge: the refinement then keeps
// to [u, edge], starting from the linear estimate when it falls there, else from the secant root of the range
// rate. A minimum that the linear estimate places inside the step, without that change of sign, is sought
// within [u, next] alone: slow pairs, whose estimate lies far outside every step, are found by the sign.
struct Start {
    double days;
    double low;
    double high;
    bool bracketed;  // the range rate is negative at low and positive at high
};

std::optional<Start> start_of(Sampler& sampler, const Sample& here, double u, double next, double edge) {
    const double guess = linear_estimate(here.primary, here.relative);
    const double rate_here = here.relative.dr_dv;
    if (rate_here < 0.0 && edge > u) {
        const Sample there = sampler.at(edge);
        const double rate_there = there.relative.dr_dv;
        if (there.simultaneous && rate_there > 0.0) {
            const double from =
                guess >= u && guess <= edge ? guess : u + (edge - u) * (rate_here / (rate_here - rate_there));
            return Start{from, u, edge, true};
        }
    }
    if (in_step(guess, u, next)) return Start{guess, u, next, false};
    return std::nullopt;
}

std::optional<Epoch> estimate(const CartesianState& a, const CartesianState& b, bool tolerant) {
    if (!simultaneous(a, b, tolerant)) return std::nullopt;
    return Epoch{linear_estimate(a, relative(a, b)), a.epoch.time_system};
}

struct Refined {
    double days;
    double distance;
};

// Newton's method on the range rate f = dr·dv from day count t, with its derivative dv·dv + dr·da (the tables'
// own accelerations), which a straight-line estimate lacks where the relative motion is slow. Within a bracket
// where f changes sign, a step that leaves it or meets a derivative that is not positive halves the bracket
// instead; within bounds without that change of sign, it ends the refinement with none. Co-moving objects
// (relative speed below the floor) keep t, so they report their distance rather than NaN. None when a lookup
// fails.
std::optional<Refined> newton(const EphemerisView& p, const EphemerisView& s, double t, TimeSystem ts,
                              std::optional<Start> bounds = std::nullopt) {
    double low = bounds ? bounds->low : -std::numeric_limits<double>::infinity();
    double high = bounds ? bounds->high : std::numeric_limits<double>::infinity();
    const bool bracketed = bounds && bounds->bracketed;
    for (int k = 0; k < kNewtonLimit; ++k) {
        const auto a = lookup_motion_at_epoch(p, t, ts);
        const auto b = lookup_motion_at_epoch(s, t, ts);
        if (!a || !b) return std::nullopt;
        const Relative r = relative(a->state, b->state);
        if (std::abs(r.dv_dv) < kSpeedFloor) break;
        if (bracketed) {
            if (r.dr_dv < 0.0) low = t;
            if (r.dr_dv > 0.0) high = t;
            if (r.dr_dv == 0.0) break;
        }
        const CartesianVector da = a->acceleration - b->acceleration;
        const double slope = r.dv_dv + (a->state.position - b->state.position).dot(da);
        double dt = -(r.dr_dv / slope);
        double next = t + dt * TimeSpan::kDaysPerSecond;
        if (!(slope > 0.0) || !(next >= low && next <= high)) {
            if (!bracketed) return std::nullopt;
            next = low + (high - low) / 2.0;
            dt = (next - t) * 86400.0;
        }
        t = next;
        if (std::abs(dt) < kNewtonStop || (bracketed && (high - low) * 86400.0 < kNewtonStop)) break;
    }
    const auto a = lookup_state_at_epoch(p, t, ts);
    const auto b = lookup_state_at_epoch(s, t, ts);
    if (!a || !b) return std::nullopt;
    return Refined{t, relative(*a, *b).distance};
}

// The minimum that the step [u, next) of a scan holds, refined; none where it holds none or a lookup fails.
std::optional<Refined> step_minimum(const EphemerisView& p, const EphemerisView& s, Sampler& sampler,
                                    const Sample& here, double u, double next, double edge) {
    const auto start = start_of(sampler, here, u, next, edge);
    if (!start) return std::nullopt;
    return newton(p, s, start->days, here.primary.epoch.time_system, start);
}

// Visits the minimum of each step of a close-approach scan that lies inside its step and the scan: visit(minimum),
// in time order.
template <class Visit>
void for_each_minimum(const EphemerisView& p, const EphemerisView& s, const Scan& scan, Visit&& visit) {
    const double last = scan.end.days_since_1950;
    Sampler sampler(p, s, scan.start.time_system, scan.tolerant);
    for (double u = scan.start.days_since_1950; u < last || within(u, last);) {
        const Sample here = sampler.at(u);
        if (!here.simultaneous) break;
        const double next = u + kScreeningStep;
        if (const auto r = step_minimum(p, s, sampler, here, u, next, std::min(next, last))) {
            // A refined instant within the tolerance of the next step belongs to it.
            const double t = r->days;
            if ((within(t, u) || t >= u) && !within(t, next) && t < next && scan.holds(t))
                visit(TableMinimum{Epoch{t, here.primary.epoch.time_system}, r->distance, u, std::min(next, last)});
        }
        u = next;
    }
}

std::optional<CloseApproach> close_approach(const EphemerisView& p, const EphemerisView& s,
                                            const std::string& primary_id, const std::string& secondary_id,
                                            double threshold, const std::optional<ScreeningWindow>& window) {
    const auto scan = scan_of(p, s, window);
    if (!scan) return std::nullopt;
    Epoch best_epoch = scan->start;
    double best_distance = kLargest;
    // Of equal distances the earlier stays.
    for_each_minimum(p, s, *scan, [&](const TableMinimum& m) {
        if (best_distance > m.distance) {
            best_epoch = m.epoch;
            best_distance = m.distance;
        }
    });
    if (!(threshold > best_distance)) return std::nullopt;
    return CloseApproach{primary_id, secondary_id, best_epoch, best_distance};
}

}  // namespace

std::optional<Epoch> estimate_closest_approach_epoch(const CartesianState& primary, const CartesianState& secondary) {
    return estimate(primary, secondary, false);
}

std::optional<double> refine_closest_approach(const EphemerisView& primary, const EphemerisView& secondary, double t,
                                              TimeSystem ts) {
    const auto r = newton(primary, secondary, t, ts);
    if (!r) return std::nullopt;
    return r->distance;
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
                                                const ScreeningWindow& window,
                                                const std::function<bool(const TableMinimum&)>& keep) {
    std::vector<TableMinimum> minima;
    const auto lock = EphemerisReadLock::take(primary, secondary);
    if (!lock) return minima;
    const auto scan = scan_of(lock->primary(), lock->secondary(), window);
    if (!scan) return minima;
    for_each_minimum(lock->primary(), lock->secondary(), *scan, [&](const TableMinimum& m) {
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

    auto distance_at = [&](const Epoch& e) -> std::optional<double> {
        const auto a = lookup_state_at_epoch(p, e.days_since_1950, e.time_system);
        const auto b = lookup_state_at_epoch(s, e.days_since_1950, e.time_system);
        if (!a || !b) return std::nullopt;
        return relative(*a, *b).distance;
    };
    const auto d_first = distance_at(first);
    if (!d_first) return std::nullopt;
    const auto d_last = distance_at(last);
    if (!d_last) return std::nullopt;

    // fmax and fmin take the other operand when one is NaN.
    double maximum = std::fmax(std::fmax(0.0, *d_first), *d_last);
    if (maximum > distance_threshold) return std::nullopt;
    double minimum = std::fmin(std::fmin(kLargest, *d_first), *d_last);

    const TimeSystem ts = first.time_system;
    const double end = last.days_since_1950;
    Sampler sampler(p, s, ts, scan->tolerant);
    for (double o = first.days_since_1950; o < end || within(o, end);) {
        const Sample here = sampler.at(o);
        if (!here.present) return std::nullopt;
        const double next = o + kScreeningStep;
        if (here.simultaneous) {
            // The distance at the step itself counts too: objects that drift apart between two approaches
            // are not in proximity.
            maximum = std::fmax(maximum, here.relative.distance);
            if (maximum > distance_threshold) return std::nullopt;
            minimum = std::fmin(minimum, here.relative.distance);
            const auto refined = step_minimum(p, s, sampler, here, o, next, std::min(next, end));
            if (refined && scan->holds(refined->days)) {
                maximum = std::fmax(maximum, refined->distance);
                if (maximum > distance_threshold) return std::nullopt;
                minimum = std::fmin(minimum, refined->distance);
            }
        }
        o = next;
    }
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
