// KeplerianState, KeplerianElements and EquinoctialElements.
#include "bindings/elements/classes.h"
#include "elements/conversions.h"
#include "elements/keplerian_state.h"
#include "saal/elements.h"

namespace orvantis::bindings {

// The six elements are flattened into direct attributes through two-step field paths, S::elements
// and then the member, so Python reads state.eccentricity; the whole elements value is not
// exposed. The Python name `type` maps to keplerian_type.
py::ClassSpec& keplerian_state_class() {
    using S = KeplerianState;
    // mean_motion depends on keplerian_type as well as on the elements, so it goes through
    // mean_motion_of. apoapsis and periapsis need only the elements.
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("KeplerianState")
            .constructor<[](Epoch epoch, KeplerianElements elements, ReferenceFrame frame,
                            KeplerianType keplerian_type) {
                // The aggregate order is elements, epoch, keplerian_type, frame, while Python
                // passes epoch, elements, frame, keplerian_type. Keep both orders in step.
                return S{elements, epoch, keplerian_type, frame};
            }>("KeplerianState(epoch, elements, frame, keplerian_type)")
            .property<[](const S& s) { return s.epoch; }, [](S& s, Epoch v) { s.epoch = v; }>("epoch", "epoch")
            .property<[](const S& s) { return s.keplerian_type; }, [](S& s, KeplerianType v) { s.keplerian_type = v; }>(
                "type", "keplerian_type")
            .field<&S::frame>("frame")
            .field<&S::elements, &KeplerianElements::semi_major_axis>("semi_major_axis")
            .field<&S::elements, &KeplerianElements::eccentricity>("eccentricity")
            .field<&S::elements, &KeplerianElements::inclination>("inclination")
            .field<&S::elements, &KeplerianElements::raan>("raan")
            .field<&S::elements, &KeplerianElements::argument_of_perigee>("argument_of_perigee")
            .field<&S::elements, &KeplerianElements::mean_anomaly>("mean_anomaly")
            .getter<[](const S& s) { return s.elements.apoapsis(); }>("apoapsis")
            .getter<[](const S& s) { return s.elements.periapsis(); }>("periapsis")
            .getter<[](const S& s) { return mean_motion_of(s.elements, s.keplerian_type); }>("mean_motion")
            .method<[](const S& s) { return keplerian_to_cartesian(s); }>("to_cartesian($self)")
            .method<[](const S& s, ReferenceFrame frame) { return to_frame(s, frame); }>("to_frame($self, frame)")
            .done();
    return spec;
}

// A bare KeplerianElements carries no element type. Mean motion is therefore a method that takes
// one, whereas KeplerianState supplies its own type.
py::ClassSpec& keplerian_elements_class() {
    using K = KeplerianElements;
    // to_mean goes through a plain array: to_array feeds saal::kep_osc_to_mean, and from_array
    // rebuilds a KeplerianElements from the returned values. It gives back a new value and has no
    // error path in this binding.
    static py::ClassSpec& spec =
        py::ClassBuilder<K>("KeplerianElements")
            .constructor<[](double semi_major_axis, double eccentricity, double inclination, double raan,
                            double argument_of_perigee, double mean_anomaly) {
                // Brace initialisation follows the member order. The Python arguments are listed
                // in that same order, so a reordering in either place silently swaps values.
                return K{semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, mean_anomaly};
            }>("KeplerianElements(semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, "
               "mean_anomaly)")
            .property<[](const K& k) { return k.semi_major_axis; }, [](K& k, double v) { k.semi_major_axis = v; }>(
                "semi_major_axis", "semi_major_axis")
            .property<[](const K& k) { return k.eccentricity; }, [](K& k, double v) { k.eccentricity = v; }>(
                "eccentricity", "eccentricity")
            .property<[](const K& k) { return k.inclination; }, [](K& k, double v) { k.inclination = v; }>(
                "inclination", "inclination")
            .property<[](const K& k) { return k.raan; }, [](K& k, double v) { k.raan = v; }>("raan", "raan")
            .property<[](const K& k) { return k.argument_of_perigee; },
                      [](K& k, double v) { k.argument_of_perigee = v; }>("argument_of_perigee", "argument_of_perigee")
            .property<[](const K& k) { return k.mean_anomaly; }, [](K& k, double v) { k.mean_anomaly = v; }>(
                "mean_anomaly", "mean_anomaly")
            .getter<[](const K& k) { return k.apoapsis(); }>("apoapsis")
            .getter<[](const K& k) { return k.periapsis(); }>("periapsis")
            .method<[](const K& k, KeplerianType element_type) { return mean_motion_of(k, element_type); }>(
                "get_mean_motion($self, element_type)")
            .method<[](const K& k) { return KeplerianElements::from_array(saal::kep_osc_to_mean(k.to_array())); }>(
                "to_mean($self)")
            .method<[](const K& k) { return to_equinoctial(k); }>("to_equinoctial($self)")
            .done();
    return spec;
}

py::ClassSpec& equinoctial_elements_class() {
    using E = EquinoctialElements;
    // Only mean_motion and to_keplerian are exposed. The six constructor values cannot be read
    // back individually from Python.
    static py::ClassSpec& spec =
        py::ClassBuilder<E>("EquinoctialElements")
            .constructor<[](double a_f, double a_g, double chi, double psi, double mean_longitude, double mean_motion) {
                // The inner brace list initialises the aggregate's first member from all six
                // values in order, a_f through mean_motion.
                return E{{a_f, a_g, chi, psi, mean_longitude, mean_motion}};
            }>("EquinoctialElements(a_f, a_g, chi, psi, mean_longitude, mean_motion)")
            .getter<[](const E& e) { return e.mean_motion(); }>("mean_motion")
            .method<[](const E& e) { return e.to_keplerian(); }>("to_keplerian($self)")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
