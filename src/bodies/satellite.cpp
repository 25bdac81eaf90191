#include "bodies/satellite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "bodies/model_approach.h"
#include "common/angles.h"
#include "common/internal_failure.h"
#include "common/uuid.h"
#include "elements/conversions.h"
#include "elements/ephemeris_walk.h"
#include "elements/orbit_plot.h"
#include "elements/tle_states.h"
#include "events/searches.h"
#include "saal/astro.h"
#include "saal/satstate.h"

namespace orvantis {
namespace {

constexpr const char* kNoPropagator = "Inertial propagator is not set";

// SGP4 of the propagator at `epoch`: none without a propagator or on failure; the osculating form is an
// internal failure.
std::optional<CartesianState> propagate(const Satellite& s, const Epoch& epoch) {
    if (!s.propagator) return std::nullopt;
    auto state = s.propagator->get_state_at_epoch(epoch);
    if (!state) return std::nullopt;
    return state.value();
}

// propagate() at each epoch in order, visit(j, state) until it returns false; an element set's states come a
// block to a library call.
template <class Visit>
void propagate_each(const Satellite& s, std::span<const Epoch> epochs, Visit&& visit) {
    const TLE* tle = s.propagator ? s.propagator->tle() : nullptr;
    if (tle == nullptr) {
        for (std::size_t j = 0; j < epochs.size(); ++j)
            if (!visit(j, propagate(s, epochs[j]))) return;
        return;
    }
    const TLE* const sets[] = {tle};
    for_each_state(sets, epochs, [&](std::size_t, std::size_t j, Result<CartesianState>&& state) {
        return visit(j, state ? std::optional<CartesianState>(std::move(state).value()) : std::nullopt);
    });
}

// propagate() at every epoch, add(state) for each in order; false at the first failure, which ends it.
template <class Add>
bool add_states(const Satellite& s, std::span<const Epoch> epochs, Add&& add) {
    bool propagated = true;
    propagate_each(s, epochs, [&](std::size_t, std::optional<CartesianState>&& state) {
        if (!state) return propagated = false;
        add(*state);
        return true;
    });
    return propagated;
}

// How close (days) to the instant where SGP4 loses its object a screening table ends: a second.
constexpr double kLossResolution = TimeSpan::kDaysPerSecond;

// The state at the last instant that SGP4 still propagates between day counts `good` (where it does) and `lost`
// (later, where it fails), to within kLossResolution, by halving; none when no instant after `good` is found.
std::optional<CartesianState> last_propagated(const Satellite& s, double good, double lost, TimeSystem ts) {
    std::optional<CartesianState> found;
    while (lost - good > kLossResolution) {
        const double middle = good + (lost - good) / 2.0;
        if (auto state = propagate(s, Epoch{middle, ts})) {
            good = middle;
            found = std::move(state);
        } else {
            lost = middle;
        }
    }
    return found;
}

// The jumps of an element set over a table's span from `first` to `last` (day counts), and within the epoch
// tolerance beyond, where its look-ups answer its end states.
Result<std::vector<ModelJump>> jumps_over(const TLE& tle, double first, double last) {
    return tle.get_model_jumps(first - kEpochTolerance, last + kEpochTolerance);
}

// The step (days) of a new table over [start, end]: `step`, or a quarter of the span when that is shorter.
double table_step_days(const Epoch& start, const Epoch& end, TimeSpan step) {
    const double span = end.days_since_1950 - expect_ok(start.to_system(end.time_system)).days_since_1950;
    return quarter_span_step(step.days, span, "Ephemeris step or span is not a number");
}

struct CacheFit {
    bool covers = false;
    bool ends_inside = false;  // reaches the start but ends short of the end
    bool fine_enough = false;  // on a grid no coarser than the step asked for, if one is
    Epoch last;                // of its last state
};

// Whether the table covers [start, end] (day counts as stored) or only reaches the start, whether it lies on a
// grid no coarser than `step` (days) when one is given, and its last epoch; one locking.
CacheFit fit_of(const Ephemeris& e, double start, double end, std::optional<double> step) {
    const auto lock = EphemerisReadLock::take(e);
    if (!lock) return {};
    const EphemerisView v = lock->primary();
    const bool covers = spans(v.states, start, end);
    const bool ends_inside = !covers && spans(v.states, start, start);
    const bool fine_enough = !step || grid_no_coarser_than(v, *step);
    return {covers, ends_inside, fine_enough, ends_inside ? v.states.back().epoch : Epoch{}};
}

}  // namespace

Satellite Satellite::make() {
    Satellite s;
    s.id = new_uuid();
    return s;
}

Satellite Satellite::from_tle(const TLE& tle) {
    Satellite s;
    s.id = tle.satellite_id;
    s.name = tle.name;
    s.propagator = InertialPropagator::from_tle(tle);
    s.keplerian_state = tle.keplerian_state;
    s.force_properties = tle.force_properties;
    s.norad_id = tle.norad_id;
    return s;
}

Result<TableRoom> table_room(const Epoch& start, const Epoch& end, TimeSpan step) {
    const auto walked = walk_length(start.days_since_1950, end.days_since_1950, table_step_days(start, end, step));
    if (!walked) return walked.failure();
    return TableRoom::of_walk(*walked);
}

std::optional<Ephemeris> Satellite::serving_cache(const Epoch& start, const Epoch& end, TimeSpan step,
                                                  EphemerisUse use) const {
    if (!ephemeris_cache) return std::nullopt;
    // A screening or an access search needs a grid at least as fine as the one it would build.
    const CacheFit fit =
        fit_of(*ephemeris_cache, start.days_since_1950, end.days_since_1950,
               use == EphemerisUse::General ? std::nullopt : std::optional(table_step_days(start, end, step)));
    // A screening table that ends where SGP4 gives up is all that a build would give again.
    auto lost_after = [&] {
        return !propagate(*this, Epoch{fit.last.days_since_1950 + kLossResolution, fit.last.time_system});
    };
    if (fit.fine_enough && (fit.covers || (use == EphemerisUse::Screening && fit.ends_inside && lost_after())))
        return ephemeris_cache;
    return std::nullopt;
}

Result<std::optional<Ephemeris>> Satellite::get_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step,
                                                          EphemerisUse use) {
    const double t0 = start.days_since_1950;
    const double t1 = end.days_since_1950;
    if (auto cached = serving_cache(start, end, step, use)) return cached;
    if (!propagator) return std::optional<Ephemeris>();
    const auto first = propagate(*this, start);
    if (!first) return std::optional<Ephemeris>();
    Ephemeris built = Ephemeris::make(id, norad_id, *first);
    std::vector<Epoch> grid;
    double last = t0;
    const double step_days = table_step_days(start, end, step);
    // The table takes its room (TableRoom) with the grid, before any state past the start is propagated.
    const auto walked = walk(
        t0, t1, step_days,
        [&](std::size_t n) {
            const TableRoom room = TableRoom::of_walk(n);
            take_room(room.bytes(), [&] { return room.text(); }, [&] {
                grid.reserve(room.epochs);
                built.reserve(room.states);
            });
        },
        [&](double t) {
            grid.push_back(Epoch{t, start.time_system});
            last = t;
            return true;
        });
    // A failed propagation gives none, also when the walk refuses a step after it; a screening keeps the states
    // before it, up to the last instant that SGP4 gives of an object it loses in the span.
    std::size_t added = 0;  // states of the grid
    const bool propagated = add_states(*this, grid, [&](const CartesianState& state) {
        built.add_state(state);
        ++added;
    });
    if (!propagated && use != EphemerisUse::Screening) return std::optional<Ephemeris>();
    if (propagated && !walked) return walked.failure();
    std::optional<double> lost;  // the grid point at which SGP4 fails
    if (!propagated) lost = grid[added].days_since_1950;
    // A table built over [start, end] covers it whatever the step: when the walk stops short of the end, the
    // table goes on to the first grid point after it (a screening also needs a state on each side of the end).
    // Where SGP4 gives up there (an orbit decaying just after the window), the table keeps the states of the
    // window, a screening's up to where SGP4 loses it, which covers the window.
    if (propagated && last < t1 && !within(last, t1)) {
        const Epoch next{walk_point(t0, step_days, grid.size() + 1), start.time_system};
        if (const auto beyond = propagate(*this, next))
            built.add_state(*beyond);
        else
            lost = next.days_since_1950;
    }
    if (lost && use == EphemerisUse::Screening) {
        const double good = added == 0 ? t0 : grid[added - 1].days_since_1950;
        if (const auto final = last_propagated(*this, good, *lost, start.time_system)) built.add_state(*final);
    }
    if (const TLE* tle = propagator->tle()) {
        const auto bounds = built.get_epoch_bounds();
        if (!bounds) internal_failure("A new ephemeris cannot be read");
        auto jumps = jumps_over(*tle, bounds->first.days_since_1950, bounds->second.days_since_1950);
        if (!jumps) return std::move(jumps).failure();
        built.record_model_jumps(tle->to_field_array(), std::move(jumps).value());
    }
    ephemeris_cache = built;
    if (!propagator->reload()) return std::optional<Ephemeris>();
    return std::optional<Ephemeris>(std::move(built));
}

