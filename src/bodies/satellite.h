// One Earth-orbiting object: identity, element set, force properties and a cache of its last ephemeris.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/held_room.h"
#include "common/result.h"
#include "elements/ephemeris.h"
#include "events/events.h"
#include "events/searches.h"
#include "events/trajectory_bounds.h"
#include "propagation/inertial_propagator.h"

namespace orvantis {

struct OrbitPlotData;
struct PerturbedSatellite;

// What an ephemeris is asked for: a screening (close approaches, proximity, maneuvers) or a horizon-access search
// takes a cached table only when its grid is no coarser than the one it would build, any other use takes a cached
// table that covers the span. Only a screening takes the table of an object that SGP4 loses inside the span (a
// decaying one): its states up to the last instant that SGP4 propagates.
enum class EphemerisUse { General, Screening, HorizonAccess };

// The room that Satellite::get_ephemeris takes to build a table: its states (the start, the walk's and one past the
// end or where SGP4 loses the object) and the grid of epochs propagated to, given back once the table is built.
struct TableRoom {
    std::size_t states = 0;
    std::size_t epochs = 0;

    // The room of a table whose walk visits `walked` states.
    static constexpr TableRoom of_walk(std::size_t walked) { return {walked + 2, walked}; }

    // The bytes of the table and its grid.
    std::size_t bytes() const noexcept {
        return bytes_plus(bytes_of(states, sizeof(CartesianState)), bytes_of(epochs, sizeof(Epoch)));
    }
    // What `tables` tables of this room ask for, as a refusal for room names it: "{tables} ephemerides of {states}
    // states".
    std::string text(std::size_t tables = 1) const {
        return counted(tables, "ephemeris", "ephemerides") + " of " + counted(states, "state", "states");
    }
};

// The room of a new table over [start, end] at `step`, shortened as Satellite::get_ephemeris shortens it; the
// refusals of walk_length.
Result<TableRoom> table_room(const Epoch& start, const Epoch& end, TimeSpan step);

class Satellite {
public:
    std::string id;
    std::optional<std::string> name;
    std::optional<InertialPropagator> propagator;
    std::optional<KeplerianState> keplerian_state;
    ForceProperties force_properties;
    // The last ephemeris built by get_ephemeris; plain copies share it. Cleared whenever the satellite rebuilds its
    // propagator from new elements, so a corrected orbit never answers with the old one; a constellation's step to
    // a new epoch keeps it, and state look-ups judge it afresh against the new element set (StateSource).
    std::optional<Ephemeris> ephemeris_cache;
    std::int32_t norad_id = kUnknownNoradId;

    // A satellite with a new random id and the default values.
    static Satellite make();
    static Satellite from_tle(const TLE& tle);

    // The cached ephemeris when it covers [start, end], else a new one with the step clamped to a quarter
    // of the span, cached. None without a propagator or when a propagation within the span fails. A new
    // table goes on from the start to the first grid point at or after the end (when SGP4 reaches it), so
    // that it covers its span; for a screening or an access search a cache is reused only when it lies on a
    // grid (grid_step_days) no coarser than the one a build would use. A step that cannot advance the day
    // count towards a later end is refused.
    // Where SGP4 fails at a grid point after the start, a screening gets (and caches) the table of the states
    // before it and, as its last state, the one at the last instant that SGP4 still propagates, found to within
    // a second between the last grid point it reaches and the one it fails at: the table ends there, short of
    // the end when that is inside the span, and its last step is shorter than the others; get_epoch_bounds
    // gives the span it covers. Where SGP4 fails only at the grid point after the end, a screening's table ends
    // at that last instant too, after the end. A later screening reuses a table that ends short of its end when
    // it starts at or before the start, reaches it, and SGP4 fails a second after its last state (one
    // propagation tells): a build would end within a second of the same place. Any other use still answers
    // none. A failure at the start itself is none for every use. A new table records the jumps of its element set
    // over its span (Ephemeris::record_model_jumps); the library's text when that search fails.
    Result<std::optional<Ephemeris>> get_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step,
                                                   EphemerisUse use = EphemerisUse::General);
    // The cached ephemeris when get_ephemeris(start, end, step, use) answers with it, without building; else none.
    std::optional<Ephemeris> serving_cache(const Epoch& start, const Epoch& end, TimeSpan step,
                                           EphemerisUse use) const;
    // SGP4 at the epoch; none without a propagator or when the propagation fails.
    std::optional<CartesianState> get_state_at_epoch(const Epoch& epoch) const;

