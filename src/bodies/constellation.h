// A set of satellites, each stored under a text key, and the queries over the whole fleet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bodies/satellite.h"
#include "common/result.h"
#include "common/seeded_hash.h"
#include "elements/ephemeris_walk.h"
#include "elements/orbit_plot.h"

namespace orvantis {

inline constexpr const char* kStepNotPositive = "Step must be positive";
inline constexpr const char* kEndNotAfterStart = "End must be after start";

// Results keyed by the key under which each satellite is stored (not its id); iteration order unspecified.
template <class T>
using KeyedResults = std::unordered_map<std::string, T, SeededTextHash>;

// A step of zero or less, or not a number, would never end a walk from the start to a later end.
Result<void> check_step(TimeSpan step);
// The same for the batch ephemeris grid, which lets NaN through: the grid then ends after its start.
Result<void> check_batch_step(TimeSpan step);
// An infinite start or end (check_finite), a start that cannot be read in the end's time system (the conversion's
// text), or an end at or before the start read so, or not comparable with it.
Result<void> check_span(const Epoch& start, const Epoch& end);

// The epochs of the batch ephemeris: start, then start + k·step (walk()) while the day count is below the
// end's or within the tolerance of it, each epoch in start's time system, the end's day count compared
// unconverted. Only start when it lies after the end or the step is NaN. A step of zero or less is refused, and
// so are an infinite end and a step too small to advance the day count towards a later end. `room(n)`, when
// given, is called with the number of epochs before their own room is taken, for the room of what the caller
// makes of them.
Result<std::vector<Epoch>> batch_ephemeris_epochs(const Epoch& start, const Epoch& end, TimeSpan step,
                                                  const std::function<void(std::size_t)>& room = {});

struct Constellation {
    std::optional<std::string> name;
    std::unordered_map<std::string, Satellite, SeededTextHash> satellites;

    std::size_t count() const noexcept { return satellites.size(); }
    // The keys in map order.
    std::vector<std::string> keys() const;
    // Stores the satellite under the key, replacing (and releasing) the one stored there.
    void add(const std::string& key, Satellite satellite);
    // A copy of the satellite stored under the key (sharing its cached ephemeris and library key); none
    // when the key is absent.
    std::optional<Satellite> get(const std::string& key) const;
    // Removes the satellite stored under the key; an absent key changes nothing.
    void remove(const std::string& key);
    void clear() noexcept { satellites.clear(); }
    // The stored satellites in map order, for a loop that changes them in place.
    std::vector<Satellite*> members();
    // The stored satellites in map order, to read.
    std::vector<const Satellite*> stored() const;

    // SGP4 states of every satellite, none where there is no propagator or the propagation fails. The cached
    // ephemerides play no part. Run on the calling thread.
    KeyedResults<std::optional<CartesianState>> get_states_at_epoch(const Epoch& epoch) const;
    // One state per epoch, in the order of the epochs.
    KeyedResults<std::vector<std::optional<CartesianState>>> get_states_at_epochs(
        const std::vector<Epoch>& epochs) const;
    // The states over batch_ephemeris_epochs, with its refusals. The whole result takes its room before the first
    // epoch is walked, with `room_per_state` bytes for every state for what the caller makes of it (held until the
    // states are returned): std::bad_alloc at once when memory cannot hold them all.
    Result<KeyedResults<std::vector<std::optional<CartesianState>>>> get_batch_ephemeris(
        const Epoch& start, const Epoch& end, TimeSpan step, std::size_t room_per_state = 0) const;

    // Satellite::get_ephemeris of every satellite on the worker pool (a covering cache reused, else a new
    // ephemeris built and cached); none where it gives none. A step that check_step refuses, a span that
    // check_span refuses, and a step too small to advance the day count are refused; no cache changes then. The
    // new tables of the whole fleet take their room before the first is built: std::bad_alloc at once, no cache
    // changed, when memory cannot hold them all.
    Result<KeyedResults<std::optional<Ephemeris>>> get_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step);
    // The same for the side effect alone: every satellite that can be propagated holds an ephemeris of the span.
    Result<void> cache_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step);
    // Plot data of every satellite that yields it, in map order on the calling thread; caches play no part.
    // A step that check_step refuses, an infinite end, a step too small to advance the day count, and a count
    // of samples a table cannot hold (walk_length) are refused. Every satellite's samples take their room before
    // the first is propagated: std::bad_alloc when memory cannot hold them all.
    Result<KeyedResults<OrbitPlotData>> get_plot_data(const Epoch& start, const Epoch& end, TimeSpan step) const;

    // Re-epochs every satellite's element set in place and returns a constellation of copies of those that
    // were stepped, under the same keys and with this one's name. Satellites without a propagator, or whose
    // re-epoching fails, are left as they were and out of the result. Each keeps its cached ephemeris, which
    // still holds the states of the element set before the step.
    Constellation step_to_epoch(const Epoch& epoch);
};

}  // namespace orvantis
