// Astrodynamics library: frames, geodesy, element conversions, Sun and Moon.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "internal.h"
#include "saal_standin/astrofunc.h"
#include "sgp4_model.h"

namespace saal_standin {
namespace {

struct JplRegistration {
    std::string path;
    double start = 0.0;
    double stop = 0.0;
};

std::shared_mutex g_jpl_mutex;
JplRegistration g_jpl;

}  // namespace
}  // namespace saal_standin

using namespace saal_standin;

// Sun and Moon come from analytic series; the file is only recorded.
extern "C" void JplSetParameters(const char* jplFile, double ds50Start, double ds50Stop) {
    std::unique_lock lock(g_jpl_mutex);
    g_jpl = {jplFile ? jplFile : "", ds50Start, ds50Stop};
}

// ---- Element conversions: mean motion and axis, Kozai and Brouwer, Keplerian, equinoctial, Cartesian.
// WGS-72 and the SGP4 model's own formulas, so that they agree exactly with propagation.

namespace saal_standin {
namespace {

double wrap_360(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace
}  // namespace saal_standin

extern "C" double NToA(double n) { return saal_standin::mean_motion_to_axis(n); }

extern "C" double AToN(double a) { return saal_standin::axis_to_mean_motion(a); }

extern "C" double KozaiToBrouwer(double eccen, double incli, double nKozai) {
    return saal_standin::kozai_to_brouwer(eccen, incli, nKozai);
}

extern "C" double BrouwerToKozai(double eccen, double incli, double nBrouwer) {
    return saal_standin::brouwer_to_kozai(eccen, incli, nBrouwer);
}

extern "C" void KepToEqnx(const double xa_kep[6], double xa_eqnx[6]) {
    const double e = xa_kep[1], i = xa_kep[2] * kDegToRad;
    const double node = xa_kep[4] * kDegToRad, perigee_longitude = (xa_kep[5] + xa_kep[4]) * kDegToRad;
    const double t = std::tan(0.5 * i);
    xa_eqnx[0] = e * std::cos(perigee_longitude);
    xa_eqnx[1] = e * std::sin(perigee_longitude);
    xa_eqnx[2] = t * std::sin(node);
    xa_eqnx[3] = t * std::cos(node);
    xa_eqnx[4] = wrap_360(xa_kep[3] + xa_kep[4] + xa_kep[5]);
    xa_eqnx[5] = axis_to_mean_motion(xa_kep[0]);
}

extern "C" void EqnxToKep(const double xa_eqnx[6], double xa_kep[6]) {
    const double af = xa_eqnx[0], ag = xa_eqnx[1], chi = xa_eqnx[2], psi = xa_eqnx[3];
    const double node = std::atan2(chi, psi) * kRadToDeg;
    const double perigee_longitude = std::atan2(ag, af) * kRadToDeg;
    xa_kep[0] = mean_motion_to_axis(xa_eqnx[5]);
    xa_kep[1] = std::sqrt(af * af + ag * ag);
    xa_kep[2] = 2.0 * std::atan(std::sqrt(chi * chi + psi * psi)) * kRadToDeg;
    xa_kep[3] = wrap_360(xa_eqnx[4] - perigee_longitude);
    xa_kep[4] = wrap_360(node);
    xa_kep[5] = wrap_360(perigee_longitude - node);
}

extern "C" void KepToPosVel(const double xa_kep[6], double pos[3], double vel[3]) {
    const double mu = wgs72::kMu;
    const double a = xa_kep[0], e = xa_kep[1];
    const double m = xa_kep[3] * kDegToRad;
    double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0;  // perifocal
    if (e < 1.0 && a > 0.0) {
        double ea = e < 0.8 ? m : kPi;
        for (int k = 0; k < 50; ++k) {
            const double d = (ea - e * std::sin(ea) - m) / (1.0 - e * std::cos(ea));
            ea -= d;
            if (std::fabs(d) < 1e-15) break;
        }
        const double c = std::cos(ea), s = std::sin(ea), b = std::sqrt(1.0 - e * e);
        const double r = a * (1.0 - e * c);
        x = a * (c - e);
        y = a * b * s;
        vx = -std::sqrt(mu * a) / r * s;
        vy = std::sqrt(mu * a) / r * b * c;
    } else if (e > 1.0 && a < 0.0) {
        const double aa = -a;
        double h = std::asinh(m / e);
        for (int k = 0; k < 100; ++k) {
            const double d = (e * std::sinh(h) - h - m) / (e * std::cosh(h) - 1.0);
            h -= d;
            if (std::fabs(d) < 1e-15 * std::max(1.0, std::fabs(h))) break;
        }
        const double ch = std::cosh(h), sh = std::sinh(h), b = std::sqrt(e * e - 1.0);
        const double r = aa * (e * ch - 1.0);
        x = aa * (e - ch);
        y = aa * b * sh;
        vx = -std::sqrt(mu * aa) / r * sh;
        vy = std::sqrt(mu * aa) / r * b * ch;
    } else {
        for (int k = 0; k < 3; ++k) pos[k] = vel[k] = 0.0;
        return;
    }
    const double i = xa_kep[2] * kDegToRad, node = xa_kep[4] * kDegToRad, w = xa_kep[5] * kDegToRad;
    const double cn = std::cos(node), sn = std::sin(node), ci = std::cos(i), si = std::sin(i);
    const double cw = std::cos(w), sw = std::sin(w);
    const double p[3] = {cn * cw - sn * sw * ci, sn * cw + cn * sw * ci, sw * si};
    const double q[3] = {-cn * sw - sn * cw * ci, -sn * sw + cn * cw * ci, cw * si};
    for (int k = 0; k < 3; ++k) {
        pos[k] = x * p[k] + y * q[k];
        vel[k] = vx * p[k] + vy * q[k];
    }
}

extern "C" void PosVelToKep(const double pos[3], const double vel[3], double xa_kep[6]) {
    const double mu = wgs72::kMu;
    const double r = std::sqrt(dot3(pos, pos)), v2 = dot3(vel, vel), rv = dot3(pos, vel);
    const double h[3] = {pos[1] * vel[2] - pos[2] * vel[1], pos[2] * vel[0] - pos[0] * vel[2],
                         pos[0] * vel[1] - pos[1] * vel[0]};
    const double hn = std::sqrt(dot3(h, h));
    double ecc_vec[3];
    for (int k = 0; k < 3; ++k) ecc_vec[k] = ((v2 - mu / r) * pos[k] - rv * vel[k]) / mu;
    const double e = std::sqrt(dot3(ecc_vec, ecc_vec));
    const double a = 1.0 / (2.0 / r - v2 / mu);
    // Node frame: n along the ascending node (x when equatorial), m = h x n.
    const double hu[3] = {h[0] / hn, h[1] / hn, h[2] / hn};
    const double nn = std::sqrt(h[0] * h[0] + h[1] * h[1]);
    const double n[3] = {nn > 1e-12 * hn ? -h[1] / nn : 1.0, nn > 1e-12 * hn ? h[0] / nn : 0.0, 0.0};
    const double m[3] = {hu[1] * n[2] - hu[2] * n[1], hu[2] * n[0] - hu[0] * n[2], hu[0] * n[1] - hu[1] * n[0]};
    const double node = std::atan2(n[1], n[0]);
    const double w = e > 1e-12 ? std::atan2(dot3(ecc_vec, m), dot3(ecc_vec, n)) : 0.0;
    const double u = std::atan2(dot3(pos, m), dot3(pos, n));
    const double nu = u - w;
    double mean_anomaly = 0.0;
    if (e < 1.0) {
        const double ea = std::atan2(std::sqrt(1.0 - e * e) * std::sin(nu), e + std::cos(nu));
        mean_anomaly = wrap_360((ea - e * std::sin(ea)) * kRadToDeg);
    } else {
        const double hyp = 2.0 * std::atanh(std::sqrt((e - 1.0) / (e + 1.0)) * std::tan(0.5 * nu));
        mean_anomaly = (e * std::sinh(hyp) - hyp) * kRadToDeg;
    }
    xa_kep[0] = a;
    xa_kep[1] = e;
    xa_kep[2] = std::acos(std::max(-1.0, std::min(1.0, hu[2]))) * kRadToDeg;
    xa_kep[3] = mean_anomaly;
    xa_kep[4] = wrap_360(node * kRadToDeg);
    xa_kep[5] = wrap_360(w * kRadToDeg);
}
