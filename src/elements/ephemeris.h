// A shared table of one object's TEME states, ordered by epoch, with cubic Hermite interpolation.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "elements/cartesian_state.h"
#include "elements/model_jump.h"

namespace orvantis {

// Instants closer than this (days) are the same instant.
inline constexpr double kEpochTolerance = 1e-10;
// Whether two day counts are the same instant.
inline bool within(double a, double b) { return std::abs(a - b) < kEpochTolerance; }
inline constexpr std::int32_t kUnknownNoradId = 99999;

// The uniform-step shortcut of the lookup.
struct EphemerisStepCache {
    std::optional<double> step;  // seconds; absent until the table has two states
    Epoch start;                 // epoch of the first state
    bool uniform = true;         // every spacing equals step; never true again once false

    // Uniform with a step no longer than `step_days`, within the spacing tolerance of a uniform table.
    bool no_coarser_than(double step_days) const;
    // The step in days when the lookup takes the uniform shortcut (uniform, with a positive step); else none.
    std::optional<double> uniform_step_days() const {
        if (uniform && step && *step / 86400.0 > 0.0) return *step / 86400.0;
        return std::nullopt;
    }
};

// The state table and step cache of one ephemeris, and the jumps of the model it was built from, held for reading
// by the caller.
struct EphemerisView {
    const std::vector<CartesianState>& states;
    const EphemerisStepCache& cache;
    std::span<const ModelJump> jumps;
    // The values that define that model (Ephemeris::record_model_jumps) while the jumps cover the whole span; empty
    // once states have been added since.
    std::span<const double> jumps_source;
};

class EphemerisReadLock;

// A handle to a shared ephemeris: copies share the table, which goes with its last handle.
class Ephemeris {
public:
    // A table holding `state` converted to TEME; the NORAD number is 99999 when none is given.
    static Ephemeris make(std::string satellite_id, std::optional<std::int32_t> norad_id, const CartesianState& state);

    // Inserts the state (converted to TEME) in epoch order, or replaces the stored state within 1e-10 day.
    void add_state(const CartesianState& state) const;
    // add_state() of each state in order, the locks taken once for all of them.
    void add_states(std::span<const CartesianState> states) const;
    // Room for `states` states in all, so that adding up to them moves none; std::bad_alloc when memory cannot
    // hold them.
    void reserve(std::size_t states) const;

    // Records the jumps over the span of the model that the states come from (Satellite::get_ephemeris), in time
    // order, and the values that define that model (compared bit for bit, as a look-up verdict's source); they
    // replace any recorded before. A table made otherwise records none. Adding states keeps the jumps but forgets
    // the source: they no longer cover the whole span.
    void record_model_jumps(std::span<const double> source, std::vector<ModelJump> jumps) const;

    // The stored or interpolated state; none when a lock is poisoned or the day count is not a number. This is the
    // table's own look-up: on a step that holds a jump of its model (EphemerisView::jumps) the cubic bridges the
    // jump, kilometres from the model on one side of it, as a table of states has nothing else to answer with.
    // Look-ups that stand in for the model (StateSource) propagate there instead.
    std::optional<CartesianState> get_state_at_epoch(const Epoch& epoch) const;
    // Epochs of the first and last state; none when the state lock is poisoned.
    std::optional<std::pair<Epoch, Epoch>> get_epoch_bounds() const;
    // Whether the day count lies within the span (1e-10 day tolerance at both ends).
    bool covers_epoch(double days_since_1950) const;
    std::int32_t get_number_of_states() const;

    // The verdict its users keep with the table on whether it may stand in for a source of states in look-ups, made
    // against one source, named by the values that define it (compared bit for bit). lookup_verdict(source) is none
    // until a verdict is kept for that source, and again once states are added or a verdict is kept for another
    // source: the table keeps one. Readers on several threads may each judge the table and keep their verdict; they
    // judge the same states against the same source alike.
    std::optional<bool> lookup_verdict(std::span<const double> source) const;
    void keep_lookup_verdict(std::span<const double> source, bool serves) const;

    const std::string& satellite_id() const noexcept;
    std::int32_t norad_id() const noexcept;

