#include "bodies/constellation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bodies/fleet_ephemerides.h"
#include "common/held_room.h"
#include "elements/ephemeris_walk.h"

namespace orvantis {
namespace {

// The values of `values`, one per stored satellite in map order, under the satellites' keys.
template <class T>
KeyedResults<T> keyed(const Constellation& c, std::vector<T>&& values) {
    KeyedResults<T> results;
    results.reserve(c.satellites.size());
    std::size_t i = 0;
    for (const auto& entry : c.satellites) results.emplace(entry.first, std::move(values[i++]));
    return results;
}

// Satellite::get_ephemeris of every stored satellite, in map order.
Result<std::vector<std::optional<Ephemeris>>> ephemerides_in_map_order(Constellation& c, const Epoch& start,
                                                                       const Epoch& end, TimeSpan step) {
    if (auto refused = check_step(step); !refused) return refused.failure();
    if (auto refused = check_span(start, end); !refused) return refused.failure();
    return build_ephemerides(c.members(), start, end, step, EphemerisUse::General);
}

}  // namespace

Result<void> check_step(TimeSpan step) {
    if (!(step.days > 0.0)) return refuse(kStepNotPositive);
    return {};
}

Result<void> check_batch_step(TimeSpan step) {
    if (step.days <= 0.0) return refuse(kStepNotPositive);
    return {};
}

Result<void> check_span(const Epoch& start, const Epoch& end) {
    if (auto refused = check_finite(start); !refused) return refused;
    if (auto refused = check_finite(end); !refused) return refused;
    // The span as the ephemeris building measures it, the start read in the end's time system. Where that
    // conversion is not implemented (from TT, or to UTC from UT1) the span has no length to build over.
    auto converted = start.to_system(end.time_system);
    if (!converted) return refuse(std::move(converted).error());
    if (!(end.days_since_1950 - converted->days_since_1950 > 0.0)) return refuse(kEndNotAfterStart);
    return {};
}

Result<std::vector<Epoch>> batch_ephemeris_epochs(const Epoch& start, const Epoch& end, TimeSpan step,
                                                  const std::function<void(std::size_t)>& room) {
    if (auto refused = check_batch_step(step); !refused) return refused.failure();
    std::vector<Epoch> epochs{start};
    const auto walked = walk(
        start.days_since_1950, end.days_since_1950, step.days,
        [&](std::size_t n) {
            if (room) room(n + 1);
            epochs.reserve(n + 1);
        },
        [&](double t) {
            epochs.push_back(Epoch{t, start.time_system});
            return true;
        });
    if (!walked) return walked.failure();
    return epochs;
}

std::vector<std::string> Constellation::keys() const {
    std::vector<std::string> keys;
    keys.reserve(satellites.size());
    for (const auto& entry : satellites) keys.push_back(entry.first);
    return keys;
}

void Constellation::add(const std::string& key, Satellite satellite) {
    satellites.insert_or_assign(key, std::move(satellite));
}

std::optional<Satellite> Constellation::get(const std::string& key) const {
    const auto found = satellites.find(key);
    if (found == satellites.end()) return std::nullopt;
    return found->second;
}

void Constellation::remove(const std::string& key) { satellites.erase(key); }

std::vector<const Satellite*> Constellation::stored() const {
    std::vector<const Satellite*> stored;
    stored.reserve(satellites.size());
    for (const auto& entry : satellites) stored.push_back(&entry.second);
    return stored;
}

std::vector<Satellite*> Constellation::members() {
    std::vector<Satellite*> members;
    members.reserve(satellites.size());
    for (auto& entry : satellites) members.push_back(&entry.second);
    return members;
}

KeyedResults<std::optional<CartesianState>> Constellation::get_states_at_epoch(const Epoch& epoch) const {
    const Epoch epochs[] = {epoch};
    std::vector<std::optional<CartesianState>> states;
    states.reserve(satellites.size());
    for (auto& list : satellite_states_at_epochs(stored(), epochs)) states.push_back(std::move(list.front()));
    return keyed(*this, std::move(states));
}

KeyedResults<std::vector<std::optional<CartesianState>>> Constellation::get_states_at_epochs(
    const std::vector<Epoch>& epochs) const {
    return keyed(*this, satellite_states_at_epochs(stored(), epochs));
}

Result<KeyedResults<std::vector<std::optional<CartesianState>>>> Constellation::get_batch_ephemeris(
    const Epoch& start, const Epoch& end, TimeSpan step, std::size_t room_per_state) const {
    // The caller's room is held until the states are returned; that of the epochs and the states is given back
    // just before they take it.
    std::optional<HeldRoom> caller_room;
    auto epochs = batch_ephemeris_epochs(start, end, step, [&](std::size_t n) {
        const std::size_t states = bytes_of(satellites.size(), n);
        const std::size_t state = room_per_state + sizeof(std::optional<CartesianState>);
        auto what = [&] {
            return "a batch ephemeris of " + counted(satellites.size(), "satellite", "satellites") + " at " +
                   counted(n, "epoch", "epochs");
        };
        take_room(bytes_plus(bytes_of(states, state), bytes_of(n, sizeof(Epoch))), what, [&] {
            caller_room.emplace(states, room_per_state);
            const HeldRoom own(states, sizeof(std::optional<CartesianState>));
            const HeldRoom grid(n, sizeof(Epoch));
        });
    });
    if (!epochs) return std::move(epochs).failure();
    return get_states_at_epochs(*epochs);
}

Result<KeyedResults<std::optional<Ephemeris>>> Constellation::get_ephemeris(const Epoch& start, const Epoch& end,
                                                                            TimeSpan step) {
    auto built = ephemerides_in_map_order(*this, start, end, step);
    if (!built) return std::move(built).failure();
    return keyed(*this, std::move(built).value());
}

Result<void> Constellation::cache_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step) {
    auto built = ephemerides_in_map_order(*this, start, end, step);
    if (!built) return std::move(built).failure();
    return {};
}

