// HorizonElements and HorizonState.
#include "bindings/elements/classes.h"
#include "bodies/observatory.h"
#include "elements/horizon_state.h"

namespace orvantis::bindings {
namespace {

using Optional = std::optional<double>;

// Where a class keeps its horizon elements: HorizonElements is them, a HorizonState holds them.
constexpr auto kElementsThemselves = [](auto& h) -> auto& { return h; };
// Both accessors return a reference, so the setters generated in add_horizon_fields write into the
// object itself rather than into a temporary.
constexpr auto kStateElements = [](auto& s) -> auto& { return s.elements; };

// The six fields of HorizonElements as properties of E, reached through `At`.
template <class E, auto At>
void add_horizon_fields(py::ClassBuilder<E>& builder) {
    // `.template` is needed because builder's type depends on E. For HorizonState every setter
    // writes through At(e), so it edits state.elements in place. azimuth and elevation take a
    // plain double; the other four take an optional, so they accept an empty value.
    builder
        .template property<[](const E& e) { return At(e).azimuth; }, [](E& e, double v) { At(e).azimuth = v; }>(
            "azimuth", "azimuth")
        .template property<[](const E& e) { return At(e).elevation; }, [](E& e, double v) { At(e).elevation = v; }>(
            "elevation", "elevation")
        .template property<[](const E& e) { return At(e).range; }, [](E& e, Optional v) { At(e).range = v; }>("range",
                                                                                                              "range")
        .template property<[](const E& e) { return At(e).range_rate; }, [](E& e, Optional v) { At(e).range_rate = v; }>(
            "range_rate", "range_rate")
        .template property<[](const E& e) { return At(e).azimuth_rate; },
                           [](E& e, Optional v) { At(e).azimuth_rate = v; }>("azimuth_rate", "azimuth_rate")
        .template property<[](const E& e) { return At(e).elevation_rate; },
                           [](E& e, Optional v) { At(e).elevation_rate = v; }>("elevation_rate", "elevation_rate");
}

}  // namespace

// The UT1 conversion is done only to test that it is possible. Its result is thrown away, and on
// success the function simply returns.
void require_greenwich_angle(const Epoch& epoch, PyObject* type) {
    if (auto ut1 = epoch.to_system(TimeSystem::UT1); !ut1) py::raise(type, ut1.error());
}

py::ClassSpec& horizon_elements_class() {
    using H = HorizonElements;
    // The spec is built inside an immediately invoked lambda because add_horizon_fields takes the
    // builder by reference and cannot sit inside one fluent chain. The static still makes the
    // lambda run only once.
    static py::ClassSpec& spec = []() -> py::ClassSpec& {
        py::ClassBuilder<H> builder("HorizonElements");
        builder.constructor<[](double azimuth, double elevation) {
            // Only azimuth and elevation are set; every other member keeps what H's default
            // construction leaves.
            H h;
            h.azimuth = azimuth;
            h.elevation = elevation;
            return h;
        }>("HorizonElements(azimuth, elevation)");
        builder.getter<[](const H& h) { return h.xa_rae(); }>("xa_rae");
        add_horizon_fields<H, kElementsThemselves>(builder);
        return builder.done();
    }();
    return spec;
}

py::ClassSpec& horizon_state_class() {
    using S = HorizonState;
    static py::ClassSpec& spec = []() -> py::ClassSpec& {
        py::ClassBuilder<S> builder("HorizonState");
        // Python passes epoch first, but the aggregate takes elements, then epoch.
        builder.constructor<[](Epoch epoch, HorizonElements elements) {
            return S{elements, epoch};
        }>("HorizonState(epoch, elements)");
        builder.static_method<[](CartesianState sensor_teme, CartesianState target_teme) {
            // Only the sensor's epoch is checked before the conversion. Any fault in the target
            // state is left to from_teme_states, which also raises ValueError.
            require_greenwich_angle(sensor_teme.epoch, PyExc_ValueError);
            return py::value_or_raise(S::from_teme_states(sensor_teme, target_teme), PyExc_ValueError);
        }>("from_teme_states(sensor_teme, target_teme)");
        builder.static_method<[](py::Shared<TopocentricState> state, py::Shared<Observatory> observer) {
            // Only the observer's geodetic position is passed on. The result is returned directly,
            // because this conversion has no error to unwrap, unlike from_teme_states.
            return S::from_topocentric_state(*state, observer->geodetic_position());
        }>("from_topocentric_state(state, observer)");
        // epoch and elements are also exposed whole, next to the six flattened element fields
        // added below, so the same data can be reached either way.
        builder.property<[](const S& s) { return s.epoch; }, [](S& s, Epoch v) { s.epoch = v; }>("epoch", "epoch");
        builder.property<[](const S& s) { return s.elements; }, [](S& s, HorizonElements v) { s.elements = v; }>(
            "elements", "elements");
        add_horizon_fields<S, kStateElements>(builder);
        return builder.done();
    }();
    return spec;
}

}  // namespace orvantis::bindings