    bool shares_table_with(const Ephemeris& other) const noexcept { return block_ == other.block_; }
    long use_count() const noexcept { return block_.use_count(); }

private:
    struct Block;
    explicit Ephemeris(std::shared_ptr<Block> block) : block_(std::move(block)) {}
    std::shared_ptr<Block> block_;
    friend class EphemerisReadLock;
};

// Read locks on one or two ephemerides, taken once: every state lock, then every step-cache lock, the
// primary's first; released in the reverse order. One ephemeris given twice is locked once.
class EphemerisReadLock {
public:
    // None when a lock is poisoned (the locks already taken are released).
    static std::optional<EphemerisReadLock> take(const Ephemeris& ephemeris);
    static std::optional<EphemerisReadLock> take(const Ephemeris& primary, const Ephemeris& secondary);

    EphemerisView primary() const;
    EphemerisView secondary() const;

private:
    EphemerisReadLock() = default;
    const Ephemeris::Block* primary_ = nullptr;
    const Ephemeris::Block* secondary_ = nullptr;
    std::array<std::shared_lock<std::shared_mutex>, 4> locks_;  // in the order taken
    std::size_t taken_ = 0;
    bool lock_states(const Ephemeris::Block& block);
    bool lock_cache(const Ephemeris::Block& block);
    friend class Ephemeris;
};

// Whether the states reach from day count `start` to `end` (as stored, each bound also met within 1e-10 day), so
// that every instant between them lies between two states or within the tolerance of one; false for no states.
bool spans(const std::vector<CartesianState>& states, double start, double end);

// Whether two sources of a table's states (the values that define a model) are the same: bit for bit, a NaN included.
bool same_source(std::span<const double> a, std::span<const double> b);

// The steps (k: between states k and k + 1) that hold one of the jumps, ascending, each once; jumps outside the span
// of the states, or before its first state, are in none.
std::vector<std::size_t> steps_holding(const std::vector<CartesianState>& states, std::span<const ModelJump> jumps);
// The day counts over which a table's look-ups bridge each jump: from its last state before the jump to its first
// state after it (the jump's own day count where it holds none on that side), widened by the epoch tolerance, within
// which a look-up answers a stored state. In time order.
std::vector<std::pair<double, double>> bridged_spans(const std::vector<CartesianState>& states,
                                                     std::span<const ModelJump> jumps);

// The step (days) of a table built on a grid start + k·step: the uniform step (EphemerisStepCache), or that of a
// table uniform but for a shorter last step, such as one that ends where SGP4 lost its object; none otherwise.
std::optional<double> grid_step_days(const EphemerisView& table);
// Whether the table is on a grid (grid_step_days) no coarser than step_days, within the spacing tolerance.
bool grid_no_coarser_than(const EphemerisView& table, double step_days);

// The state at day count t (time system ts): the first or last state outside the span, a stored state
// within the tolerance, else the Hermite interpolation of the enclosing pair. Takes no lock.
std::optional<CartesianState> lookup_state_at_epoch(const EphemerisView& view, double t, TimeSystem ts);

// A state of a table and the second derivative of the cubic it comes from.
struct StateMotion {
    CartesianState state;
    CartesianVector acceleration;  // km/s²
};

// lookup_state_at_epoch, with the second derivative at t of the cubic from which it answers: at a stored state
// that of the cubic that follows it (before it, for the last state); zero for fewer than two states.
std::optional<StateMotion> lookup_motion_at_epoch(const EphemerisView& view, double t, TimeSystem ts);

// The cubic Hermite basis at phase s of a step (0 at its first state, 1 at its second): the weights of the first
// and second positions (h00, h01) and of their tangents, the velocities times the step (h10, h11).
struct HermiteBasis {
    double h00, h10, h01, h11;

    static HermiteBasis at(double s) {
        const double s2 = s * s;
        const double s3 = s2 * s;
        return {2.0 * s3 - 3.0 * s2 + 1.0, s3 - 2.0 * s2 + s, -2.0 * s3 + 3.0 * s2, s3 - s2};
    }
};

// Cubic Hermite interpolation between a and b (a before b) at day count t, carrying (t, ts) in TEME.
CartesianState hermite_interpolate(const CartesianState& a, const CartesianState& b, double t, TimeSystem ts);
// The second derivative (km/s²) of that cubic at day count t; zero where hermite_interpolate answers a.
CartesianVector hermite_acceleration(const CartesianState& a, const CartesianState& b, double t);
// Below this span (days) between two states hermite_interpolate answers the earlier one.
inline constexpr double kDegenerateSpan = std::numeric_limits<double>::epsilon();

}  // namespace orvantis
