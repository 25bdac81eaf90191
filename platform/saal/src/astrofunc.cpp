// Astrodynamics library: frames, geodesy, element conversions, Sun and Moon.
#include <erfa.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "internal.h"
#include "saal_standin/astrofunc.h"
#include "saal_standin/timefunc.h"
#include "sgp4_model.h"

namespace saal_standin {
namespace {

std::shared_mutex g_jpl_mutex;
JplRegistration g_jpl;

}  // namespace

JplRegistration jpl_registration() {
    std::shared_lock lock(g_jpl_mutex);
    return g_jpl;
}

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

// Mean elements of osculating ones: the SGP4 mean elements (Brouwer mean motion, no drag) whose state at
// their epoch is the osculating state, found by fixed-point iteration on the equinoctial elements. The
// function has no epoch, so the lunar-solar terms of deep-space orbits are taken at 2000-01-01T12:00 UTC.
extern "C" void KepOscToMean(const double xa_kepOsc[6], double xa_kepMean[6]) {
    constexpr double kReferenceEpoch = 18263.5;
    constexpr int kMaxIterations = 100;
    double target[6], mean[6], kep[6], computed[6];
    KepToEqnx(xa_kepOsc, target);
    std::copy_n(target, 6, mean);
    std::copy_n(xa_kepOsc, 6, xa_kepMean);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        EqnxToKep(mean, kep);
        Sgp4Input input = brouwer_input(kReferenceEpoch, kep);
        input.mean_motion = mean[5];  // exactly the iterate's, not the one its axis gives back
        Sgp4Model model;
        double r[3], v[3];
        if (model.init(input) != kSgp4Ok || model.propagate(0.0, r, v, nullptr) != kSgp4Ok) return;
        std::copy_n(kep, 6, xa_kepMean);  // the last estimate SGP4 accepts
        double state_kep[6];
        PosVelToKep(r, v, state_kep);
        KepToEqnx(state_kep, computed);
        double largest = 0.0;
        for (int k = 0; k < 6; ++k) {
            double delta = target[k] - computed[k];
            if (k == 4) delta = std::remainder(delta, 360.0);  // mean longitude, degrees
            mean[k] += delta;
            largest = std::max(largest, std::abs(k == 5 ? delta / target[5] : delta));
        }
        if (largest < 1e-13) {
            EqnxToKep(mean, xa_kepMean);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Frames, geodesy, topocentric angles, Sun and Moon.
// ---------------------------------------------------------------------------------------------------------

// The C functions are defined inside the namespace (C linkage makes them the header's functions), so that
// these helpers stay out of the rest of the file.
namespace saal_standin::frames {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kArcsecToRad = kDegToRad / 3600.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTtMinusTaiDays = 32.184 / 86400.0;
constexpr double kKmPerAu = 149597870.7;

// WGS-72, the SGP4 constants.
constexpr double kFlattening = 1.0 / 298.26;

// Rate of the IAU 1982 Greenwich mean sidereal angle (rad/s): sidereal seconds per UT1 second
// 1 + 8640184.812866 / (36525 * 86400); its change over a century is below 1e-10 of it.
constexpr double kEarthRotationRate = 2.0 * kPi / 86400.0 * (1.0 + 8640184.812866 / 3155760000.0);

using Vec = double[3];
using Mat = double[3][3];

void copy3(const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
}
// out = m * v and out = m^T * v (out may not alias v).
void mxv(const double m[3][3], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}
void mtxv(const double m[3][3], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
}
double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const double a[3]) { return std::sqrt(dot3(a, a)); }

// Greenwich angle of a UTC day count.
double greenwich_angle(double ds50_utc) { return ThetaGrnwchFK5(UTCToUT1(ds50_utc)); }

// TT day count of a TAI day count (the second part of a two-part Julian date after kJdOfDs50Zero).
double tt_of_tai(double ds50_tai) { return ds50_tai + kTtMinusTaiDays; }

// r_temeOfDate = m * r_j2000 at a TAI day count: m = Rz(eqeq) N P (IAU 1976 precession, IAU 1980 nutation,
// equation of the equinoxes).
void compute_j2000_to_date_matrix(double ds50_tai, Mat m) {
    const double tt = tt_of_tai(ds50_tai);
    Mat p, n;
    eraPmat76(kJdOfDs50Zero, tt, p);
    eraNutm80(kJdOfDs50Zero, tt, n);
    eraRxr(n, p, m);
    eraRz(eraEqeq94(kJdOfDs50Zero, tt), m);
}

// The matrices of the TAI day counts the calling thread has met, by their bits. States come in sets that share
// their instants (a fleet at each step of a grid), and a matrix takes microseconds (the nutation series is summed
// twice, for the nutation and for the equation of the equinoxes) where turning a state by it takes nanoseconds.
// A matrix depends on its day count alone, so the one kept is the one computed anew. The table is emptied when
// full; a day at one-minute steps fits in it.
struct DateMatrix {
    Mat m;
};
constexpr std::size_t kDateMatricesKept = 4096;
thread_local std::unordered_map<std::uint64_t, DateMatrix> t_date_matrices;

void j2000_to_date_matrix(double ds50_tai, Mat m) {
    auto& kept = t_date_matrices;
    const std::uint64_t key = std::bit_cast<std::uint64_t>(ds50_tai);
    auto found = kept.find(key);
    if (found == kept.end()) {
        if (kept.size() == kDateMatricesKept) kept.clear();
        found = kept.emplace(key, DateMatrix{}).first;
        compute_j2000_to_date_matrix(ds50_tai, found->second.m);
    }
    eraCr(found->second.m, m);
}

void j2000_to_date_matrix_utc(double ds50_utc, Mat m) { j2000_to_date_matrix(UTCToTAI(ds50_utc), m); }

// Earth-fixed position and velocity from inertial ones, the Earth turned by angle theta.
void inertial_to_rotating(double theta, const double pos[3], const double vel[3], double out_pos[3],
                          double out_vel[3]) {
    Mat r;
    eraIr(r);
    eraRz(theta, r);
    Vec p, v;
    mxv(r, pos, p);
    mxv(r, vel, v);
    // v_rot = R v - omega x r_rot
    out_vel[0] = v[0] + kEarthRotationRate * p[1];
    out_vel[1] = v[1] - kEarthRotationRate * p[0];
    out_vel[2] = v[2];
    copy3(p, out_pos);
}

void rotating_to_inertial(double theta, const double pos[3], const double vel[3], double out_pos[3],
                          double out_vel[3]) {
    Mat r;
    eraIr(r);
    eraRz(theta, r);
    // v = R^T (v_rot + omega x r_rot)
    const Vec v = {vel[0] - kEarthRotationRate * pos[1], vel[1] + kEarthRotationRate * pos[0], vel[2]};
    Vec p, w;
    mtxv(r, pos, p);
    mtxv(r, v, w);
    copy3(p, out_pos);
    copy3(w, out_vel);
}

// r_ecr = w * r_efg; the identity when no time constants give the pole (both angles 0).
void polar_motion_matrix(double ds50_utc, Mat w) {
    double xp = 0.0, yp = 0.0;
    polar_motion(ds50_utc, xp, yp);
    eraPom00(xp * kArcsecToRad, yp * kArcsecToRad, 0.0, w);
}

void rotate_state(const Mat m, bool transpose, const double pos[3], const double vel[3], double out_pos[3],
                  double out_vel[3]) {
    Vec p, v;
    if (transpose) {
        mtxv(m, pos, p);
        mtxv(m, vel, v);
    } else {
        mxv(m, pos, p);
        mxv(m, vel, v);
    }
    copy3(p, out_pos);
    copy3(v, out_vel);
}

// Longitude in degrees folded into (-180, 180].
double longitude_degrees(double radians) {
    double deg = radians * kRadToDeg;
    if (deg <= -180.0) deg += 360.0;
    if (deg > 180.0) deg -= 360.0;
    return deg;
}

// Angle in degrees folded into [0, 360) (-0 becomes +0).
double degrees_0_360(double radians) {
    double deg = radians * kRadToDeg + 0.0;
    if (deg < 0.0) deg += 360.0;
    if (deg >= 360.0) deg -= 360.0;
    return deg;
}

int efg_to_llh(const double efg[3], double llh[3]) {
    double lon = 0.0, lat = 0.0, height = 0.0;
    Vec xyz = {efg[0], efg[1], efg[2]};
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]) ||
        eraGc2gde(wgs72::kRadius, kFlattening, xyz, &lon, &lat, &height) != 0) {
        set_error("EFGPosToLLH: the position cannot be converted to geodetic coordinates.");
        return 1;
    }
    llh[0] = lat * kRadToDeg;
    llh[1] = longitude_degrees(lon);
    llh[2] = height;
    return 0;
}

