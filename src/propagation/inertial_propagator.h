// How an object is propagated: a two-line element set, or osculating elements (which nothing propagates yet).
#pragma once

#include <variant>

#include "common/result.h"
#include "elements/tle.h"

namespace orvantis {

inline constexpr const char* kOsculatingNotImplemented = "Propagation of osculating elements has not been implemented";

class InertialPropagator {
public:
    struct Osculating {};

    static InertialPropagator from_tle(TLE tle) { return InertialPropagator(std::move(tle)); }

    // The element set of the TLE form; null for the osculating form.
    const TLE* tle() const noexcept { return std::get_if<TLE>(&form_); }

    // Re-epochs the element set in place; unchanged on failure.
    Result<void> step_to_epoch(const Epoch& epoch);
    // A new element set of the SGP4 mean elements at `epoch`, with this set's identity and forces.
    Result<InertialPropagator> get_tle_at_epoch(const Epoch& epoch) const;
    // Registers the element set with SGP4 anew (atomically for propagations running on other threads).
    Result<void> reload() const;

    // The SGP4 state at `epoch`; the osculating form is an internal failure.
    Result<CartesianState> get_state_at_epoch(const Epoch& epoch) const;
    // The SGP4 mean elements at `epoch`; the osculating form is an internal failure.
    Result<KeplerianState> get_keplerian_state_at_epoch(const Epoch& epoch) const;
    Result<KeplerianState> keplerian_state() const;
    Result<ForceProperties> force_properties() const;

private:
    explicit InertialPropagator(TLE tle) : form_(std::move(tle)) {}
    std::variant<TLE, Osculating> form_;
};

}  // namespace orvantis
