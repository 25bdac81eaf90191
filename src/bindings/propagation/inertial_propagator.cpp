/*
 * Wraps InertialPropagator, which Python can build only through the static from_tle because done()
 * installs refuse_new. The two getters raise RuntimeError from a failed Result, whereas the
 * per-epoch methods answer None.
 */
#include "bindings/propagation/classes.h"
#include "propagation/inertial_propagator.h"

namespace orvantis::bindings {

py::ClassSpec& inertial_propagator_class() {
    using P = InertialPropagator;
    static py::ClassSpec& spec =
        py::ClassBuilder<P>("InertialPropagator")
            .static_method<[](TLE tle) { return P::from_tle(std::move(tle)); }>("from_tle(tle)")
            .getter<[](const P& p) { return py::value_or_raise(p.keplerian_state(), PyExc_RuntimeError); }>(
                "keplerian_state")
            .getter<[](const P& p) { return py::value_or_raise(p.force_properties(), PyExc_RuntimeError); }>(
                "force_properties")
            .method<[](const P& p, Epoch epoch) -> std::optional<CartesianState> {
                auto state = p.get_state_at_epoch(epoch);
                // A failed propagation at this epoch becomes None in Python, and its error is
                // discarded.
                if (!state) return std::nullopt;
                // Moving out of the Result avoids copying the state into the optional.
                return std::move(state).value();
            }>("get_cartesian_state_at_epoch($self, epoch)")
            .method<[](const P& p, Epoch epoch) -> std::optional<KeplerianState> {
                auto state = p.get_keplerian_state_at_epoch(epoch);
                if (!state) return std::nullopt;
                return std::move(state).value();
            }>("get_keplerian_state_at_epoch($self, epoch)")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