// Local south-east-zenith axes of a site: s = ry * rz * r_inertial.
void local_matrix(double theta, double lat_deg, Mat m) {
    eraIr(m);
    eraRz(theta, m);
    eraRy(kPi / 2.0 - lat_deg * kDegToRad, m);
}

// Right ascension and declination (degrees) of a direction.
void ra_dec_of(const double u[3], double& ra, double& dec) {
    ra = degrees_0_360(std::atan2(u[1], u[0]));
    dec = std::atan2(u[2], std::hypot(u[0], u[1])) * kRadToDeg;
}

void unit_of_ra_dec(double ra_deg, double dec_deg, double u[3]) { eraS2c(ra_deg * kDegToRad, dec_deg * kDegToRad, u); }

double besselian_epoch_of_utc(double ds50_utc) {
    const double tt = tt_of_tai(UTCToTAI(ds50_utc));
    return eraEpb(kJdOfDs50Zero, tt);
}

// r_date = m * r_equinox for an equinox code other than 3; false for an unknown code.
bool equinox_to_date_matrix(int code, double ds50_utc, Mat m) {
    switch (code) {
        case 0: eraIr(m); return true;
        case 1: {
            // Mean equator and equinox at the beginning of the UTC year of the date.
            int year = 0, month = 0, day = 0;
            double fraction = 0.0;
            eraJd2cal(kJdOfDs50Zero, ds50_utc, &year, &month, &day, &fraction);
            double djm0 = 0.0, djm = 0.0;
            eraCal2jd(year, 1, 1, &djm0, &djm);
            Mat to_date, p_year;
            j2000_to_date_matrix_utc(ds50_utc, to_date);
            eraPmat76(kJdOfDs50Zero, tt_of_tai(UTCToTAI(djm - kMjdOfDs50Zero)), p_year);
            double p_year_t[3][3];
            eraTr(p_year, p_year_t);
            eraRxr(to_date, p_year_t, m);
            return true;
        }
        case 2: j2000_to_date_matrix_utc(ds50_utc, m); return true;
        default: return false;
    }
}

