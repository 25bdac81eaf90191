#include "propagation/inertial_propagator.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "common/internal_failure.h"

namespace orvantis {
namespace {

const TLE& tle_or_internal_failure(const TLE* tle) {
    if (tle == nullptr) internal_failure(kOsculatingNotImplemented);
    return *tle;
}

}  // namespace

Result<void> InertialPropagator::step_to_epoch(const Epoch& epoch) {
    const TLE* held = tle();
    if (held == nullptr) return fail(kOsculatingNotImplemented);
    auto lines = saal::sgp4_reepoch_tle(held->key(), epoch.days_since_1950);
    if (!lines) return std::move(lines).failure();
    auto reepoched = TLE::from_two_lines(lines->first, lines->second);
    if (!reepoched) return std::move(reepoched).failure();
    form_ = std::move(reepoched).value();
    return {};
}

Result<InertialPropagator> InertialPropagator::get_tle_at_epoch(const Epoch& epoch) const {
    const TLE* held = tle();
    if (held == nullptr) return fail(kOsculatingNotImplemented);
    auto state = held->get_keplerian_state_at_epoch(epoch);
    if (!state) return std::move(state).failure();
    auto made = TLE::make(held->satellite_id, held->norad_id, held->name, held->classification, held->designator,
                          state.value(), held->force_properties);
    if (!made) return std::move(made).failure();
    return InertialPropagator(std::move(made).value());
}

Result<void> InertialPropagator::reload() const {
    const TLE* held = tle();
    if (held == nullptr) return fail("No TLE data to reload");
    // The library keeps the replaced model usable until the new one is in place, so copies propagating on
    // other threads never see the satellite missing. Copies reloading the same key on several threads take
    // turns: otherwise one would find the key removed by another and fail. Keys share a few mutexes, so that
    // the reloads ending the ephemeris builds of a fleet on the workers seldom wait for one another.
    static std::array<std::mutex, 64> reload_mutexes;
    std::lock_guard lock(reload_mutexes[static_cast<std::uint64_t>(held->key()) % reload_mutexes.size()]);
    if (auto removed = saal::sgp4_remove_sat(held->key()); !removed) return removed;
    return saal::sgp4_init_sat(held->key());
}

Result<CartesianState> InertialPropagator::get_state_at_epoch(const Epoch& epoch) const {
    return tle_or_internal_failure(tle()).get_state_at_epoch(epoch);
}

Result<KeplerianState> InertialPropagator::get_keplerian_state_at_epoch(const Epoch& epoch) const {
    return tle_or_internal_failure(tle()).get_keplerian_state_at_epoch(epoch);
}

Result<KeplerianState> InertialPropagator::keplerian_state() const {
    if (const TLE* held = tle()) return held->keplerian_state;
    return fail(kOsculatingNotImplemented);
}

Result<ForceProperties> InertialPropagator::force_properties() const {
    if (const TLE* held = tle()) return held->force_properties;
    return fail(kOsculatingNotImplemented);
}

}  // namespace orvantis
