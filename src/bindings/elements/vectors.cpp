// CartesianVector, SphericalVector, GeodeticPosition and BoreToBodyAngles.
#include "bindings/elements/classes.h"
#include "elements/vectors.h"

namespace orvantis::bindings {

// Builds the Python class on the first call and returns that same spec on every later call. x, y
// and z are bound directly as attributes, while magnitude is a read-only attribute recomputed from
// the current components on each read.
py::ClassSpec& cartesian_vector_class() {
    using V = CartesianVector;
    // A function-local static, so the builder chain runs only on the first call, and the language
    // makes that initialisation happen once even when two threads call at the same moment.
    static py::ClassSpec& spec =
        py::ClassBuilder<V>("CartesianVector")
            .constructor<[](double x, double y, double z) {
                // Arguments fill the aggregate in member order, so CartesianVector(1, 2, 3) gives
                // x=1, y=2, z=3.
                return V{x, y, z};
            }>("CartesianVector(x, y, z)")
            .field<&V::x>("x")
            .field<&V::y>("y")
            .field<&V::z>("z")
            .getter<[](const V& v) { return v.magnitude(); }>("magnitude")
            .method<[](const V& v, V other) { return v.dot(other); }>("dot($self, other)")
            .method<[](const V& v, V other) { return v.angle(other); }>("angle($self, other)")
            .method<[](const V& v, V other) { return v.distance(other); }>("distance($self, other)")
            .method<[](const V& v) { return v.to_spherical(); }>("to_spherical($self)")
            .binary_operator<[](const V& a, const V& b) { return a + b; }>(Py_nb_add)
            .binary_operator<[](const V& a, const V& b) { return a - b; }>(Py_nb_subtract)
            .done();
    return spec;
}

// Unlike CartesianVector, each component is reached through a getter and setter lambda pair rather
// than a direct field binding. to_cartesian calls the free function, not a member of
// SphericalVector.
py::ClassSpec& spherical_vector_class() {
    using S = SphericalVector;
    static py::ClassSpec& spec =
        py::ClassBuilder<S>("SphericalVector")
            .constructor<[](double range, double right_ascension, double declination) {
                // Positional order is range, right ascension, declination, matching the
                // aggregate's members and the signature string.
                return S{range, right_ascension, declination};
            }>("SphericalVector(range, right_ascension, declination)")
            .property<[](const S& s) { return s.range; }, [](S& s, double v) { s.range = v; }>("range", "range")
            .property<[](const S& s) { return s.right_ascension; }, [](S& s, double v) { s.right_ascension = v; }>(
                "right_ascension", "right_ascension")
            .property<[](const S& s) { return s.declination; }, [](S& s, double v) { s.declination = v; }>(
                "declination", "declination")
            .method<[](const S& s) { return to_cartesian(s); }>("to_cartesian($self)")
            .done();
    return spec;
}

// The three coordinates are stored exactly as given; this constructor checks no ranges.
py::ClassSpec& geodetic_position_class() {
    using G = GeodeticPosition;
    static py::ClassSpec& spec = py::ClassBuilder<G>("GeodeticPosition")
                                     .constructor<[](double latitude, double longitude, double altitude) {
                                         return G{latitude, longitude, altitude};
                                     }>("GeodeticPosition(latitude, longitude, altitude)")
                                     .field<&G::latitude>("latitude")
                                     .field<&G::longitude>("longitude")
                                     .field<&G::altitude>("altitude")
                                     .done();
    return spec;
}

// Stores the three angles as given and exposes each as a plain attribute bound to its member.
py::ClassSpec& bore_to_body_angles_class() {
    using B = BoreToBodyAngles;
    static py::ClassSpec& spec = py::ClassBuilder<B>("BoreToBodyAngles")
                                     .constructor<[](double earth_angle, double sun_angle, double moon_angle) {
                                         return B{earth_angle, sun_angle, moon_angle};
                                     }>("BoreToBodyAngles(earth_angle, sun_angle, moon_angle)")
                                     .field<&B::earth_angle>("earth_angle")
                                     .field<&B::sun_angle>("sun_angle")
                                     .field<&B::moon_angle>("moon_angle")
                                     .done();
    return spec;
}

}  // namespace orvantis::bindings