void set_nan(double* a, double* b) {
    if (a) *a = kNaN;
    if (b) *b = kNaN;
}

}  // namespace

extern "C" void ECIToEFGTime(double ds50UTC, const double posECI[3], const double velECI[3], double posEFG[3],
                             double velEFG[3]) {
    inertial_to_rotating(greenwich_angle(ds50UTC), posECI, velECI, posEFG, velEFG);
}

extern "C" void EFGToECITime(double ds50UTC, const double posEFG[3], const double velEFG[3], double posECI[3],
                             double velECI[3]) {
    rotating_to_inertial(greenwich_angle(ds50UTC), posEFG, velEFG, posECI, velECI);
}

extern "C" void EFGToECRTime(double ds50UTC, const double posEFG[3], const double velEFG[3], double posECR[3],
                             double velECR[3]) {
    Mat w;
    polar_motion_matrix(ds50UTC, w);
    rotate_state(w, false, posEFG, velEFG, posECR, velECR);
}

extern "C" void ECRToEFGTime(double ds50UTC, const double posECR[3], const double velECR[3], double posEFG[3],
                             double velEFG[3]) {
    Mat w;
    polar_motion_matrix(ds50UTC, w);
    rotate_state(w, true, posECR, velECR, posEFG, velEFG);
}

