#include "bodies/fleet_ephemerides.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "common/held_room.h"
#include "common/pool.h"

namespace orvantis {
namespace {

// The room of the new tables of a fleet, taken before the first is built, so that a fleet that memory cannot hold
// whole fails at once (RoomRefused) rather than after building some of its tables: a table's room for every
// satellite that builds one (whose cache does not serve and which has an element set to build from), the room of
// the grids of as many tables as the pool builds at once, and that of the tables the caller builds next. A build
// gives back its table's room and one grid's just before it takes the same again; the caller's is held to the end.
class FleetRoom {
public:
    // The refusals of table_room when a table is to be built.
    Result<void> take(const std::vector<Satellite*>& satellites, const Epoch& start, const Epoch& end, TimeSpan step,
                      EphemerisUse use, std::size_t tables_after) {
        std::vector<bool> builds(satellites.size());
        std::size_t builders = 0;
        for (std::size_t i = 0; i < satellites.size(); ++i) {
            const Satellite& s = *satellites[i];
            builds[i] = s.propagator && !s.serving_cache(start, end, step, use);
            builders += builds[i];
        }
        if (builders == 0) return {};
        const auto room = table_room(start, end, step);
        if (!room) return room.failure();
        const std::size_t grids = std::min(builders, pool::thread_count());
        const std::size_t table = bytes_of(room->states, sizeof(CartesianState));
        const std::size_t bytes =
            bytes_plus(bytes_of(builders + tables_after, table), bytes_of(grids, bytes_of(room->epochs, sizeof(Epoch))));
        take_room(bytes, [&] { return room->text(builders + tables_after); }, [&] {
            tables_.resize(satellites.size());
            for (std::size_t i = 0; i < satellites.size(); ++i)
                if (builds[i]) tables_[i].reserve(room->states);
            grids_.resize(grids);
            for (auto& grid : grids_) grid.reserve(room->epochs);
            if (tables_after > 0) after_.emplace(tables_after, table);
        });
        return {};
    }

    // Before the build of satellite i, on any thread of the pool.
    void give_back(std::size_t i) {
        if (i < tables_.size()) tables_[i] = std::vector<CartesianState>{};  // = {} would keep the room
        const std::lock_guard lock(mutex_);
        if (!grids_.empty()) grids_.pop_back();
    }

private:
    std::vector<std::vector<CartesianState>> tables_;  // none when no table is built
    std::mutex mutex_;
    std::vector<std::vector<Epoch>> grids_;
    std::optional<HeldRoom> after_;  // the caller's tables
};

// The library key a satellite's ephemeris build re-registers; none without an element set holding one.
std::optional<std::int64_t> library_key(const Satellite& satellite) {
    if (!satellite.propagator) return std::nullopt;
    const TLE* tle = satellite.propagator->tle();
    if (tle == nullptr || tle->key() == 0) return std::nullopt;
    return tle->key();
}

}  // namespace

std::vector<std::vector<std::size_t>> tasks_by_key(const std::vector<Satellite*>& satellites) {
    std::vector<std::vector<std::size_t>> tasks;
    tasks.reserve(satellites.size());
    std::unordered_map<std::int64_t, std::size_t> task_of_key;
    for (std::size_t i = 0; i < satellites.size(); ++i) {
        const auto key = library_key(*satellites[i]);
        if (!key) {
            tasks.push_back({i});
            continue;
        }
        const auto [found, added] = task_of_key.try_emplace(*key, tasks.size());
        if (added) tasks.emplace_back();
        tasks[found->second].push_back(i);
    }
    return tasks;
}

Result<std::vector<std::optional<Ephemeris>>> build_ephemerides(const std::vector<Satellite*>& satellites,
                                                                const Epoch& start, const Epoch& end, TimeSpan step,
                                                                EphemerisUse use, std::size_t tables_after) {
    FleetRoom room;
    if (auto refused = room.take(satellites, start, end, step, use, tables_after); !refused) return refused.failure();
    // A refusal or a failure leaves every cache as it was, the tables already built dropped.
    std::vector<std::optional<Ephemeris>> before;
    before.reserve(satellites.size());
    for (const Satellite* satellite : satellites) before.push_back(satellite->ephemeris_cache);
    auto restore = [&] {
        for (std::size_t i = 0; i < satellites.size(); ++i) satellites[i]->ephemeris_cache = std::move(before[i]);
    };

    const auto tasks = tasks_by_key(satellites);
    std::vector<std::optional<Result<std::optional<Ephemeris>>>> built(satellites.size());
    try {
        pool::parallel_for(tasks.size(), [&](std::size_t t) {
            for (const std::size_t i : tasks[t]) {
                room.give_back(i);
                built[i].emplace(satellites[i]->get_ephemeris(start, end, step, use));
            }
        });
    } catch (...) {
        restore();
        throw;
    }
    std::vector<std::optional<Ephemeris>> ephemerides;
    ephemerides.reserve(satellites.size());
    for (auto& result : built) {
        if (!*result) {
            restore();
            return std::move(*result).failure();
        }
        ephemerides.push_back(std::move(*result).value());
    }
    return ephemerides;
}

}  // namespace orvantis
