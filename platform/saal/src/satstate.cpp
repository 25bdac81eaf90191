// State comparison library: differences of two satellite states in the primary's orbital frame.
#include <cmath>
#include <limits>

#include "internal.h"
#include "saal_standin/astrofunc.h"
#include "saal_standin/satstate.h"

namespace {

struct V3 {
    double x, y, z;
};

V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator/(const V3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }

// Returns the third value of EFGPosToLLH's output, which starts as NaN.
double geodetic_height(const V3& r) {
    const double pos[3] = {r.x, r.y, r.z};
    double llh[3] = {0.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
    EFGPosToLLH(pos, llh);
    return llh[2];
}

}  // namespace

// Deltas are secondary minus primary. The two unnamed inputs are ignored, slots 0-11 are filled,
// and every other slot is set to 0.
extern "C" int SatStateEphCom_OS(const double primState[6], const double secState[6], double, int,
                                 double stateDeltas[100]) {
    constexpr double kRadToDeg = 180.0 / 3.141592653589793;
    const V3 r1 = {primState[0], primState[1], primState[2]}, v1 = {primState[3], primState[4], primState[5]};
    const V3 r2 = {secState[0], secState[1], secState[2]}, v2 = {secState[3], secState[4], secState[5]};
    const V3 dr = r2 - r1, dv = v2 - v1;
    const V3 h1 = cross(r1, v1);
    const double r1_norm = norm(r1), h1_norm = norm(h1);

    // Axes of the primary; NaN when it has no orbital plane.
    V3 u, v, w;
    // u is radial, w lies along the angular momentum, and v = w × u points in-track. A zero
    // position, or a velocity parallel to it, leaves every axis NaN.
    if (r1_norm > 0.0 && h1_norm > 0.0) {
        u = r1 / r1_norm;
        w = h1 / h1_norm;
        v = cross(w, u);
    } else {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        u = v = w = {nan, nan, nan};
    }
    const double in_track = dot(dr, v);

    for (int k = 0; k < 100; ++k) stateDeltas[k] = 0.0;
    stateDeltas[0] = norm(dr);
    // h1/r1 is the primary's speed across its radius, so this turns the in-track offset into a
    // time: position units over velocity units.
    stateDeltas[1] = in_track / (h1_norm / r1_norm);
    stateDeltas[2] = dot(dr, u);
    stateDeltas[3] = in_track;
    stateDeltas[4] = dot(dr, w);
    stateDeltas[5] = norm(dv);
    stateDeltas[6] = dot(dv, u);
    stateDeltas[7] = dot(dv, v);
    stateDeltas[8] = dot(dv, w);
    // The angle in degrees of the secondary's position out of the primary's orbital plane.
    stateDeltas[9] = std::asin(dot(r2, w) / norm(r2)) * kRadToDeg;
    stateDeltas[10] = geodetic_height(r2) - geodetic_height(r1);
    // The difference between the magnitudes of the two angular momenta.
    stateDeltas[11] = norm(cross(r2, v2)) - h1_norm;
    return 0;
}