extern "C" void RotDateToJ2K(int, int, double ds50TAI, const double posDate[3], const double velDate[3],
                             double posJ2K[3], double velJ2K[3]) {
    Mat m;
    j2000_to_date_matrix(ds50TAI, m);
    rotate_state(m, true, posDate, velDate, posJ2K, velJ2K);
}

extern "C" void RotJ2KToDate(int, int, double ds50TAI, const double posJ2K[3], const double velJ2K[3],
                             double posDate[3], double velDate[3]) {
    Mat m;
    j2000_to_date_matrix(ds50TAI, m);
    rotate_state(m, false, posJ2K, velJ2K, posDate, velDate);
}

extern "C" int EFGPosToLLH(const double posEFG[3], double metricLLH[3]) { return efg_to_llh(posEFG, metricLLH); }

extern "C" void LLHToEFGPos(const double metricLLH[3], double posEFG[3]) {
    Vec xyz;
    if (eraGd2gce(wgs72::kRadius, kFlattening, metricLLH[1] * kDegToRad, metricLLH[0] * kDegToRad, metricLLH[2], xyz) !=
        0) {
        saal_standin::set_error("LLHToEFGPos: the geodetic point cannot be converted.");
        return;
    }
    copy3(xyz, posEFG);
}

extern "C" void LLHToXYZTime(double ds50UTC, const double metricLLH[3], double metricXYZ[3]) {
    Vec efg = {0.0, 0.0, 0.0};
    LLHToEFGPos(metricLLH, efg);
    Mat r;
    eraIr(r);
    eraRz(greenwich_angle(ds50UTC), r);
    Vec xyz;
    mtxv(r, efg, xyz);
    copy3(xyz, metricXYZ);
}

extern "C" void XYZToLLH(double thetaG, const double metricPos[3], double metricLLH[3]) {
    Mat r;
    eraIr(r);
    eraRz(thetaG, r);
    Vec efg;
    mxv(r, metricPos, efg);
    efg_to_llh(efg, metricLLH);
}

extern "C" void XYZToLLHTime(double ds50UTC, const double metricPos[3], double metricLLH[3]) {
    XYZToLLH(greenwich_angle(ds50UTC), metricPos, metricLLH);
}