std::optional<CartesianState> Satellite::get_state_at_epoch(const Epoch& epoch) const {
    return propagate(*this, epoch);
}

Result<void> Satellite::step_to_epoch(const Epoch& epoch) {
    if (!propagator) return fail(kNoPropagator);
    InertialPropagator stepped = *propagator;
    if (auto r = stepped.step_to_epoch(epoch); !r) return r;
    keplerian_state = stepped.tle()->keplerian_state;
    propagator = std::move(stepped);
    ephemeris_cache.reset();
    return {};
}

Result<Satellite> Satellite::clone_at_epoch(const Epoch& epoch) const {
    Satellite copy = *this;
    copy.ephemeris_cache.reset();
    if (!propagator) return fail(kNoPropagator);
    auto at_epoch = propagator->get_tle_at_epoch(epoch);
    if (!at_epoch) return std::move(at_epoch).failure();
    copy.propagator = std::move(at_epoch).value();
    copy.keplerian_state = expect_ok(propagator->tle()->get_keplerian_state_at_epoch(epoch));
    return copy;
}

Result<TLE> Satellite::element_set(const KeplerianState& state, const ForceProperties& force) const {
    return TLE::make(id, norad_id, name, Classification::Unclassified, "", state, force);
}

Result<TLE> Satellite::make_tle() const {
    if (!keplerian_state) internal_failure("Satellite has no Keplerian state");
    return element_set(*keplerian_state, force_properties);
}

