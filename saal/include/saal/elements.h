// Gateway to the element conversions of the astrodynamics library. None reports a status.
#pragma once

#include <array>
#include <utility>

namespace saal {

// Keplerian elements in the library's order: a (km), e, i, mean anomaly, RAAN, argument of perigee (degrees).
using KeplerianArray = std::array<double, 6>;
// Equinoctial elements: a_f, a_g, chi, psi, mean longitude (degrees), mean motion (rev/day).
using EquinoctialArray = std::array<double, 6>;
using Vector3 = std::array<double, 3>;

double n_to_a(double mean_motion);
double a_to_n(double semi_major_axis);
double kozai_to_brouwer(double eccentricity, double inclination, double kozai_mean_motion);
double brouwer_to_kozai(double eccentricity, double inclination, double brouwer_mean_motion);
EquinoctialArray kep_to_eqnx(const KeplerianArray& elements);
KeplerianArray eqnx_to_kep(const EquinoctialArray& elements);
std::pair<Vector3, Vector3> kep_to_pos_vel(const KeplerianArray& elements);
KeplerianArray pos_vel_to_kep(const Vector3& position, const Vector3& velocity);
KeplerianArray kep_osc_to_mean(const KeplerianArray& osculating);

}  // namespace saal
