#include "bodies/fleet_ephemerides.h"

#include <cstdint>
#include <unordered_map>

#include "common/pool.h"

namespace orvantis {
namespace {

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
                                                                EphemerisUse use) {
    const auto tasks = tasks_by_key(satellites);
    std::vector<std::optional<Result<std::optional<Ephemeris>>>> built(satellites.size());
    pool::parallel_for(tasks.size(), [&](std::size_t t) {
        for (const std::size_t i : tasks[t])
            built[i].emplace(satellites[i]->get_ephemeris(start, end, step, use));
    });
    std::vector<std::optional<Ephemeris>> ephemerides;
    ephemerides.reserve(satellites.size());
    for (auto& result : built) {
        if (!*result) return std::move(*result).failure();
        ephemerides.push_back(std::move(*result).value());
    }
    return ephemerides;
}

}  // namespace orvantis
