/*
 * Exposes ForceProperties with a seven-argument constructor, a read-write property for each stored
 * coefficient, and three read-only values derived from them.
 */
#include "bindings/propagation/classes.h"
#include "elements/force_properties.h"

namespace orvantis::bindings {

// drag_term, srp_term and b_star are recomputed from the instance's current values on every read,
// so they reflect any property set before.
py::ClassSpec& force_properties_class() {
    using F = ForceProperties;
    // Each setter receives its value already converted from Python before the instance is borrowed
    // exclusively, so a bad value raises without touching the object.
    static py::ClassSpec& spec =
        py::ClassBuilder<F>("ForceProperties")
            .constructor<[](double srp_coefficient, double srp_area, double drag_coefficient, double drag_area,
                            double mass, double mean_motion_dot, double mean_motion_dot_dot) {
                // Aggregate initialisation follows the struct's member order, and the parameter
                // order here mirrors it. Because all seven are double, a swapped pair would
                // compile and silently exchange values.
                return F{srp_coefficient, srp_area,           drag_coefficient, drag_area, mass,
                         mean_motion_dot, mean_motion_dot_dot};
            }>("ForceProperties(srp_coefficient, srp_area, drag_coefficient, drag_area, mass, mean_motion_dot, "
               "mean_motion_dot_dot)")
            .property<[](const F& f) { return f.srp_coefficient; }, [](F& f, double v) { f.srp_coefficient = v; }>(
                "srp_coefficient", "srp_coefficient")
            .property<[](const F& f) { return f.srp_area; }, [](F& f, double v) { f.srp_area = v; }>("srp_area",
                                                                                                     "srp_area")
            .property<[](const F& f) { return f.drag_coefficient; }, [](F& f, double v) { f.drag_coefficient = v; }>(
                "drag_coefficient", "drag_coefficient")
            .property<[](const F& f) { return f.drag_area; }, [](F& f, double v) { f.drag_area = v; }>("drag_area",
                                                                                                       "drag_area")
            .property<[](const F& f) { return f.mass; }, [](F& f, double v) { f.mass = v; }>("mass", "mass")
            .property<[](const F& f) { return f.mean_motion_dot; }, [](F& f, double v) { f.mean_motion_dot = v; }>(
                "mean_motion_dot", "mean_motion_dot")
            .property<[](const F& f) { return f.mean_motion_dot_dot; },
                      [](F& f, double v) { f.mean_motion_dot_dot = v; }>("mean_motion_dot_dot", "mean_motion_dot_dot")
            .getter<[](const F& f) { return f.drag_term(); }>("drag_term")
            .getter<[](const F& f) { return f.srp_term(); }>("srp_term")
            .getter<[](const F& f) { return f.b_star(); }>("b_star")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