extern "C" int ECIToTopoComps(double theta, double lat, const double senPos[3], const double satPos[3],
                              const double satVel[3], double topoComps[10]) {
    // Relative position and its inertial rate; the sensor moves with the Earth.
    const Vec rho = {satPos[0] - senPos[0], satPos[1] - senPos[1], satPos[2] - senPos[2]};
    const Vec rho_dot = {satVel[0] + kEarthRotationRate * senPos[1], satVel[1] - kEarthRotationRate * senPos[0],
                         satVel[2]};
    const double range = norm3(rho);
    if (range == 0.0) {
        for (int k = 0; k < 10; ++k) topoComps[k] = kNaN;
        topoComps[4] = 0.0;
        saal_standin::set_error("ECIToTopoComps: satellite and sensor positions coincide.");
        return 0;
    }
    const double range_rate = dot3(rho, rho_dot) / range;

    // Right ascension and declination (inertial) and their rates.
    const double rxy2 = rho[0] * rho[0] + rho[1] * rho[1];
    const double rxy = std::sqrt(rxy2);
    double ra = 0.0, dec = 0.0;
    ra_dec_of(rho, ra, dec);
    const double ra_rate = (rho[0] * rho_dot[1] - rho[1] * rho_dot[0]) / rxy2 * kRadToDeg;
    const double dec_rate = (rho_dot[2] - range_rate * rho[2] / range) / rxy * kRadToDeg;

    // Azimuth and elevation in the south-east-zenith axes of the site; the rates as seen from the Earth.
    Mat m;
    local_matrix(theta, lat, m);
    const Vec rho_rot_dot = {rho_dot[0] + kEarthRotationRate * rho[1], rho_dot[1] - kEarthRotationRate * rho[0],
                             rho_dot[2]};
    Vec sez, sez_dot;
    mxv(m, rho, sez);
    mxv(m, rho_rot_dot, sez_dot);
    const double se2 = sez[0] * sez[0] + sez[1] * sez[1];
    const double se = std::sqrt(se2);
    const double az = degrees_0_360(std::atan2(sez[1], -sez[0]));
    const double el = std::atan2(sez[2], se) * kRadToDeg;
    const double az_rate = (sez[1] * sez_dot[0] - sez[0] * sez_dot[1]) / se2 * kRadToDeg;
    const double el_rate = (sez_dot[2] - range_rate * sez[2] / range) / se * kRadToDeg;

    const double out[10] = {ra, dec, az, el, range, ra_rate, dec_rate, az_rate, el_rate, range_rate};
    for (int k = 0; k < 10; ++k) topoComps[k] = out[k];
    return 0;
}

extern "C" int RAEToECI(double theta, double lat, const double metricRAE[6], const double senPos[3], double satPos[3],
                        double satVel[3]) {
    const double range = metricRAE[0], az = metricRAE[1] * kDegToRad, el = metricRAE[2] * kDegToRad;
    const double range_rate = metricRAE[3], az_rate = metricRAE[4] * kDegToRad, el_rate = metricRAE[5] * kDegToRad;
    const double ca = std::cos(az), sa = std::sin(az), ce = std::cos(el), se = std::sin(el);
    const Vec sez = {-range * ce * ca, range * ce * sa, range * se};
    const Vec sez_dot = {-range_rate * ce * ca + range * se * ca * el_rate + range * ce * sa * az_rate,
                         range_rate * ce * sa - range * se * sa * el_rate + range * ce * ca * az_rate,
                         range_rate * se + range * ce * el_rate};
    Mat m;
    local_matrix(theta, lat, m);
    Vec rho, rho_rot_dot;
    mtxv(m, sez, rho);
    mtxv(m, sez_dot, rho_rot_dot);
    // Inertial: sat = sen + rho; v = omega x sat + rho_dot seen from the Earth.
    const Vec pos = {senPos[0] + rho[0], senPos[1] + rho[1], senPos[2] + rho[2]};
    satVel[0] = rho_rot_dot[0] - kEarthRotationRate * pos[1];
    satVel[1] = rho_rot_dot[1] + kEarthRotationRate * pos[0];
    satVel[2] = rho_rot_dot[2];
    copy3(pos, satPos);
    return 0;
}

extern "C" void RaDecToAzElTime(double ds50UTC, double lat, double lon, double ra, double dec, double* az, double* el) {
    Vec u, sez;
    unit_of_ra_dec(ra, dec, u);
    Mat m;
    local_matrix(greenwich_angle(ds50UTC) + lon * kDegToRad, lat, m);
    mxv(m, u, sez);
    *az = degrees_0_360(std::atan2(sez[1], -sez[0]));
    *el = std::atan2(sez[2], std::hypot(sez[0], sez[1])) * kRadToDeg;
}

