// TopocentricElements and TopocentricState.
#include "bindings/elements/classes.h"
#include "bodies/observatory.h"
#include "elements/horizon_state.h"
#include "elements/topocentric_state.h"
#include "saal/astro.h"

namespace orvantis::bindings {

using Optional = std::optional<double>;

// In this spec the two angles are written only through from_angles or set_angles. Each property
// setter passes the other angle back unchanged: setting declination to 0.3 calls
// set_angles(current right_ascension, 0.3). The range and rate values are optional and are
// assigned directly.
py::ClassSpec& topocentric_elements_class() {
    using T = TopocentricElements;
    static py::ClassSpec& spec =
        py::ClassBuilder<T>("TopocentricElements")
            .constructor<[](double right_ascension, double declination) {
                return T::from_angles(right_ascension, declination);
            }>("TopocentricElements(right_ascension, declination)")
            .static_method<[](Epoch epoch, double right_ascension, double declination) {
                // from_j2000 rotates the given angles using the epoch's days_since_1950 before
                // building the elements, while the constructor uses its angles as given. The
                // MeanEquinox value is cast to int for the saal call.
                const auto rotated = saal::rot_ra_dec_eqnx_to_date(static_cast<int>(MeanEquinox::J2000),
                                                                   epoch.days_since_1950, right_ascension, declination);
                return T::from_angles(rotated.right_ascension, rotated.declination);
            }>("from_j2000(epoch, right_ascension, declination)")
            .property<[](const T& t) { return t.right_ascension; },
                      [](T& t, double v) { t.set_angles(v, t.declination); }>("right_ascension", "right_ascension")
            .property<[](const T& t) { return t.declination; },
                      [](T& t, double v) { t.set_angles(t.right_ascension, v); }>("declination", "declination")
            .property<[](const T& t) { return t.range; }, [](T& t, Optional v) { t.range = v; }>("range", "range")
            .property<[](const T& t) { return t.range_rate; }, [](T& t, Optional v) { t.range_rate = v; }>("range_rate",
                                                                                                           "range_rate")
            .property<[](const T& t) { return t.right_ascension_rate; },
                      [](T& t, Optional v) { t.right_ascension_rate = v; }>("right_ascension_rate",
                                                                            "right_ascension_rate")
            .property<[](const T& t) { return t.declination_rate; }, [](T& t, Optional v) { t.declination_rate = v; }>(
                "declination_rate", "declination_rate")
            .field<&T::observed_direction>("observed_direction")
            .done();
    return spec;
}

py::ClassSpec& topocentric_state_class() {
    using S = TopocentricState;
    // Flattened paths reach members of state.elements directly. Here right_ascension and
    // declination are bound as plain fields, not through set_angles as in TopocentricElements.
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("TopocentricState")
            .constructor<[](Epoch epoch, TopocentricElements elements) {
                // The aggregate order is elements, then epoch, the reverse of the Python
                // arguments.
                return S{elements, epoch};
            }>("TopocentricState(epoch, elements)")
            .static_method<[](py::Shared<HorizonState> state, py::Shared<Observatory> observer) {
                // An epoch without a Greenwich angle (TT) is a failure of the call, not an internal one.
                require_greenwich_angle(state->epoch, PyExc_RuntimeError);
                // Both the UT1 check and the conversion raise RuntimeError here, whereas
                // HorizonState.from_teme_states raises ValueError for the same check. Only the
                // observer's geodetic position is passed on.
                return py::value_or_raise(topocentric_state_from_horizon_state(*state, observer->geodetic_position()),
                                          PyExc_RuntimeError);
            }>("from_horizon_state(state, observer)")
            .field<&S::epoch>("epoch")
            .field<&S::elements>("elements")
            .field<&S::elements, &TopocentricElements::range>("range")
            .field<&S::elements, &TopocentricElements::range_rate>("range_rate")
            .field<&S::elements, &TopocentricElements::right_ascension_rate>("right_ascension_rate")
            .field<&S::elements, &TopocentricElements::declination_rate>("declination_rate")
            .field<&S::elements, &TopocentricElements::right_ascension>("right_ascension")
            .field<&S::elements, &TopocentricElements::declination>("declination")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