TLE Satellite::to_tle() const { return expect_ok(make_tle()); }

Result<void> Satellite::rebuild_propagator(const KeplerianState& state, const ForceProperties& force) {
    auto tle = element_set(state, force);
    if (!tle) return std::move(tle).failure();
    keplerian_state = state;
    force_properties = force;
    propagator = InertialPropagator::from_tle(std::move(tle).value());
    ephemeris_cache.reset();
    return {};
}

Result<void> Satellite::set_keplerian_state(const KeplerianState& state) {
    if (state.keplerian_type == KeplerianType::Osculating)
        return fail("Cannot set osculating elements directly; use TLE instead");
    expect_ok(rebuild_propagator(state, force_properties));
    return {};
}

Result<void> Satellite::update_force_properties(const ForceProperties& force) {
    if (keplerian_state && keplerian_state->keplerian_type != KeplerianType::Osculating)
        return rebuild_propagator(*keplerian_state, force);
    force_properties = force;
    return {};
}

void Satellite::set_force_properties(const ForceProperties& force) { expect_ok(update_force_properties(force)); }

Result<Satellite> Satellite::with_state_correction(const std::vector<double>& dx, bool estimate_drag,
                                                   bool estimate_srp) const {
    Satellite copy = *this;
    copy.ephemeris_cache.reset();
    if (!propagator) return fail(kNoPropagator);
    const TLE* tle = propagator->tle();
    if (tle == nullptr) return fail(kOsculatingNotImplemented);
    auto corrected = tle->with_state_correction(dx, estimate_drag, estimate_srp);
    if (!corrected) return std::move(corrected).failure();
    copy.keplerian_state = corrected->keplerian_state;
    copy.force_properties = corrected->force_properties;
    copy.propagator = InertialPropagator::from_tle(std::move(corrected).value());
    return copy;
}

Result<std::vector<PerturbedSatellite>> Satellite::get_perturbed_satellites(bool estimate_drag,
                                                                            bool estimate_srp) const {
    if (!propagator) return fail(kNoPropagator);
    const TLE* tle = propagator->tle();
    if (tle == nullptr) return fail(kOsculatingNotImplemented);
    return orvantis::get_perturbed_satellites(*tle, estimate_drag, estimate_srp);
}