extern "C" void RotRADec_EqnxToDate(int, int yrOfEqnx, double ds50UTC, double raIn, double decIn, double* raOut,
                                    double* decOut) {
    Vec u, d;
    Mat m;
    if (yrOfEqnx == 3) {
        double ra2000 = 0.0, dec2000 = 0.0;
        eraFk45z(raIn * kDegToRad, decIn * kDegToRad, besselian_epoch_of_utc(ds50UTC), &ra2000, &dec2000);
        eraS2c(ra2000, dec2000, u);
        j2000_to_date_matrix_utc(ds50UTC, m);
    } else if (equinox_to_date_matrix(yrOfEqnx, ds50UTC, m)) {
        unit_of_ra_dec(raIn, decIn, u);
    } else {
        saal_standin::set_error("RotRADec_EqnxToDate: unknown equinox code " + std::to_string(yrOfEqnx) + ".");
        set_nan(raOut, decOut);
        return;
    }
    mxv(m, u, d);
    ra_dec_of(d, *raOut, *decOut);
}

extern "C" void RotRADec_DateToEqnx(int, int yrOfEqnx, double ds50UTC, double raIn, double decIn, double* raOut,
                                    double* decOut) {
    Vec u, d;
    Mat m;
    unit_of_ra_dec(raIn, decIn, u);
    if (yrOfEqnx == 3) {
        j2000_to_date_matrix_utc(ds50UTC, m);
        mtxv(m, u, d);
        double ra2000 = 0.0, dec2000 = 0.0, ra1950 = 0.0, dec1950 = 0.0, dra = 0.0, ddec = 0.0;
        eraC2s(d, &ra2000, &dec2000);
        eraFk54z(ra2000, dec2000, besselian_epoch_of_utc(ds50UTC), &ra1950, &dec1950, &dra, &ddec);
        *raOut = degrees_0_360(ra1950);
        *decOut = dec1950 * kRadToDeg;
        return;
    }
    if (!equinox_to_date_matrix(yrOfEqnx, ds50UTC, m)) {
        saal_standin::set_error("RotRADec_DateToEqnx: unknown equinox code " + std::to_string(yrOfEqnx) + ".");
        set_nan(raOut, decOut);
        return;
    }
    mtxv(m, u, d);
    ra_dec_of(d, *raOut, *decOut);
}

extern "C" void RotRADecl(int, int, double ds50UTCIn, double raIn, double decIn, double ds50UTCOut, double* raOut,
                          double* decOut) {
    if (ds50UTCIn == ds50UTCOut) {
        *raOut = raIn;
        *decOut = decIn;
        return;
    }
    Mat m_in, m_out;
    j2000_to_date_matrix_utc(ds50UTCIn, m_in);
    j2000_to_date_matrix_utc(ds50UTCOut, m_out);
    Vec u, j2000, d;
    unit_of_ra_dec(raIn, decIn, u);
    mtxv(m_in, u, j2000);
    mxv(m_out, j2000, d);
    ra_dec_of(d, *raOut, *decOut);
}

extern "C" void JplCompSunMoonPos(double ds50UTC, double sunPos[3], double moonPos[3]) {
    // TT stands in for TDB (they differ by under 2 ms).
    const double tt = tt_of_tai(UTCToTAI(ds50UTC));
    double heliocentric[2][3], barycentric[2][3], moon[2][3];
    eraEpv00(kJdOfDs50Zero, tt, heliocentric, barycentric);
    eraMoon98(kJdOfDs50Zero, tt, moon);
    // GCRS -> J2000 mean (frame bias) -> TEME of date.
    Mat bias, precession, bias_precession, to_date, m;
    eraBp00(kJdOfDs50Zero, tt, bias, precession, bias_precession);
    j2000_to_date_matrix_utc(ds50UTC, to_date);
    eraRxr(to_date, bias, m);
    const Vec sun_gcrs = {-heliocentric[0][0] * kKmPerAu, -heliocentric[0][1] * kKmPerAu,
                          -heliocentric[0][2] * kKmPerAu};
    const Vec moon_gcrs = {moon[0][0] * kKmPerAu, moon[0][1] * kKmPerAu, moon[0][2] * kKmPerAu};
    Vec sun, moon_date;
    mxv(m, sun_gcrs, sun);
    mxv(m, moon_gcrs, moon_date);
    copy3(sun, sunPos);
    copy3(moon_date, moonPos);
}

}  // namespace saal_standin::frames
