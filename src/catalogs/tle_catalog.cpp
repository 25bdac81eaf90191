#include "catalogs/tle_catalog.h"

#include <utility>

#include "catalogs/tle_file.h"

namespace orvantis {

void TLECatalog::add(TLE tle) {
    std::string key = tle.satellite_id;
    tles.insert_or_assign(std::move(key), std::move(tle));
}

std::optional<TLE> TLECatalog::get(const std::string& satellite_id) const {
    const auto it = tles.find(satellite_id);
    if (it == tles.end()) return std::nullopt;
    return it->second;
}

void TLECatalog::remove(const std::string& satellite_id) { tles.erase(satellite_id); }

std::vector<std::string> TLECatalog::keys() const {
    std::vector<std::string> keys;
    keys.reserve(tles.size());
    for (const auto& [key, tle] : tles) keys.push_back(key);
    return keys;
}

std::optional<TLE> TLECatalog::get_by_norad_id(std::int32_t norad_id) const {
    for (const auto& [key, tle] : tles)
        if (tle.norad_id == norad_id) return tle;
    return std::nullopt;
}

Result<TLECatalog> TLECatalog::from_tle_file(const std::string& path) {
    auto read = read_tle_file(path);
    if (!read) return std::move(read).failure();
    TLECatalog catalog;
    catalog.tles.reserve(read->size());
    for (TLE& tle : read.value()) catalog.add(std::move(tle));
    catalog.name = path;
    return catalog;
}

OrbitPlotData TLECatalog::get_plot_data() const {
    OrbitPlotData data;
    data.satellite_id = name.value_or("TLE Catalog");
    for (const auto& [key, tle] : tles) {
        const KeplerianState& state = tle.keplerian_state;
        data.add_state(OrbitPlotState::from_elements(state.elements.to_array(), state.epoch));
    }
    return data;
}

}  // namespace orvantis
