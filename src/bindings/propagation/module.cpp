/*
 * Assembles the propagation submodule: four class factories, the PropagationBackend enum, and two
 * free functions converting between b_star and drag coefficient, each built only when its lambda
 * is called.
 */
#include "bindings/enums/enum_class.h"
#include "bindings/propagation/classes.h"
#include "bindings/submodules.h"
#include "elements/drag.h"

namespace orvantis::bindings {

py::SubmoduleSpec propagation_submodule() {
    return {"propagation",
            {&force_properties_class, &inertial_propagator_class, &sgp4_output_class, &batch_propagator_class,
             &enum_class<PropagationBackend>},
            {[] { return py::function<&b_star_to_drag_coefficient>("b_star_to_drag_coefficient(b_star)"); },
             [] { return py::function<&drag_coefficient_to_b_star>("drag_coefficient_to_b_star(drag_coefficient)"); }}};
}

}  // namespace orvantis::bindings
