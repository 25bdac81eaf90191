// BatchLeastSquares and Covariance.
#include "estimation/batch_least_squares.h"

#include "bindings/estimation/classes.h"
#include "bindings/py/gil.h"

namespace orvantis::bindings {

// Runs the read inside with_interpreter_lock, so a worker thread of solve takes the lock back just
// for this read.
bool read_diagnostic_switch(const char* name) {
    return py::with_interpreter_lock([&] { return bls_diagnostics::read_environment_switch(name); });
}

namespace {

using B = BatchLeastSquares;

// An error result from B::make surfaces in Python as ValueError, and no object is created.
B make(std::vector<Observation> obs, Satellite a_priori) {
    return py::value_or_raise(B::make(std::move(obs), std::move(a_priori)), PyExc_ValueError);
}

// The only member that releases the interpreter lock; the object stays borrowed exclusively meanwhile.
void solve(B& b) {
    // Passes read_diagnostic_switch as the solver's callback, so switches can be read while the
    // lock is released. A failed solve raises RuntimeError.
    py::value_or_raise(py::allow_threads([&] { return b.solve(&read_diagnostic_switch); }), PyExc_RuntimeError);
}

// The resetting setters: a value the solver cannot start from, which the reset refuses, raises ValueError; a reset
// that fails in the library raises RuntimeError. Either way the record keeps its old value.
void reseated(Result<void> reset) { py::value_or_raise(std::move(reset), PyExc_ValueError, PyExc_RuntimeError); }

// Moves the converted list into the solver's reset rather than assigning the field directly, so a
// refused list leaves the old observations in place.
void set_observations(B& b, std::vector<Observation> value) { reseated(b.set_observations(std::move(value))); }

// a_priori is registered with a setter only, so Python can assign it but has no getter for it.
void set_a_priori(B& b, Satellite value) { reseated(b.set_a_priori(std::move(value))); }

void set_output_type(B& b, KeplerianType value) { reseated(b.set_output_type(value)); }

void set_estimate_drag(B& b, bool value) { reseated(b.set_estimate_drag(value)); }

void set_estimate_srp(B& b, bool value) { reseated(b.set_estimate_srp(value)); }

}  // namespace

py::ClassSpec& batch_least_squares_class() {
    // max_iterations and eccentricity_constraint_weight are plain assignments with no reset and no
    // error path, unlike the other writable properties. rms is computed by get_rms, while
    // weighted_rms is a stored field.
    static py::ClassSpec& spec =
        py::ClassBuilder<B>("BatchLeastSquares")
            .constructor<&make>("BatchLeastSquares(obs, a_priori)")
            .method<&solve>("solve($self)")
            .property<[](const B& b) { return b.observations; }, &set_observations>("observations", "obs")
            .setter<&set_a_priori>("a_priori", "a_priori")
            .property<[](const B& b) { return b.output_type; }, &set_output_type>("output_type",
                                                                                  "output_keplerian_type")
            .property<[](const B& b) { return b.estimate_drag; }, &set_estimate_drag>("estimate_drag", "use_drag")
            .property<[](const B& b) { return b.estimate_srp; }, &set_estimate_srp>("estimate_srp", "use_srp")
            .property<[](const B& b) { return b.max_iterations; }, [](B& b, std::size_t v) { b.max_iterations = v; }>(
                "max_iterations", "max_iterations")
            .property<[](const B& b) { return b.eccentricity_constraint_weight; },
                      [](B& b, std::optional<double> v) { b.eccentricity_constraint_weight = v; }>(
                "eccentricity_constraint_weight", "weight")
            .field<&B::current_estimate>("current_estimate")
            .field<&B::iteration_count>("iteration_count")
            .field<&B::weighted_rms>("weighted_rms")
            .getter<[](const B& b) { return b.get_rms(); }>("rms")
            .field<&B::converged>("converged")
            .getter<[](const B& b) { return b.get_residuals(); }>("residuals")
            .getter<[](const B& b) { return b.get_covariance(); }>("covariance")
            .done();
    return spec;
}

py::ClassSpec& covariance_class() {
    using C = Covariance;
    // Each of get_element and set_element turns its error result into IndexError. sigmas is
    // computed on each read by the sigmas member.
    static py::ClassSpec& spec =
        py::ClassBuilder<C>("Covariance")
            .summary(
                "The spread of an orbit estimate's residuals against its observations: the mean of the outer "
                "products of the radial, in-track and cross-track position (km) and velocity (km/s) "
                "residuals, neither centred nor corrected for degrees of freedom. It is their second moment, "
                "how far the fit lies from the data, and not the formal covariance (J^T W J)^-1 of the "
                "estimated elements.")
            .method<[](const C& c, std::size_t i, std::size_t j) {
                // The element is returned only when get_element succeeds; any error result raises
                // IndexError instead.
                return py::value_or_raise(c.get_element(i, j), PyExc_IndexError);
            }>("get_element($self, i, j)")
            .method<[](C& c, std::size_t i, std::size_t j, double value) {
                py::value_or_raise(c.set_element(i, j, value), PyExc_IndexError);
            }>("set_element($self, i, j, value)")
            .getter<[](const C& c) { return c.sigmas(); }>("sigmas")
            .field<&C::covariance_type>("covariance_type")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
