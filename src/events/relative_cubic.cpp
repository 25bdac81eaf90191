/*
 * Builds the cubic Hermite relative position from end states, with velocities scaled to the
 * stretch, then bounds its least distance from below and finds the phases where the range rate
 * turns upward.
 */
#include "events/relative_cubic.h"

#include <algorithm>

namespace orvantis {

RelativeCubic::RelativeCubic(const CartesianVector& r0, const CartesianVector& v0, const CartesianVector& r1,
                             const CartesianVector& v1, double seconds)
    : r0_(r0), r1_(r1), t0_(v0 * seconds), t1_(v1 * seconds), rate0_(r0.dot(v0)), rate1_(r1.dot(v1)) {}

double RelativeCubic::least_distance_bound() const {
    const CartesianVector chord = r1_ - r0_;
    const double length = chord.dot(chord);
    // Phase of the chord point nearest the origin, clamped to the chord; a zero-length chord takes
    // r0.
    const double along = length > 0.0 ? std::clamp(-r0_.dot(chord) / length, 0.0, 1.0) : 0.0;
    const double nearest = (r0_ + chord * along).magnitude();
    // For example, tangent deviations of 8 and 4 km give a 2 km margin below the chord's nearest
    // distance.
    return nearest - std::max((t0_ - chord).magnitude(), (t1_ - chord).magnitude()) / 4.0;
}

PolynomialRoots RelativeCubic::minima() const {
    // r(x) = c0 + c1·x + c2·x² + c3·x³, and r·r' (the range rate times the stretch) by powers of x.
    const CartesianVector chord = r1_ - r0_;
    const CartesianVector& c0 = r0_;
    const CartesianVector& c1 = t0_;
    const CartesianVector c2 = chord * 3.0 - (t0_ * 2.0 + t1_);
    const CartesianVector c3 = t0_ + t1_ - chord * 2.0;
    // Coefficients of r·(c1 + 2c2·x + 3c3·x²); for instance, the x term collects c0·2c2 and c1·c1.
    const Polynomial rate{c0.dot(c1),
                          2.0 * c0.dot(c2) + c1.dot(c1),
                          3.0 * (c0.dot(c3) + c1.dot(c2)),
                          4.0 * c1.dot(c3) + 2.0 * c2.dot(c2),
                          5.0 * c2.dot(c3),
                          3.0 * c3.dot(c3)};
    return rising_roots(rate, 0.0, 1.0, rate0_, rate1_);
}

}  // namespace orvantis
