// BatchPropagator and SGP4Output.
#include "bindings/propagation/classes.h"
#include "bindings/propagation/drivers.h"
#include "propagation/batch_propagator.h"

namespace orvantis::bindings {

// set_backend and set_gpu_threshold take B&, so they write under an exclusive borrow. Each text
// signature counts parameters after $self, and that count must equal the lambda's arity minus one.
py::ClassSpec& batch_propagator_class() {
    using B = BatchPropagator;
    static py::ClassSpec& spec =
        py::ClassBuilder<B>("BatchPropagator")
            .constructor<[] { return B{}; }>("BatchPropagator()")
            .method<[](B& b, PropagationBackend backend) { b.backend = backend; }>("set_backend($self, backend)",
                                                                                   "Set the backend selection strategy")
            .method<[](B& b, std::uint64_t threshold) { b.gpu_threshold = threshold; }>(
                "set_gpu_threshold($self, threshold)", "Set the GPU threshold for auto-selection")
            .method<[](const B&) { return false; }>("is_gpu_available($self)", "Check if GPU is available")
            .method<[](const B&, std::vector<TLE> tles, std::vector<Epoch> epochs) {
                // Works on a shared borrow and hands both lists to propagate_many, which releases
                // the interpreter lock. The result is indexed [satellite][epoch]; with no epochs
                // it is one empty row per TLE, so two TLEs give [[], []].
                return propagate_many(tles, epochs);
            }>("propagate_batch($self, tles, epochs)",
               "Propagate multiple TLEs to multiple epochs\n\n"
               "Arguments:\n    tles: List of TLEs to propagate\n    epochs: List of epochs to propagate to\n\n"
               "Returns:\n    2D list of states: result[sat_idx][epoch_idx]")
            .done();
    return spec;
}

// SGP4Output has no Python constructor and exposes its four state forms read-only.
py::ClassSpec& sgp4_output_class() {
    using S = SGP4Output;
    static py::ClassSpec& spec = py::ClassBuilder<S>("SGP4Output")
                                     .field<&S::mean_elements>("mean_elements")
                                     .field<&S::osculating_elements>("osculating_elements")
                                     .field<&S::geodetic_position>("geodetic_position")
                                     .field<&S::cartesian_state>("cartesian_state")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