std::optional<GeodeticPosition> Satellite::get_geodetic_position() const {
    if (!keplerian_state) return std::nullopt;
    const CartesianState teme = to_frame(keplerian_to_cartesian(*keplerian_state), ReferenceFrame::TEME);
    const saal::Vec3 llh = saal::xyz_to_llh_time(keplerian_state->epoch.days_since_1950, to_array(teme.position));
    return GeodeticPosition{llh[saal::kLlhLatitude], llh[saal::kLlhLongitude], llh[saal::kLlhHeight]};
}

std::optional<BoreToBodyAngles> Satellite::get_body_angles_at_epoch(const Satellite& other, const Epoch& epoch) const {
    const auto self = propagate(*this, epoch);
    if (!self) return std::nullopt;
    const auto target = propagate(other, epoch);
    if (!target) return std::nullopt;
    const CartesianVector& r = self->position;
    const CartesianVector bore = target->position - r;
    const saal::SunMoon bodies = saal::jpl_comp_sun_moon_pos(epoch.days_since_1950);
    const CartesianVector sun = from_array(bodies.sun);
    const CartesianVector moon = from_array(bodies.moon);
    return BoreToBodyAngles{bore.angle(CartesianVector{} - r) * kDegreesPerRadian,
                            bore.angle(sun - r) * kDegreesPerRadian, bore.angle(moon - r) * kDegreesPerRadian};
}

std::optional<RelativeState> Satellite::get_relative_state_at_epoch(const Satellite& origin, const Epoch& epoch) const {
    const auto self = propagate(*this, epoch);
    if (!self) return std::nullopt;
    const auto base = propagate(origin, epoch);
    if (!base) return std::nullopt;
    using enum saal::StateDeltaSlot;
    const saal::StateDeltaArray d = saal::sat_state_eph_com_os(to_array(*base), to_array(*self), epoch.days_since_1950);
    return RelativeState{origin.id,
                         id,
                         epoch,
                         {d[kDeltaRadial], d[kDeltaInTrack], d[kDeltaCrossTrack]},
                         {d[kDeltaRadialVelocity], d[kDeltaInTrackVelocity], d[kDeltaCrossTrackVelocity]}};
}

std::optional<std::pair<Ephemeris, Ephemeris>> Satellite::screening_pair(Satellite& other, const Epoch& start,
                                                                         const Epoch& end) {
    if (!keplerian_state || !other.keplerian_state) return std::nullopt;
    // An infinite end fails either build: the screening step always advances.
    auto mine = get_ephemeris(start, end, TimeSpan{kScreeningStep}, EphemerisUse::Screening);
    if (!mine || !mine->has_value()) return std::nullopt;
    auto theirs = other.get_ephemeris(start, end, TimeSpan{kScreeningStep}, EphemerisUse::Screening);
    if (!theirs || !theirs->has_value()) return std::nullopt;
    return std::pair{std::move(**mine), std::move(**theirs)};
}

std::optional<CloseApproach> Satellite::get_close_approach(Satellite& other, const Epoch& start, const Epoch& end,
                                                           double d) {
    // The screen needs the tables; a pair that it rules out leaves both caches as they were.
    std::optional<Ephemeris> mine = ephemeris_cache;
    std::optional<Ephemeris> theirs = other.ephemeris_cache;
    const auto pair = screening_pair(other, start, end);
    if (!pair) return std::nullopt;
    const ModelScreening screening({this, &other}, {pair->first, pair->second}, ScreeningWindow{start, end}, d,
                                   Work::Serial);
    if (!screening.bands_meet(0, 1)) {
        ephemeris_cache = std::move(mine);
        other.ephemeris_cache = std::move(theirs);
        return std::nullopt;
    }
    auto found = screening.approach(0, 1);
    if (!found) return std::nullopt;
    return std::move(found->approach);
}

std::optional<ManeuverEvent> Satellite::get_maneuver_event(Satellite& future_sat, const Epoch& start, const Epoch& end,
                                                           double distance_threshold, double velocity_threshold) {
    const auto pair = screening_pair(future_sat, start, end);
    if (!pair) return std::nullopt;
    const ModelScreening screening({this, &future_sat}, {pair->first, pair->second}, ScreeningWindow{start, end},
                                   distance_threshold, Work::Serial);
    const auto found = screening.approach(0, 1);
    if (!found) return std::nullopt;
    return maneuver_at(pair->first.satellite_id(), found->approach.epoch, found->primary, found->secondary,
                       velocity_threshold);
}