    Result<void> step_to_epoch(const Epoch& epoch);
    Result<Satellite> clone_at_epoch(const Epoch& epoch) const;
    // The element set of the current fields, unclassified and without designator, or the library's text when
    // it refuses them (no Keplerian state: internal failure).
    Result<TLE> make_tle() const;
    // make_tle() for fields the library has accepted before: a refusal is an internal failure.
    TLE to_tle() const;
    Result<void> set_keplerian_state(const KeplerianState& state);
    // Stores the force properties and rebuilds the element set of a mean Keplerian state with them. A refused
    // element set changes nothing: update_force_properties returns the library's text, set_force_properties
    // (for values the library is known to accept) fails internally.
    Result<void> update_force_properties(const ForceProperties& force);
    void set_force_properties(const ForceProperties& force);
    Result<Satellite> with_state_correction(const std::vector<double>& dx, bool estimate_drag, bool estimate_srp) const;

    // One copy per estimated parameter of batch least squares, each with the step by which it differs.
    Result<std::vector<PerturbedSatellite>> get_perturbed_satellites(bool estimate_drag, bool estimate_srp) const;

    std::optional<GeodeticPosition> get_geodetic_position() const;
    std::optional<BoreToBodyAngles> get_body_angles_at_epoch(const Satellite& other, const Epoch& epoch) const;
    std::optional<RelativeState> get_relative_state_at_epoch(const Satellite& origin, const Epoch& epoch) const;

    // Screening against another satellite over [start, end] with ten-minute ephemerides from the caches, over
    // the part of the window that both tables cover: a satellite that SGP4 loses inside it is screened up to its
    // last state, and a proximity event then ends there. The close approach, and the one inside a maneuver, are
    // SGP4's: found on the tables, refined on the element sets (ModelScreening), the maneuver's velocity change
    // taken from SGP4's states there. get_close_approach gives none, and leaves both caches as they were, when
    // the radial bands of the two tables, widened by their interpolation errors, are farther apart than the
    // threshold.
    std::optional<CloseApproach> get_close_approach(Satellite& other, const Epoch& start, const Epoch& end,
                                                    double distance_threshold);
    std::optional<ManeuverEvent> get_maneuver_event(Satellite& future_sat, const Epoch& start, const Epoch& end,
                                                    double distance_threshold, double velocity_threshold);
    std::optional<ProximityReport> get_proximity_report(Satellite& other, const Epoch& start, const Epoch& end,
                                                        double distance_threshold);

    // Samples of the orbit at start + k·step up to the end; none without a propagator or on a failed
    // propagation. A step that cannot advance the day count towards a later end, an infinite end, and a count
    // of samples a table cannot hold (walk_length) are refused. The samples' room is taken before any past the
    // start is propagated: std::bad_alloc when memory cannot hold it.
    Result<std::optional<OrbitPlotData>> get_plot_data(const Epoch& start, const Epoch& end, TimeSpan step) const;

private:
    // An unclassified element set without designator of this satellite's id, name and NORAD number.
    Result<TLE> element_set(const KeplerianState& state, const ForceProperties& force) const;
    // Replaces the element set by one built from these fields; nothing changes when it is refused.
    Result<void> rebuild_propagator(const KeplerianState& state, const ForceProperties& force);
    // The screening ephemerides of this satellite and the other over [start, end], this one's built first;
    // none when either has no Keplerian state or either table cannot be built.
    std::optional<std::pair<Ephemeris, Ephemeris>> screening_pair(Satellite& other, const Epoch& start,
                                                                  const Epoch& end);
};

struct PerturbedSatellite {
    Satellite satellite;
    double step = 0.0;
};

// Copies of the element set with one parameter changed each: the six mean equinoctial elements (steps 1e-6,
// and 1e-8 for the mean longitude), then the drag and SRP coefficients (1e-4) when estimated.
Result<std::vector<PerturbedSatellite>> get_perturbed_satellites(const TLE& tle, bool estimate_drag, bool estimate_srp);

// The radial band of a screening table over a window: the radii between which the lookups that a close-approach
// search makes in the window (refined instants included, which stay within the epoch tolerance of it) answer
// positions. The bands come from the tables, not from the mean elements: SGP4's positions leave the band
// a(1 - e) .. a(1 + e) of the mean elements by several km in low orbit (short-period terms, drift over the span)
// and by tens of km in deep space (lunar-solar terms), while the tables are built anyway and are what the search
// reads. Between two states the radius of the cubic is bounded by radii_of, exactly, so no margin is guessed.
// [0, ∞) when the table cannot be bounded, its lock is poisoned or the window has a NaN end.
Radii screening_band(const Ephemeris& table, const ScreeningWindow& window);

// The orbit-size screen of a close-approach search: whether two radial bands come within d (km) of each other.
// Two positions whose radii differ by more than d are farther apart than d, so a pair whose bands do not meet
// has no approach below d. A comparison with a value that is not a number does not separate them.
bool radial_bands_meet(const Radii& p, const Radii& q, double d);

