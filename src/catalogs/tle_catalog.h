// A named store of two-line element sets keyed by their satellite ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/seeded_hash.h"
#include "elements/orbit_plot.h"
#include "elements/tle.h"
#include "result.h"

namespace orvantis {

// Every walk over the sets follows the map's order, which differs between catalogs and runs. A set handed
// out or taken in is a copy sharing its key in the libraries with the one it was copied from.
struct TLECatalog {
    // The path text for a catalog read from a file; absent in a new catalog.
    std::optional<std::string> name;
    // Each key is the satellite id of its set.
    std::unordered_map<std::string, TLE, SeededTextHash> tles;

    // Stores the set under its satellite id, replacing a set of that id.
    void add(TLE tle);
    // The set of that id, or none.
    std::optional<TLE> get(const std::string& satellite_id) const;
    // Drops the set of that id; an id that is not a key does nothing.
    void remove(const std::string& satellite_id);
    // The keys in map order.
    std::vector<std::string> keys() const;
    // Drops every set; the name stays.
    void clear() { tles.clear(); }
    std::size_t count() const { return tles.size(); }
    // The first set in map order with that NORAD number, or none.
    std::optional<TLE> get_by_norad_id(std::int32_t norad_id) const;

    // A catalog named by `path` holding the file's sets under their new ids; fails as read_tle_file.
    static Result<TLECatalog> from_tle_file(const std::string& path);

    // One point per set in map order, from its stored mean elements at its epoch; named by the catalog's
    // name, or "TLE Catalog".
    OrbitPlotData get_plot_data() const;
};

}  // namespace orvantis