Result<KeyedResults<OrbitPlotData>> Constellation::get_plot_data(const Epoch& start, const Epoch& end,
                                                                 TimeSpan step) const {
    if (auto refused = check_step(step); !refused) return refused.failure();
    const auto steps = walk_length(start.days_since_1950, end.days_since_1950, step.days);
    if (!steps) return steps.failure();
    // The plot data of every satellite takes its room before the first is propagated, and so does the grid of
    // epochs that each builds in turn, so that a request memory cannot hold fails at once rather than after
    // filling it. Each satellite's room, and the grid's, is given back just before Satellite::get_plot_data takes
    // the same again.
    const std::size_t samples = *steps + 1;
    const auto plotted = static_cast<std::size_t>(
        std::ranges::count_if(satellites, [](const auto& entry) { return entry.second.propagator.has_value(); }));
    std::vector<OrbitPlotData> room(plotted);
    std::vector<Epoch> grid_room;
    auto what = [&] {
        return "plot data of " + counted(plotted, "satellite", "satellites") + " of " +
               counted(samples, "sample", "samples") + " each";
    };
    take_room(bytes_plus(bytes_of(plotted, OrbitPlotData::bytes(samples, start)), bytes_of(*steps, sizeof(Epoch))),
              what, [&] {
                  for (OrbitPlotData& plot : room) plot.reserve(samples, start);
                  grid_room.reserve(*steps);
              });
    std::size_t i = 0;
    KeyedResults<OrbitPlotData> plots;
    for (const auto& [key, satellite] : satellites) {
        if (satellite.propagator) {
            room[i++] = OrbitPlotData{};
            grid_room = std::vector<Epoch>{};
        }
        auto plot = satellite.get_plot_data(start, end, step);
        if (!plot) return std::move(plot).failure();
        if (plot.value()) plots.emplace(key, std::move(*plot.value()));
    }
    return plots;
}

Constellation Constellation::step_to_epoch(const Epoch& epoch) {
    Constellation stepped{name, {}};
    for (auto& [key, satellite] : satellites) {
        if (!satellite.propagator) continue;
        // The propagator is re-epoched alone: unlike Satellite::step_to_epoch, this keeps the cached ephemeris.
        if (!satellite.propagator->step_to_epoch(epoch)) continue;
        satellite.keplerian_state = satellite.propagator->tle()->keplerian_state;
        stepped.satellites.emplace(key, satellite);
    }
    return stepped;
}

}  // namespace orvantis
