// The motion of one table relative to another over a stretch where each interpolates with a single cubic.
#pragma once

#include "common/polynomial.h"
#include "elements/vectors.h"

namespace orvantis {

// The relative position of two tables over a stretch of `seconds` in which neither has a state (so that each
// interpolates with one cubic there): the cubic Hermite interpolation of the relative positions (km) and
// velocities (km/s) at its two ends, a function of the phase x, 0 at the start and 1 at the end.
class RelativeCubic {
public:
    RelativeCubic(const CartesianVector& r0, const CartesianVector& v0, const CartesianVector& r1,
                  const CartesianVector& v1, double seconds);

    // A lower bound of the distance over the stretch (km): that of the chord from r0 to r1, less the most that the
    // cubic strays from the chord. The two differ by x(1 − x)·((1 − x)·m0 + x·m1), m0 and m1 the differences
    // between the tangents at the ends and the chord, which is at most a quarter of the larger of them.
    double least_distance_bound() const;

    // The phases in (0, 1] of the minima of the distance, ascending: where the range rate r·v, a polynomial of
    // degree 5, turns from negative to zero or positive. Its signs at the ends are those of r0·v0 and r1·v1, so
    // that stretches with a shared end judge it alike and a minimum there belongs to the one that ends at it.
    PolynomialRoots minima() const;

private:
    CartesianVector r0_;
    CartesianVector r1_;
    CartesianVector t0_;  // the velocities times the stretch: the tangents of the phase
    CartesianVector t1_;
    double rate0_;
    double rate1_;
};

}  // namespace orvantis
