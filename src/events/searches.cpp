#include "events/searches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "elements/ephemeris_walk.h"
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
    double dr_dv;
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

// Where Newton's method starts in the step [u, next) of simultaneous sample `here`, the step's range rate
// being measured up to `edge` (next, or the end of the scan when that comes first). The linear estimate
// claims the approach when it falls inside the step. Near a step boundary the estimates from both sides can
// fall just outside their own steps; when the range rate turns from negative at u to positive at the edge,
// the minimum inside is sought from the secant root of the range rate instead.
std::optional<double> newton_start(Sampler& sampler, const Sample& here, double u, double next, double edge) {
    const double guess = linear_estimate(here.primary, here.relative);
    if (in_step(guess, u, next)) return guess;
    const double rate_here = here.relative.dr_dv;
    if (!(rate_here < 0.0) || !(edge > u)) return std::nullopt;
    const Sample there = sampler.at(edge);
    if (!there.simultaneous || !(there.relative.dr_dv > 0.0)) return std::nullopt;
    return u + (edge - u) * (rate_here / (rate_here - there.relative.dr_dv));
}

std::optional<Epoch> estimate(const CartesianState& a, const CartesianState& b, bool tolerant) {
    if (!simultaneous(a, b, tolerant)) return std::nullopt;
    return Epoch{linear_estimate(a, relative(a, b)), a.epoch.time_system};
}

struct Refined {
    double days;
    double distance;
};

// Newton's method on the range rate from day count t. Co-moving objects (relative speed below the floor)
// keep t, so they report their distance rather than NaN.
std::optional<Refined> newton(const EphemerisView& p, const EphemerisView& s, double t, TimeSystem ts) {
    for (int k = 0; k < kNewtonLimit; ++k) {
        const auto a = lookup_state_at_epoch(p, t, ts);
        const auto b = lookup_state_at_epoch(s, t, ts);
        if (!a || !b) return std::nullopt;
        const Relative r = relative(*a, *b);
        if (std::abs(r.dv_dv) < kSpeedFloor) break;
        const double dt = -(r.dr_dv / r.dv_dv);
        t = t + dt * TimeSpan::kDaysPerSecond;
        if (std::abs(dt) < kNewtonStop) break;
    }
    const auto a = lookup_state_at_epoch(p, t, ts);
    const auto b = lookup_state_at_epoch(s, t, ts);
    if (!a || !b) return std::nullopt;
    return Refined{t, relative(*a, *b).distance};
}

std::optional<CloseApproach> close_approach(const EphemerisView& p, const EphemerisView& s,
                                            const std::string& primary_id, const std::string& secondary_id,
                                            double threshold, const std::optional<ScreeningWindow>& window) {
    const auto scan = scan_of(p, s, window);
    if (!scan) return std::nullopt;
    const double last = scan->end.days_since_1950;
    const TimeSystem ts = scan->start.time_system;
    Epoch best_epoch = scan->start;
    double best_distance = kLargest;

    Sampler sampler(p, s, ts, scan->tolerant);
    // The scan steps as the screening tables are walked, so that its instants fall on their grid points.
    const double origin = scan->start.days_since_1950;
    double u = origin;
    for (std::size_t k = 1; u < last || within(u, last); ++k) {
        const Sample here = sampler.at(u);
        if (!here.simultaneous) break;
        const TimeSystem sigma = here.primary.epoch.time_system;
        const double next = walk_point(origin, kScreeningStep, k);
        if (const auto from = newton_start(sampler, here, u, next, std::min(next, last))) {
            if (const auto r = newton(p, s, *from, sigma)) {
                const double t = r->days;
                if (best_distance > r->distance && (within(t, u) || t >= u) && !within(t, next) && t < next &&
                    scan->holds(t)) {
                    best_epoch = Epoch{t, sigma};
                    best_distance = r->distance;
                }
            }
        }
        u = next;
    }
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
    const double origin = first.days_since_1950;
    double o = origin;
    for (std::size_t k = 1; o < end || within(o, end); ++k) {
        const Sample here = sampler.at(o);
        if (!here.present) return std::nullopt;
        const double next = walk_point(origin, kScreeningStep, k);
        if (here.simultaneous) {
            // The distance at the step itself counts too: objects that drift apart between two approaches
            // are not in proximity.
            maximum = std::fmax(maximum, here.relative.distance);
            if (maximum > distance_threshold) return std::nullopt;
            minimum = std::fmin(minimum, here.relative.distance);
            if (const auto from = newton_start(sampler, here, o, next, std::min(next, end))) {
                const auto refined = newton(p, s, *from, here.primary.epoch.time_system);
                if (refined && scan->holds(refined->days)) {
                    maximum = std::fmax(maximum, refined->distance);
                    if (maximum > distance_threshold) return std::nullopt;
                    minimum = std::fmin(minimum, refined->distance);
                }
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
    using enum saal::StateDeltaSlot;
    const saal::StateDeltaArray delta =
        saal::sat_state_eph_com_os(to_array(*current), to_array(*future), t.days_since_1950);
    if (velocity_threshold > delta[kDeltaVelocity] * kMetresPerKm) return std::nullopt;
    return ManeuverEvent{primary.satellite_id(),
                         t,
                         {delta[kDeltaRadialVelocity] * kMetresPerKm, delta[kDeltaInTrackVelocity] * kMetresPerKm,
                          delta[kDeltaCrossTrackVelocity] * kMetresPerKm}};
}

}  // namespace orvantis
