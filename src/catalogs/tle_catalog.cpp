#include "catalogs/tle_catalog.h"

#include <utility>

#include "bodies/constellation.h"
#include "catalogs/best_fit.h"
#include "catalogs/tle_file.h"
#include "common/log.h"
#include "estimation/batch_least_squares.h"

namespace orvantis {
namespace {

constexpr const char* kTarget = "orvantis::catalogs::tle_catalog";

}  // namespace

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
    TLECatalog catalog;
    // Four buckets a set: an insertion then seldom finds its bucket taken, and so seldom reads another entry, which
    // lies elsewhere in memory.
    catalog.tles.max_load_factor(0.25F);
    // Each set goes straight into the map, so that the sets are never held twice.
    auto read = read_tle_file(path, [&](TLE&& tle) { catalog.add(std::move(tle)); });
    if (!read) return std::move(read).failure();
    catalog.name = path;
    return catalog;
}

Result<TLE> TLECatalog::fit_best_tle(std::optional<double> srp_coefficient, std::optional<double> drag_coefficient,
                                     bls_diagnostics::SwitchReader read_switch) const {
    if (tles.empty()) return fail("TLE catalog is empty");
    std::vector<TLE> copies;
    copies.reserve(tles.size());
    for (const auto& [key, tle] : tles) copies.push_back(tle);
    auto sets = newest_first(std::move(copies));
    if (!sets) return sets.failure();
    auto observations = simulate_observations(*sets);
    if (!observations) return observations.failure();
    // Without observations there are no epochs to show; the solver refuses the empty list below.
    if (!observations->empty())
        log::debug(kTarget, [&] {
            return "Generated " + std::to_string(observations->size()) + " observations between " +
                   observations->back().epoch.to_iso() + " and " + observations->front().epoch.to_iso() + " using " +
                   std::to_string(sets->size()) + " TLEs";
        });

    Satellite a_priori = Satellite::from_tle(sets->front());
    const FitForces forces =
        fit_forces(a_priori.keplerian_state->elements, a_priori.force_properties, srp_coefficient, drag_coefficient);
    if (auto stored = a_priori.update_force_properties(forces.force_properties); !stored) return stored.failure();

    // Built field by field rather than by make(), which takes the a priori's type as the output type and so
    // refuses an osculating newest set: the fit's output type is MeanBrouwerXP whatever the newest set's.
    BatchLeastSquares bls;
    bls.observations = std::move(observations).value();
    bls.current_estimate = a_priori;
    bls.a_priori = std::move(a_priori);
    bls.output_type = KeplerianType::MeanBrouwerXP;
    if (auto reseeded = bls.reset(); !reseeded) return reseeded.failure();
    if (auto reseeded = bls.set_estimate_drag(forces.estimate_drag); !reseeded) return reseeded.failure();
    if (auto reseeded = bls.set_estimate_srp(forces.estimate_srp); !reseeded) return reseeded.failure();
    if (auto solved = bls.solve(read_switch); !solved) return solved.failure();
    if (!bls.converged)
        log::warning(kTarget, [&] {
            return "BLS did not converge after " + std::to_string(bls.iteration_count) + " iterations";
        });
    return bls.current_estimate.make_tle();
}

Constellation TLECatalog::to_constellation() const {
    Constellation constellation{name, {}};
    constellation.satellites.reserve(tles.size());
    for (const auto& [key, tle] : tles) constellation.satellites.emplace(key, Satellite::from_tle(tle));
    return constellation;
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