// Largest position error (km) of a cached state that stands in for SGP4 in a single-state look-up.
inline constexpr double kStateLookupError = 0.010;

// Whether a table of this satellite's states interpolates its orbit within kStateLookupError over the table's span,
// judged against SGP4 where the error of the cubic Hermite interpolation peaks. On a step of length h that error
// has two parts: h^4/384 · |d^4r/dt^4| at mid-step, largest where the orbit turns fastest (at perigee); and, since
// SGP4's velocity strays from the derivative of its position by some δv (2 cm/s in low orbits, metres per second
// in deep space and near low perigees, coming and going around the orbit and drifting over days), h · δv ·
// s(1 - s)(1 - 2s) at the fraction s of the step, which vanishes at mid-step and peaks at s = 1/2 ± √3/6 (where
// δv is alike at both ends of the step, as it is at steps that serve). So both parts are checked on the two
// steps around the state of smallest radius of every turn, the second on the first and last step and on steps
// spread evenly over the angle the orbit sweeps, 16 a turn (at least 8) however many steps the table has: on an
// eccentric orbit δv makes a broad peak some way before or after perigee, which checks one in 48 steps apart
// passed by (10.9 m at 24 hours and e = 0.47). Each must lie within kCheckedLookupError of SGP4. The check takes
// 0.7 in 100 of the propagations that built a 12-day table of 1-s steps (30 ms against 280 for the build, most of
// it the pass over the states), 14 in 100 for that eccentric orbit near its largest step that serves and 28 for a
// geostationary one at ten minutes; a low orbit's 16 turns a day take 41 in 100 at a minute and 81 at two, and a
// table of a few states is checked whole. Steps that hold a jump of the model (model_jumps) are not checked: no
// look-up there reads the table. Without a Keplerian state, the rule of a uniform step no coarser than ten
// minutes. False for a table of fewer than two states, for a satellite without an element set, where the search for
// jumps fails and where SGP4 fails at an instant checked.
bool interpolates_orbit(const Satellite& satellite, const EphemerisView& table);

// The jumps of SGP4 that a table of this satellite's states may bridge, in time order, each once: those recorded with
// the table (of the element set that built it) and those of the satellite's present element set over the table's
// span and within the epoch tolerance beyond it, searched unless that set built the table and no state has been
// added since; none without states or an element set. None when the search fails.
std::optional<std::vector<ModelJump>> model_jumps(const Satellite& satellite, const EphemerisView& table);

// The checked error below which interpolates_orbit() lets a table serve. Between the instants checked the error
// may be larger: by up to 20% over 10,979 tables that served (of 50,000 of random orbits from perigees at 170 km to
// lunar distance, steps of 15 s to an hour and spans of 6 hours to 2 days), and by up to 21% near the largest step
// that serves, at most 8.5 m over 900 such orbits and 8.0 m over 1,000 eccentric ones of 12 to 24 hours (e = 0.4 to
// 0.75); so the check asks for 7 m.
inline constexpr double kCheckedLookupError = 0.7 * kStateLookupError;

// One satellite's states at several epochs: its cached ephemeris where that serves the look-up (the table
// interpolates the orbit of the satellite's present element set closely, interpolates_orbit(), judged once per table
// and element set and kept with the table, and spans the epoch, not across a jump of the model; none when the
// look-up fails), else SGP4, with the cache read-locked once for all of them. A coarser table would not do: a
// ten-minute one interpolates a low orbit kilometres off, a six-hour one thousands of km. The satellite and its
// cache stay as they are while the source lives.
class StateSource {
public:
    explicit StateSource(const Satellite& satellite);

    // Whether at(epoch) reads the cache rather than propagating: only at an epoch that two of its states enclose
    // or one lies within 1e-10 day of, and not across a jump of the model (bridged_spans of model_jumps).
    bool serves(const Epoch& epoch) const;

    std::optional<CartesianState> at(const Epoch& epoch) const {
        if (serves(epoch)) return lookup_state_at_epoch(lock_->primary(), epoch.days_since_1950, epoch.time_system);
        return satellite_.get_state_at_epoch(epoch);
    }

private:
    const Satellite& satellite_;
    std::optional<EphemerisReadLock> lock_;
    bool close_ = false;  // a cache is read-locked and interpolates the orbit closely
    std::vector<std::pair<double, double>> bridged_;  // day counts around the model's jumps, in time order
};

// For each satellite, its state at each epoch in order (Satellite::get_state_at_epoch: none without a propagator
// or where the propagation fails). The element sets are propagated many to a library call.
std::vector<std::vector<std::optional<CartesianState>>> satellite_states_at_epochs(
    std::span<const Satellite* const> satellites, std::span<const Epoch> epochs);

}  // namespace orvantis
