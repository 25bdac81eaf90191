#include "events/horizon_access.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/internal_failure.h"
#include "common/log.h"
#include "common/number_text.h"
#include "events/searches.h"

namespace orvantis {
namespace {

// The search is Ephemeris.get_horizon_accesses to Python users: its records go under the ephemeris's log target,
// where they look for them, rather than under this file's path.
constexpr const char* kTarget = "orvantis::elements::ephemeris";
constexpr double kElevationTolerance = 1e-10;  // degrees
constexpr double kSmallestRate = 1e-10;        // deg/s
constexpr double kNarrowestBracket = 1e-6;     // s
constexpr int kRefinementLimit = 10;

// `text` right-aligned in `width` characters: spaces before it, as "%*s" writes it.
std::string space_padded(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// One satellite against one site over states already locked for reading, in one time system.
struct Pass {
    EphemerisView site;
    EphemerisView satellite;
    const std::string& satellite_id;
    const std::string& site_id;
    double min_el;
    TimeSystem ts;

    std::optional<HorizonState> at(double t) const {
        const auto s = lookup_state_at_epoch(site, t, ts);
        if (!s) return std::nullopt;
        const auto p = lookup_state_at_epoch(satellite, t, ts);
        if (!p) return std::nullopt;
        return expect_ok(HorizonState::from_teme_states(*s, *p));
    }

    // Degrees above the elevation mask, negative below it: the function whose zeros are the crossings.
    double above_mask(const HorizonState& h) const { return h.elements.elevation - min_el; }
};

// Signs as above_mask counts them: +0 is positive, -0 negative; NaN never changes sign.
bool sign_changes(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    return std::signbit(a) != std::signbit(b);
}

// Safeguarded Newton iteration on above_mask over the bracket [lo, hi], from the estimate e.
std::optional<HorizonState> refine(const Pass& pass, const HorizonState& lo, const HorizonState& hi, double e) {
    const double f_lo = pass.above_mask(lo);
    const double f_hi = pass.above_mask(hi);
    if (std::abs(f_lo) < kElevationTolerance) return lo;
    if (std::abs(f_hi) < kElevationTolerance) return hi;
    if (!sign_changes(f_lo, f_hi)) return std::nullopt;

    double a = lo.epoch.days_since_1950;
    double b = hi.epoch.days_since_1950;
    double fa = f_lo;
    double x = e;
    for (int k = 0;; ++k) {
        const auto h = pass.at(x);
        if (!h) return std::nullopt;
        if (k >= kRefinementLimit) return h;
        const double fx = pass.above_mask(*h);
        if (std::abs(fx) < kElevationTolerance) return h;
        const double rate = h->elements.elevation_rate.value_or(0.0);
        double y = std::abs(rate) > kSmallestRate ? (fx / rate) * -TimeSpan::kDaysPerSecond + x : x;
        // A Newton step below the epoch tolerance has converged, even when it lands on an end of the bracket
        // (the previous iterate), where the bracket test would throw it away for a bisection.
        if (std::abs(rate) > kSmallestRate && within(y, x)) return pass.at(y);
        if (within(y, a) || y < a || within(y, b) || y >= b) y = a + 0.5 * (b - a);
        const auto g = pass.at(y);
        if (!g) return std::nullopt;
        const double fy = pass.above_mask(*g);
        if (std::abs(fy) < kElevationTolerance || std::abs((b - a) * 86400.0) < kNarrowestBracket) return g;
        if (!sign_changes(fy, fa)) {
            a = y;
            fa = fy;
        } else {
            b = y;
        }
        x = y;
    }
}

struct Crossing {
    HorizonState state;
    bool rising;    // above the mask after it
    double resume;  // day count of the end of the scan step that held it
};

// The first crossing of the mask after `from`, scanning in steps up to `end`; the last step is shortened to
// end there, so no part of the span goes unscanned.
std::optional<Crossing> scan(const Pass& pass, double from, double end, double step) {
    auto prev = pass.at(from);
    if (!prev) return std::nullopt;
    log::debug(kTarget, [&] {
        return "Searching for horizon crossings between " + Epoch{from, pass.ts}.to_iso() + " and " +
               Epoch{end, pass.ts}.to_iso() + " for satellite " + pass.satellite_id + " and sensor " + pass.site_id;
    });
    log::debug(kTarget, [&] {
        return "At " + prev->epoch.to_iso() + " satellite " + pass.satellite_id + " is " +
               space_padded(display_number(prev->elements.elevation), 3) + " deg elevation to sensor " + pass.site_id +
               " traveling at " + fixed_number(prev->elements.elevation_rate.value_or(0.0), 3) + " deg/s";
    });
    for (double t = from; t < end && !within(t, end);) {
        double next = t + step;
        if (!(next > t) || next > end) next = end;
        const auto h = pass.at(next);
        if (!h) return std::nullopt;
        if (sign_changes(pass.above_mask(*prev), pass.above_mask(*h))) {
            log::debug(kTarget, [&] {
                return "Detected " + fixed_number(pass.min_el, 2) + " deg elevation crossing from " +
                       fixed_number(prev->elements.elevation, 2) + " deg to " + fixed_number(h->elements.elevation, 2) +
                       " deg between " + prev->epoch.to_iso() + " and " + h->epoch.to_iso() + " for satellite " +
                       pass.satellite_id + " to sensor " + pass.site_id;
            });
            // Linear estimate, kept inside the step.
            const double dt = (next - t) * 86400.0;
            const double rate = (h->elements.elevation - prev->elements.elevation) / dt;
            double e = t + ((pass.min_el - prev->elements.elevation) / rate) * TimeSpan::kDaysPerSecond;
            if (e < t && !within(e, t))
                e = t;
            else if (e >= next && !within(e, next))
                e = next;
            if (std::isnan(e)) e = t + 0.5 * (next - t);
            log::debug(kTarget, [&] {
                return "Satellite " + pass.satellite_id + " estimated horizon crossing to sensor " + pass.site_id +
                       " at " + Epoch{e, pass.ts}.to_iso();
            });
            if (const auto refined = refine(pass, *prev, *h, e)) {
                log::debug(kTarget, [&] {
                    return "Satellite " + pass.satellite_id + " refined horizon crossing to sensor " + pass.site_id +
                           " at " + refined->epoch.to_iso();
                });
                return Crossing{*refined, !std::signbit(pass.above_mask(*h)), next};
            }
        }
        prev = h;
        t = next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HorizonState> find_horizon_crossing(const Ephemeris& satellite, const Ephemeris& sensor,
                                                  const Epoch& from, const Epoch& end, double min_el, double step) {
    const auto lock = EphemerisReadLock::take(sensor, satellite);
    if (!lock) return std::nullopt;
    const Pass pass{lock->primary(), lock->secondary(), satellite.satellite_id(), sensor.satellite_id(),
                    min_el,          from.time_system};
    const auto found = scan(pass, from.days_since_1950, end.days_since_1950, step);
    if (!found) return std::nullopt;
    return found->state;
}

Result<void> check_horizon_time_system(const Epoch& epoch) {
    if (auto ut1 = epoch.to_system(TimeSystem::UT1); !ut1) return std::move(ut1).failure();
    return {};
}

Result<std::vector<HorizonAccess>> joined_accesses(
    std::vector<Result<std::optional<std::vector<HorizonAccess>>>>& found) {
    std::vector<HorizonAccess> all;
    for (auto& accesses : found) {
        if (!accesses) return std::move(accesses).failure();
        if (*accesses)
            all.insert(all.end(), std::make_move_iterator((*accesses)->begin()),
                       std::make_move_iterator((*accesses)->end()));
    }
    return all;
}

Result<std::optional<std::vector<HorizonAccess>>> get_horizon_accesses(const Ephemeris& satellite,
                                                                       const Ephemeris& sensor, double min_el,
                                                                       TimeSpan min_duration,
                                                                       const std::optional<ScreeningWindow>& window) {
    using Accesses = std::optional<std::vector<HorizonAccess>>;
    if (auto refused = check_min_duration(min_duration); !refused) return refused.failure();
    // One locking for the whole search, the satellite's bounds included: the reports run a search per site on
    // every worker at once, all reading the one satellite table.
    const auto lock = EphemerisReadLock::take(sensor, satellite);
    if (!lock) return Accesses();
    const std::vector<CartesianState>& states = lock->secondary().states;
    if (states.empty()) return Accesses();
    Epoch start = states.front().epoch;
    Epoch end = states.back().epoch;
    if (window) {
        if (window->start.days_since_1950 > start.days_since_1950)
            start.days_since_1950 = window->start.days_since_1950;
        if (window->end.days_since_1950 < end.days_since_1950) end.days_since_1950 = window->end.days_since_1950;
        if (end.days_since_1950 < start.days_since_1950) end.days_since_1950 = start.days_since_1950;
    }
    // The scan's instants are read in the satellite's time system, the site's stored states in their own.
    for (const Epoch& epoch : {start, lock->primary().states.front().epoch})
        if (auto refused = check_horizon_time_system(epoch); !refused) return refused.failure();
    const std::string& satellite_id = satellite.satellite_id();
    const std::string& site_id = sensor.satellite_id();
    const Pass pass{lock->primary(), lock->secondary(), satellite_id, site_id, min_el, start.time_system};
    const double step = std::min(0.5 * min_duration.days, kScreeningStep);
    const double t0 = start.days_since_1950;
    const double t1 = end.days_since_1950;

    const auto first = pass.at(t0);
    if (!first) return Accesses();
    const bool above = pass.above_mask(*first) > 0.0;
    std::optional<HorizonState> entry;
    if (above) entry = first;

    std::vector<HorizonAccess> accesses;
    auto evaluate = [&](const HorizonState& in, const HorizonState& out) {
        const double duration = out.epoch.days_since_1950 - in.epoch.days_since_1950;
        if (std::isnan(duration)) internal_failure("Horizon access duration is not a number");
        const bool kept = !(duration < min_duration.days);
        log::debug(kTarget, [&] {
            return std::string(kept ? "Saved" : "Skipped") + " satellite " + satellite_id + " " +
                   fixed_number(duration * 86400.0, 1) + "s access to sensor " + site_id + " from " +
                   in.epoch.to_iso() + " to " + out.epoch.to_iso();
        });
        if (kept) accesses.push_back(HorizonAccess{in, out, satellite_id, site_id});
    };

    bool crossed = false;
    std::optional<double> last_crossing;
    // Each scan resumes at the end of the step that held the previous crossing: a pass that begins right
    // after a short dip below the mask is still seen.
    for (double w = t0; w < t1 && !within(w, t1);) {
        const auto found = scan(pass, w, t1, step);
        if (!found) break;
        w = found->resume;
        const HorizonState& c = found->state;
        if (last_crossing && within(c.epoch.days_since_1950, *last_crossing)) continue;  // met again from its step
        last_crossing = c.epoch.days_since_1950;
        crossed = true;
        if (found->rising) {
            log::debug(kTarget, [&] {
                return "Found satellite " + satellite_id + " entry to sensor " + site_id + " horizon at " +
                       c.epoch.to_iso();
            });
            entry = c;
        } else {
            log::debug(kTarget, [&] {
                return "Found satellite " + satellite_id + " exit from sensor " + site_id + " horizon at " +
                       c.epoch.to_iso();
            });
            if (entry) evaluate(*entry, c);
            entry.reset();
        }
    }

    if (!crossed) {
        log::debug(kTarget, [&] {
            return "Satellite " + satellite_id + (above ? " is always above sensor " : " is never above sensor ") +
                   site_id + " horizon between " + start.to_iso() + " and " + end.to_iso();
        });
        if (above) {
            const auto last = pass.at(t1);
            if (!last) return Accesses();
            accesses.push_back(HorizonAccess{*first, *last, satellite_id, site_id});
        }
    }
    return Accesses(std::move(accesses));
}

}  // namespace orvantis
