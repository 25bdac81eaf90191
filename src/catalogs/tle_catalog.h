// A named store of two-line element sets keyed by their satellite ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "common/seeded_hash.h"
#include "elements/orbit_plot.h"
#include "elements/tle.h"
#include "estimation/bls_diagnostics.h"

namespace orvantis {

struct Constellation;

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

    // One element set of type MeanBrouwerXP fitted by batch least squares to angles simulated from every set
    // over the period before its epoch (simulate_observations), starting from the newest set. A given
    // coefficient is stored and not estimated; otherwise drag and SRP are estimated as fit_forces chooses. The
    // result has a new id, the newest set's name and NORAD number, and is unclassified without designator; a
    // fit that does not converge in 20 iterations gives its last estimate and writes a warning record.
    //
    // Failures: "TLE catalog is empty", the refusals of newest_first and simulate_observations, the library's
    // text when it refuses the a priori with the coefficients or the fitted set, and the solver's text (also
    // when no observation could be simulated). `read_switch` reads the solver's diagnostic switches.
    Result<TLE> fit_best_tle(
        std::optional<double> srp_coefficient, std::optional<double> drag_coefficient,
        bls_diagnostics::SwitchReader read_switch = bls_diagnostics::read_environment_switch) const;

    // A satellite of every set (its id, name, elements, forces and NORAD number, the set a copy sharing its
    // library key), stored under the set's key, which is its id; named as the catalog.
    Constellation to_constellation() const;

    // One point per set in map order, from its stored mean elements at its epoch; named by the catalog's
    // name, or "TLE Catalog".
    OrbitPlotData get_plot_data() const;
};

}  // namespace orvantis