std::optional<ProximityReport> Satellite::get_proximity_report(Satellite& other, const Epoch& start, const Epoch& end,
                                                               double distance_threshold) {
    const auto pair = screening_pair(other, start, end);
    if (!pair) return std::nullopt;
    ProximityReport report{{}, start, end, distance_threshold};
    if (auto event = get_proximity_event(pair->first, pair->second, distance_threshold, ScreeningWindow{start, end}))
        report.events.push_back(std::move(*event));
    return report;
}

Result<std::optional<OrbitPlotData>> Satellite::get_plot_data(const Epoch& start, const Epoch& end,
                                                              TimeSpan step) const {
    const auto first = propagate(*this, start);
    if (!first) return std::optional<OrbitPlotData>();
    OrbitPlotData plot;
    plot.satellite_id = id;
    plot.add_state(OrbitPlotState::from_cartesian_state(*first));
    std::vector<Epoch> grid;
    // The samples take their room with the grid, before any past the start is propagated.
    const auto walked = walk(
        start.days_since_1950, end.days_since_1950, step.days,
        [&](std::size_t n) {
            const std::size_t bytes = bytes_plus(OrbitPlotData::bytes(n + 1, start), bytes_of(n, sizeof(Epoch)));
            take_room(bytes, [&] { return "plot data of " + counted(n + 1, "sample", "samples"); }, [&] {
                plot.reserve(n + 1, start);
                grid.reserve(n);
            });
        },
        [&](double t) {
            grid.push_back(Epoch{t, start.time_system});
            return true;
        });
    // A failed propagation gives none, also when the walk refuses a step after it.
    if (!add_states(*this, grid,
                    [&](const CartesianState& state) { plot.add_state(OrbitPlotState::from_cartesian_state(state)); }))
        return std::optional<OrbitPlotData>();
    if (!walked) return walked.failure();
    return std::optional<OrbitPlotData>(std::move(plot));
}

Result<std::vector<PerturbedSatellite>> get_perturbed_satellites(const TLE& tle, bool estimate_drag,
                                                                 bool estimate_srp) {
    constexpr std::array<double, 6> kElementSteps = {1e-6, 1e-6, 1e-6, 1e-6, 1e-8, 1e-6};
    constexpr double kCoefficientStep = 1e-4;
    std::vector<PerturbedSatellite> entries;
    entries.reserve(6 + estimate_drag + estimate_srp);
    auto add = [&](Result<TLE> perturbed, double step) -> Result<void> {
        if (!perturbed) return std::move(perturbed).failure();
        entries.push_back(PerturbedSatellite{Satellite::from_tle(std::move(perturbed).value()), step});
        return {};
    };
    for (std::size_t k = 0; k < kElementSteps.size(); ++k) {
        std::vector<double> dx(6, 0.0);
        dx[k] = kElementSteps[k];
        if (auto r = add(tle.with_state_correction(dx, false, false), kElementSteps[k]); !r) return r.failure();
    }
    auto with_forces = [&](ForceProperties forces) {
        return TLE::make(tle.satellite_id, tle.norad_id, tle.name, tle.classification, tle.designator,
                         tle.keplerian_state, forces);
    };
    if (estimate_drag) {
        ForceProperties forces = tle.force_properties;
        forces.drag_coefficient += kCoefficientStep;
        if (auto r = add(with_forces(forces), kCoefficientStep); !r) return r.failure();
    }
    if (estimate_srp) {
        ForceProperties forces = tle.force_properties;
        forces.srp_coefficient += kCoefficientStep;
        if (auto r = add(with_forces(forces), kCoefficientStep); !r) return r.failure();
    }
    return entries;
}

Radii screening_band(const Ephemeris& table, const ScreeningWindow& window) {
    // The scan's instants, refined ones included, reach the epoch tolerance beyond the window; twice that also
    // covers their rounding.
    const double padding = 2.0 * kEpochTolerance;
    const double from = window.start.days_since_1950 - padding;
    const double to = window.end.days_since_1950 + padding;
    if (std::isnan(from) || std::isnan(to)) return {};
    const auto lock = EphemerisReadLock::take(table);
    if (!lock) return {};
    const auto track = Track::of(lock->primary());
    if (!track) return {};
    std::vector<Arc> arcs;
    track->arcs(from, to, arcs);
    return radii_of(arcs);
}

bool radial_bands_meet(const Radii& p, const Radii& q, double d) {
    return !(q.inner - d > p.outer || q.inner > p.outer + d || p.inner - d > q.outer || p.inner > q.outer + d);
}

