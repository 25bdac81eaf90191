// CartesianState and RelativeState.
#include "bindings/elements/classes.h"
#include "elements/cartesian_state.h"
#include "elements/conversions.h"

namespace orvantis::bindings {

py::ClassSpec& cartesian_state_class() {
    using S = CartesianState;
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("CartesianState")
            .constructor<[](Epoch epoch, CartesianVector position, CartesianVector velocity, ReferenceFrame frame) {
                return S{position, velocity, epoch, frame};
            }>("CartesianState(epoch, position, velocity, frame)")
            .getter<[](const S& s) { return s.position; }>("position")
            .getter<[](const S& s) { return s.velocity; }>("velocity")
            .getter<[](const S& s) { return s.epoch; }>("epoch")
            .getter<[](const S& s) { return s.frame; }>("frame")
            .method<[](const S& s, ReferenceFrame frame) { return to_frame(s, frame); }>("to_frame($self, frame)")
            .method<[](const S& s) { return cartesian_to_keplerian(s); }>("to_keplerian($self)")
            .done();
    return spec;
}

py::ClassSpec& relative_state_class() {
    using R = RelativeState;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("RelativeState")
            .constructor<[](Epoch epoch, CartesianVector position, CartesianVector velocity, std::string origin_id,
                            std::string secondary_id) {
                return R{std::move(origin_id), std::move(secondary_id), epoch, position, velocity};
            }>("RelativeState(epoch, position, velocity, origin_id, secondary_id)")
            .getter<[](const R& r) { return r.epoch; }>("epoch")
            .getter<[](const R& r) { return r.position; }>("position")
            .getter<[](const R& r) { return r.velocity; }>("velocity")
            .getter<[](const R& r) { return r.origin_satellite_id; }>("origin_satellite_id")
            .getter<[](const R& r) { return r.secondary_satellite_id; }>("secondary_satellite_id")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
