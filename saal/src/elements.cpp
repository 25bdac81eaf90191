/*
 * Forwards to the library's element conversions without checking any status. Scalar conversions
 * return the library's value unchanged. Array conversions hand the library a zero-filled output,
 * so any slot it does not write reads as 0.0.
 */
#include "saal/elements.h"

#include "saal_standin/astrofunc.h"

namespace saal {

double n_to_a(double mean_motion) { return NToA(mean_motion); }
double a_to_n(double semi_major_axis) { return AToN(semi_major_axis); }

double kozai_to_brouwer(double eccentricity, double inclination, double kozai_mean_motion) {
    return KozaiToBrouwer(eccentricity, inclination, kozai_mean_motion);
}

double brouwer_to_kozai(double eccentricity, double inclination, double brouwer_mean_motion) {
    return BrouwerToKozai(eccentricity, inclination, brouwer_mean_motion);
}

EquinoctialArray kep_to_eqnx(const KeplerianArray& elements) {
    EquinoctialArray out{};
    KepToEqnx(elements.data(), out.data());
    return out;
}

KeplerianArray eqnx_to_kep(const EquinoctialArray& elements) {
    KeplerianArray out{};
    EqnxToKep(elements.data(), out.data());
    return out;
}

std::pair<Vector3, Vector3> kep_to_pos_vel(const KeplerianArray& elements) {
    // The first vector is the position and the second the velocity, both zeroed before the call.
    std::pair<Vector3, Vector3> out{};
    KepToPosVel(elements.data(), out.first.data(), out.second.data());
    return out;
}

KeplerianArray pos_vel_to_kep(const Vector3& position, const Vector3& velocity) {
    KeplerianArray out{};
    PosVelToKep(position.data(), velocity.data(), out.data());
    return out;
}

// The output keeps the Keplerian slot order of the input array.
KeplerianArray kep_osc_to_mean(const KeplerianArray& osculating) {
    KeplerianArray out{};
    KepOscToMean(osculating.data(), out.data());
    return out;
}

}  // namespace saal