namespace {

// Steps of a table that interpolates_orbit() checks, and where on each.
struct CheckedSteps {
    static constexpr std::uint8_t kMiddle = 1;  // at s = 1/2
    static constexpr std::uint8_t kPeaks = 2;   // at s = 1/2 ± √3/6
    std::vector<std::uint8_t> parts;            // per step of the table
};

// The steps interpolates_orbit() checks on a table of two states or more. The angle swept over a step is taken as
// the chord over the radius, which is all the spreading needs.
CheckedSteps steps_to_check(const std::vector<CartesianState>& states) {
    constexpr double kTurn = 2.0 * std::numbers::pi;
    constexpr double kSpreadPerTurn = 16.0;
    constexpr std::size_t kSpreadLeast = 8;  // spread checks at least
    const std::size_t steps = states.size() - 1;
    CheckedSteps checked{std::vector<std::uint8_t>(steps, 0)};
    auto mark = [&](std::size_t k, std::uint8_t part) {
        if (k < steps) checked.parts[k] |= part;
    };
    mark(0, CheckedSteps::kPeaks);
    mark(steps - 1, CheckedSteps::kPeaks);
    // Both parts of the error on the steps on either side of the state of smallest radius of a turn: near perigee
    // SGP4's velocity may stray most too (by 1.7 m/s for a perigee at 370 km and e = 0.25).
    auto mark_perigee = [&](std::size_t k) {
        for (const std::size_t step : {k - (k > 0), k}) mark(step, CheckedSteps::kMiddle | CheckedSteps::kPeaks);
    };
    std::vector<double> swept(states.size(), 0.0);  // angle swept from the first state
    std::size_t lowest = 0;                          // the state of smallest radius of the turn under way
    double lowest_radius = states[0].position.magnitude();
    double here_radius = lowest_radius;
    double turn_end = kTurn;
    for (std::size_t k = 0; k < steps; ++k) {
        const double next_radius = states[k + 1].position.magnitude();
        swept[k + 1] = swept[k] + states[k + 1].position.distance(states[k].position) / here_radius;
        here_radius = next_radius;
        if (swept[k + 1] >= turn_end) {
            mark_perigee(lowest);
            turn_end = std::floor(swept[k + 1] / kTurn) * kTurn + kTurn;
            lowest_radius = next_radius;
            lowest = k + 1;
        } else if (next_radius < lowest_radius) {
            lowest_radius = next_radius;
            lowest = k + 1;
        }
    }
    mark_perigee(lowest);
    // The second part on steps spread evenly over the angle swept, so densest in time where the orbit turns fastest,
    // as the stray velocity comes and goes around the orbit and drifts from turn to turn. Their number is set by the
    // turns alone: fewer a turn would pass by the broad peak that the stray velocity makes before or after perigee.
    const double total = swept.back();
    const std::size_t count = std::max(kSpreadLeast, static_cast<std::size_t>(kSpreadPerTurn * total / kTurn));
    const double spacing = total / static_cast<double>(count);
    if (!(spacing > 0.0)) return checked;
    double next = 0.5 * spacing;
    for (std::size_t k = 0; k < steps; ++k) {
        if (swept[k + 1] < next) continue;
        mark(k, CheckedSteps::kPeaks);
        while (next <= swept[k + 1]) next += spacing;
    }
    return checked;
}

}  // namespace

std::optional<std::vector<ModelJump>> model_jumps(const Satellite& satellite, const EphemerisView& table) {
    std::vector<ModelJump> jumps(table.jumps.begin(), table.jumps.end());
    const TLE* tle = satellite.propagator ? satellite.propagator->tle() : nullptr;
    if (tle == nullptr || table.states.empty()) return jumps;
    // The table's own set, whose jumps over the whole span it holds already: nothing to search.
    if (same_source(tle->to_field_array(), table.jumps_source)) return jumps;
    auto own = jumps_over(*tle, table.states.front().epoch.days_since_1950, table.states.back().epoch.days_since_1950);
    if (!own) return std::nullopt;
    jumps.insert(jumps.end(), own->begin(), own->end());
    sort_jumps(jumps);
    return jumps;
}

