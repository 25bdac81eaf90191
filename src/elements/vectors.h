// Small geometric values. Sums are formed left to right as written, which fixes the last bit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "common/angles.h"

namespace orvantis {

struct SphericalVector {
    double range = 0.0;
    double right_ascension = 0.0;  // degrees
    double declination = 0.0;      // degrees
};

struct CartesianVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    double magnitude() const { return std::sqrt((x * x + y * y) + z * z); }
    double dot(const CartesianVector& o) const { return (x * o.x + y * o.y) + z * o.z; }
    double distance(const CartesianVector& o) const { return (*this - o).magnitude(); }

    // Radians; 0 when either vector is zero. The cosine is clamped so parallel vectors give 0.
    double angle(const CartesianVector& o) const {
        const double norms = magnitude() * o.magnitude();
        if (norms == 0.0) return 0.0;
        return std::acos(std::clamp(dot(o) / norms, -1.0, 1.0));  // a NaN passes through
    }

    SphericalVector to_spherical() const {
        return {magnitude(), std::atan2(y, x) * kDegreesPerRadian,
                std::atan2(z, std::sqrt(x * x + y * y)) * kDegreesPerRadian};
    }

    friend CartesianVector operator+(const CartesianVector& a, const CartesianVector& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend CartesianVector operator-(const CartesianVector& a, const CartesianVector& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend CartesianVector operator*(const CartesianVector& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
};

// The vector as the libraries' array of x, y and z, and back.
inline std::array<double, 3> to_array(const CartesianVector& v) { return {v.x, v.y, v.z}; }
inline CartesianVector from_array(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

inline CartesianVector to_cartesian(const SphericalVector& s) {
    const double alpha = s.right_ascension * kRadiansPerDegree;
    const double delta = s.declination * kRadiansPerDegree;
    return {std::cos(delta) * (std::cos(alpha) * s.range), std::cos(delta) * (std::sin(alpha) * s.range),
            std::sin(delta) * s.range};
}

struct GeodeticPosition {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    double altitude = 0.0;   // km
};

struct BoreToBodyAngles {
    double earth_angle = 0.0;  // degrees
    double sun_angle = 0.0;
    double moon_angle = 0.0;
};

}  // namespace orvantis
