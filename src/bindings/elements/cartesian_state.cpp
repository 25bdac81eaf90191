// CartesianState and RelativeState.
#include "bindings/elements/classes.h"
#include "elements/cartesian_state.h"
#include "elements/conversions.h"

namespace orvantis::bindings {

// to_frame and to_keplerian take the state as const and return new values, so the bound object is
// never altered by them.
py::ClassSpec& cartesian_state_class() {
    using S = CartesianState;
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("CartesianState")
            .constructor<[](Epoch epoch, CartesianVector position, CartesianVector velocity, ReferenceFrame frame) {
                // Python passes epoch first, but the aggregate takes position, velocity, epoch,
                // frame in that order. Keep the two orders in step if either one changes.
                return S{position, velocity, epoch, frame};
            }>("CartesianState(epoch, position, velocity, frame)")
            .field<&S::position>("position")
            .field<&S::velocity>("velocity")
            .field<&S::epoch>("epoch")
            .field<&S::frame>("frame")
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
                // The aggregate order is origin id, secondary id, epoch, position, velocity, which
                // differs from the Python argument order. The by-value id strings are moved in
                // because the lambda does not use them afterwards.
                return R{std::move(origin_id), std::move(secondary_id), epoch, position, velocity};
            }>("RelativeState(epoch, position, velocity, origin_id, secondary_id)")
            .field<&R::epoch>("epoch")
            .field<&R::position>("position")
            .field<&R::velocity>("velocity")
            .field<&R::origin_satellite_id>("origin_satellite_id")
            .field<&R::secondary_satellite_id>("secondary_satellite_id")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