bool interpolates_orbit(const Satellite& satellite, const EphemerisView& table) {
    if (!satellite.keplerian_state) return table.cache.no_coarser_than(kScreeningStep);
    const std::vector<CartesianState>& states = table.states;
    if (states.size() < 2 || !satellite.propagator || satellite.propagator->tle() == nullptr) return false;
    const auto jumps = model_jumps(satellite, table);
    if (!jumps) return false;
    CheckedSteps checked = steps_to_check(states);
    // Look-ups on a step that holds a jump propagate (StateSource): its cubic is not checked.
    for (const std::size_t k : steps_holding(states, *jumps)) checked.parts[k] = 0;
    const TimeSystem ts = states.front().epoch.time_system;
    std::vector<Epoch> instants;
    for (std::size_t k = 0; k < checked.parts.size(); ++k) {
        const double from = states[k].epoch.days_since_1950;
        const double length = states[k + 1].epoch.days_since_1950 - from;
        auto add = [&](double s) { instants.push_back(Epoch{from + s * length, ts}); };
        if (checked.parts[k] & CheckedSteps::kMiddle) add(0.5);
        if (checked.parts[k] & CheckedSteps::kPeaks) {
            add(0.5 - kTangentPeakOffset);
            add(0.5 + kTangentPeakOffset);
        }
    }
    bool close = true;
    propagate_each(satellite, instants, [&](std::size_t j, std::optional<CartesianState>&& sgp4) {
        const auto read = lookup_state_at_epoch(table, instants[j].days_since_1950, ts);
        close = sgp4 && read && read->position.distance(sgp4->position) < kCheckedLookupError;
        return close;
    });
    return close;
}

bool StateSource::serves(const Epoch& epoch) const {
    const double t = epoch.days_since_1950;
    if (!close_ || !spans(lock_->primary().states, t, t)) return false;
    for (const auto& [from, to] : bridged_)
        if (from <= t && t <= to) return false;
    return true;
}

StateSource::StateSource(const Satellite& satellite) : satellite_(satellite) {
    if (!satellite.ephemeris_cache) return;
    const Ephemeris& cache = *satellite.ephemeris_cache;
    lock_ = EphemerisReadLock::take(cache);
    if (!lock_) return;
    // Across a jump of the model the cubic answers kilometres off: look-ups there propagate. A search that fails
    // leaves the table unused.
    const auto jumps = model_jumps(satellite, lock_->primary());
    if (!jumps) return;
    bridged_ = bridged_spans(lock_->primary().states, *jumps);
    // Without an element set to check against the verdict is quickly reached, and not kept.
    const TLE* tle = satellite.keplerian_state && satellite.propagator ? satellite.propagator->tle() : nullptr;
    if (tle == nullptr) {
        close_ = interpolates_orbit(satellite, lock_->primary());
        return;
    }
    // A verdict holds for the element set it was reached against, named by the fields that SGP4 takes from it: a
    // satellite that keeps its cache through a new element set (re-epoched, say) has the table judged afresh.
    // Judged and kept under the read lock, so that no state is added in between.
    const saal::TleFieldArray fields = tle->to_field_array();
    if (const auto kept = cache.lookup_verdict(fields)) {
        close_ = *kept;
    } else {
        close_ = interpolates_orbit(satellite, lock_->primary());
        cache.keep_lookup_verdict(fields, close_);
    }
}

std::vector<std::vector<std::optional<CartesianState>>> satellite_states_at_epochs(
    std::span<const Satellite* const> satellites, std::span<const Epoch> epochs) {
    std::vector<std::vector<std::optional<CartesianState>>> lists(satellites.size());
    for (auto& list : lists) list.reserve(epochs.size());
    // Consecutive satellites with element sets are propagated together; the others one epoch after the other
    // at their place, so that the propagations (and their log records) keep the order of satellites and epochs.
    std::vector<const TLE*> run;
    std::size_t run_start = 0;
    auto propagate_run = [&] {
        for_each_state(run, epochs, [&](std::size_t i, std::size_t, Result<CartesianState>&& state) {
            lists[run_start + i].push_back(state ? std::optional<CartesianState>(std::move(state).value())
                                                 : std::nullopt);
            return true;
        });
        run.clear();
    };
    for (std::size_t i = 0; i < satellites.size(); ++i) {
        const Satellite& satellite = *satellites[i];
        if (const TLE* tle = satellite.propagator ? satellite.propagator->tle() : nullptr) {
            if (run.empty()) run_start = i;
            run.push_back(tle);
            continue;
        }
        propagate_run();
        for (const Epoch& epoch : epochs) lists[i].push_back(propagate(satellite, epoch));
    }
    propagate_run();
    return lists;
}

}  // namespace orvantis
