// SGP4/SDP4: the analytic model of Spacetrack Report No. 3 in its 2006 revision ("improved" mode). The variable
// names follow the revision's code, so that the two can be checked against each other line by line.
// References: Hoots, F. R., Roehrich, R. L. (1980), "Models for Propagation of NORAD Element Sets", Spacetrack
// Report No. 3, Aerospace Defense Command, Peterson AFB, Colorado.
// Vallado, D. A., Crawford, P., Hujsak, R., Kelso, T. S. (2006), "Revisiting Spacetrack Report #3", AIAA/AAS
// Astrodynamics Specialist Conference, Keystone, Colorado, AIAA 2006-6753.
#include "sgp4_model.h"

#include <cmath>
#include <initializer_list>

namespace saal_standin {
namespace {

constexpr double kX2o3 = 2.0 / 3.0;
const double kXke = 60.0 / std::sqrt(wgs72::kRadius * wgs72::kRadius * wgs72::kRadius / wgs72::kMu);
const double kVkmPerSec = wgs72::kRadius * kXke / 60.0;

// Greenwich mean sidereal angle (IAU 1982) of a UT1 Julian date, radians in [0, 2 pi).
double gmst_1982(double jd_ut1) {
    const double tut1 = (jd_ut1 - 2451545.0) / 36525.0;
    double seconds = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                     (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;
    double angle = std::fmod(seconds * kDegToRad / 240.0, kTwoPi);
    if (angle < 0.0) angle += kTwoPi;
    return angle;
}

// Unit vector from the Earth to the mean Sun (low-precision almanac series), mean equator of date.
void sun_direction(double jd, double s[3]) {
    const double d = jd - 2451545.0;
    const double mean_longitude = (280.460 + 0.9856474 * d) * kDegToRad;
    const double mean_anomaly = (357.528 + 0.9856003 * d) * kDegToRad;
    const double lambda =
        mean_longitude + (1.915 * std::sin(mean_anomaly) + 0.020 * std::sin(2.0 * mean_anomaly)) * kDegToRad;
    const double obliquity = (23.439 - 0.0000004 * d) * kDegToRad;
    s[0] = std::cos(lambda);
    s[1] = std::cos(obliquity) * std::sin(lambda);
    s[2] = std::sin(obliquity) * std::sin(lambda);
}

// The atmosphere's density parameter (q0 - s)^4 of the standard reference heights, 120 and 78 km; computed once.
const double kQzms2t = std::pow((120.0 - 78.0) / wgs72::kRadius, 4.0);

// Solar radiation pressure at 1 AU, N/m^2.
constexpr double kSolarPressure = 4.56e-6;

// sin and cos of a small angle by their series; the first omitted terms are below 2e-18 for |d| <= 0.12.
inline void small_sincos(double d, double& s, double& c) {
    const double d2 = d * d;
    s = d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0 * (1.0 - d2 / 72.0))));
    c = 1.0 - d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0 * (1.0 - d2 / 56.0 * (1.0 - d2 / 90.0))));
}

Phase phase(double angle) { return {std::sin(angle), std::cos(angle)}; }

// sin and cos of (a - p) from those of a.
inline Phase shifted(double s, double c, const Phase& p) { return {s * p.c - c * p.s, c * p.c + s * p.s}; }

// sin and cos of (a + d) from those of a.
inline void turn(double d, double& s, double& c) {
    double sd, cd;
    small_sincos(d, sd, cd);
    const double s0 = s;
    s = s0 * cd + c * sd;
    c = c * cd - s0 * sd;
}

// The apparent orbit of the Sun or the Moon at mean anomaly zm, of eccentricity ze: the sine and cosine of the
// true anomaly zf = zm + 2 ze sin(zm) (a turn of at most 0.034 for the Sun, 0.11 for the Moon), the cosine of zm,
// and the factors of the lunar-solar periodic terms, f2 = sin²(zf)/2 - 1/4 and f3 = -sin(zf) cos(zf)/2.
struct BodyPhase {
    double sinzf, coszf, coszm, f2, f3;
};

BodyPhase body_phase(double zm, double ze) {
    BodyPhase p{std::sin(zm), std::cos(zm), 0.0, 0.0, 0.0};
    p.coszm = p.coszf;
    turn(2.0 * ze * p.sinzf, p.sinzf, p.coszf);
    p.f2 = 0.5 * p.sinzf * p.sinzf - 0.25;
    p.f3 = -0.5 * p.sinzf * p.coszf;
    return p;
}

// The rate (per minute) of a body's periodic term i2 f2 + i3 f3 of a body of mean motion zn: by zf, f2 changes as
// sin(zf) cos(zf) and f3 as -(cos²(zf) - sin²(zf))/2, and zf changes as zn (1 + 2 ze cos(zm)).
double periodic_rate(double i2, double i3, const BodyPhase& p, double zn, double ze) {
    const double by_zf = i2 * p.sinzf * p.coszf - 0.5 * i3 * (p.coszf * p.coszf - p.sinzf * p.sinzf);
    return by_zf * zn * (1.0 + 2.0 * ze * p.coszm);
}

// Bounds of the first and second derivatives of that term: it is -A/4 cos(2 zf - phase) with A = hypot(i2, i3), so
// its rate is at most A/2 zf' and its second derivative at most A zf'² + A/2 |zf''|, where zf' <= zn (1 + 2 ze) and
// |zf''| <= 2 ze zn².
Sgp4Model::LyddaneMarginBounds periodic_bounds(double i2, double i3, double zn, double ze) {
    const double amplitude = std::hypot(i2, i3);
    const double fastest = zn * (1.0 + 2.0 * ze);
    return {0.5 * amplitude * fastest, amplitude * (fastest * fastest + ze * zn * zn)};
}

// The factor of the Kozai-to-Brouwer conversion that depends on eccentricity and inclination alone, taken out so
// that brouwer_to_kozai computes it once for all its iterations: of cos^2 i, 1 - e^2 and its square root, which
// Sgp4Model::init has at hand.
double kozai_factor_of(double cosio2, double omeosq, double rteosq) {
    return 0.75 * wgs72::kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
}

double kozai_factor(double ecc, double incl_deg) {
    const double cosio = std::cos(incl_deg * kDegToRad);
    const double omeosq = 1.0 - ecc * ecc;
    return kozai_factor_of(cosio * cosio, omeosq, std::sqrt(omeosq));
}

double kozai_to_brouwer_with(double d1, double n_kozai) {
    const double no_kozai = n_kozai * kRevPerDayToRadPerMin;
    const double ak = std::pow(kXke / no_kozai, kX2o3);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    return no_kozai / (1.0 + del) / kRevPerDayToRadPerMin;
}

}  // namespace

const Phase kFasx2 = phase(0.13130908), k2Fasx4 = phase(2.0 * 2.8843198), k3Fasx6 = phase(3.0 * 0.37448087);
const Phase kG22 = phase(5.7686396), kG32 = phase(0.95240898), kG44 = phase(1.8014998);
const Phase kG52 = phase(1.0508330), kG54 = phase(4.4108898);

double xke() { return kXke; }

double velocity_unit() { return kVkmPerSec; }

double kozai_to_brouwer(double ecc, double incl_deg, double n_kozai) {
    return kozai_to_brouwer_with(kozai_factor(ecc, incl_deg), n_kozai);
}

double brouwer_to_kozai(double ecc, double incl_deg, double n_brouwer) {
    // n_brouwer = n_kozai / (1 + del(n_kozai)) with del ~ 1e-3: a fixed point converges fast.
    const double d1 = kozai_factor(ecc, incl_deg);
    double n = n_brouwer;
    for (int i = 0; i < 50; ++i) {
        const double next = n * (n_brouwer / kozai_to_brouwer_with(d1, n));
        if (!(std::fabs(next - n) > 1e-15 * std::fabs(n))) return next;
        n = next;
    }
    return n;
}

double mean_motion_to_axis(double n_rev_per_day) {
    return wgs72::kRadius * std::pow(kXke / (n_rev_per_day * kRevPerDayToRadPerMin), kX2o3);
}

double axis_to_mean_motion(double a_km) {
    const double a = a_km / wgs72::kRadius;
    return kXke / (a * std::sqrt(a)) / kRevPerDayToRadPerMin;
}

Sgp4Input brouwer_input(double epoch_ds50, const double kep[6]) {
    Sgp4Input input;
    input.epoch_ds50 = epoch_ds50;
    input.mean_motion = axis_to_mean_motion(kep[0]);
    input.ecc = kep[1];
    input.incl = kep[2];
    input.mean_anomaly = kep[3];
    input.raan = kep[4];
    input.argp = kep[5];
    input.kozai = false;
    return input;
}

const char* sgp4_error_text(int error) {
    switch (error) {
        case kSgp4Ok: return "no error";
        case kSgp4MeanEccentricity: return "mean eccentricity is out of range (below -0.001 or 1 and above)";
        case kSgp4MeanMotion: return "mean motion is not positive";
        case kSgp4PerturbedEccentricity: return "perturbed eccentricity is out of range (below 0 or above 1)";
        case kSgp4SemiLatusRectum: return "semi-latus rectum is negative";
        case kSgp4Decayed: return "satellite has decayed (radius below one Earth radius)";
        case kSgp4NotFinite: return "element set holds a value that is not a finite number";
        case kSgp4StateNotFinite: return "propagation gives a value that is not a finite number";
        case kSgp4BeyondResonanceReach: return "time lies beyond the reach of the resonance integration (1,370 years)";
        default: return "unknown propagation error";
    }
}

int Sgp4Model::init(const Sgp4Input& in) {
    *this = Sgp4Model{};
    const double inputs[] = {in.epoch_ds50, in.mean_motion,  in.ecc,   in.incl, in.raan,
                             in.argp,       in.mean_anomaly, in.bstar, in.agom};
    for (double x : inputs)
        if (!std::isfinite(x)) return kSgp4NotFinite;
    if (in.mean_motion <= 0.0) return kSgp4MeanMotion;
    if (in.ecc < 0.0 || in.ecc >= 1.0) return kSgp4MeanEccentricity;

    const double j2 = wgs72::kJ2, j4 = wgs72::kJ4;
    epoch_ = in.epoch_ds50;
    ecco_ = in.ecc;
    inclo_ = in.incl * kDegToRad;
    nodeo_ = in.raan * kDegToRad;
    argpo_ = in.argp * kDegToRad;
    mo_ = in.mean_anomaly * kDegToRad;
    bstar_ = in.bstar;

    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    cosio_ = std::cos(inclo_);
    sinio_ = std::sin(inclo_);
    const double cosio2 = cosio_ * cosio_;
    // kozai_to_brouwer(in.ecc, in.incl, in.mean_motion) to the bit, without computing its factor's terms again.
    n_brouwer_rev_day_ =
        in.kozai ? kozai_to_brouwer_with(kozai_factor_of(cosio2, omeosq, rteosq), in.mean_motion) : in.mean_motion;
    no_ = n_brouwer_rev_day_ * kRevPerDayToRadPerMin;
    ao_ = std::pow(kXke / no_, kX2o3);
    const double po = ao_ * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao_ * (1.0 - ecco_);
    gsto_ = gmst_1982(epoch_ + 2433281.5);

    // Atmosphere: the density function's reference heights, lowered for low perigees.
    const double ss = 78.0 / wgs72::kRadius + 1.0;
    simple_ = rp < 220.0 / wgs72::kRadius + 1.0;
    double sfour = ss, qzms24 = kQzms2t;
    const double perigee = (rp - 1.0) * wgs72::kRadius;
    if (perigee < 156.0) {
        sfour = perigee < 98.0 ? 20.0 : perigee - 78.0;
        qzms24 = std::pow((120.0 - sfour) / wgs72::kRadius, 4.0);
        sfour = sfour / wgs72::kRadius + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao_ - sfour);
    eta_ = ao_ * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao_ * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * j2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oJ2 * no_ * sinio_ / ecco_;
    x1mth2_ = 1.0 - cosio2;
    cc4_ = 2.0 * no_ * coef1 * ao_ * omeosq *
           (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
            j2 * tsi / (ao_ * psisq) *
                (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    cc5_ = 2.0 * coef1 * ao_ * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates of the mean anomaly, perigee and node.
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * j2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * j2 * pinvsq;
    const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * no_;
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio_;
    nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio_;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    const double den = std::fabs(cosio_ + 1.0) > 1.5e-12 ? 1.0 + cosio_ : 1.5e-12;
    xlcof_ = -0.25 * kJ3oJ2 * sinio_ * (3.0 + 5.0 * cosio_) / den;
    aycof_ = -0.5 * kJ3oJ2 * sinio_;
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    if (kTwoPi / no_ >= 225.0) {
        deep_ = true;
        simple_ = true;
        init_deep_space();
    }

    if (!simple_) {
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4.0 * ao_ * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3.0;
        d3_ = (17.0 * ao_ + sfour) * temp;
        d4_ = 0.5 * temp * ao_ * tsi * (221.0 * ao_ + 31.0 * sfour) * cc1_;
        t3cof_ = d2_ + 2.0 * cc1sq;
        t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
        t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    }

    // Solar radiation pressure of type 4: the orbit-averaged drift of the eccentricity vector under a
    // constant acceleration away from the Sun (direction at the epoch, no shadow):
    // d(e cos w)/dt = k F.Q, d(e sin w)/dt = -k F.N with k = 1.5 sqrt(1 - e^2) / (n a),
    // N the node direction and Q the in-plane normal to it.
    if (in.agom != 0.0) {
        srp_ = true;
        double s[3];
        sun_direction(epoch_ + 2433281.5, s);
        // m/s^2 to Earth radii per minute^2.
        const double accel = kSolarPressure * in.agom * 1.0e-3 / wgs72::kRadius * 3600.0;
        const double f[3] = {-accel * s[0], -accel * s[1], -accel * s[2]};
        const double cn = std::cos(nodeo_), sn = std::sin(nodeo_);
        const double f_n = f[0] * cn + f[1] * sn;
        const double f_q = -f[0] * sn * cosio_ + f[1] * cn * cosio_ + f[2] * sinio_;
        const double k = 1.5 * rteosq / (no_ * ao_);
        srp_ex_ = k * f_q;
        srp_ey_ = -k * f_n;
    }

    double r[3], v[3];
    return propagate(0.0, r, v, nullptr);
}

void Sgp4Model::init_deep_space() {
    constexpr double zes = kZes, zel = kZel;
    constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905, zsings = -0.98088458;
    constexpr double zns = kZns, znl = kZnl;

    // Lunar and solar geometry at the epoch.
    const double nm = no_, em = ecco_;
    const double snodm = std::sin(nodeo_), cnodm = std::cos(nodeo_);
    const double sinomm = std::sin(argpo_), cosomm = std::cos(argpo_);
    const double sinim = sinio_, cosim = cosio_;
    const double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);
    // The Sun and Moon take the epoch as a Julian date, i.e. at that resolution (about 40 microseconds).
    const double day = (epoch_ + 2433281.5) - 2433281.5 + 18261.5;
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = gam + std::atan2(zx, zy) - xnodce;
    const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    // Coefficients of the Sun (first pass) and the Moon (second pass).
    struct Body {
        double s1, s2, s3, s4, s5, s6, s7;
        double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
    } body[2];
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis, zcosh = cnodm, zsinh = snodm;
    double cc = c1ss;
    const double xnoi = 1.0 / nm;
    for (int k = 0; k < 2; ++k) {
        Body& b = body[k];
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;
        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;
        b.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        b.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        b.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        b.z1 = 3.0 * (a1 * a1 + a2 * a2) + b.z31 * emsq;
        b.z2 = 6.0 * (a1 * a3 + a2 * a4) + b.z32 * emsq;
        b.z3 = 3.0 * (a3 * a3 + a4 * a4) + b.z33 * emsq;
        b.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        b.z12 = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        b.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        b.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        b.z22 = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        b.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        b.z1 = b.z1 + b.z1 + betasq * b.z31;
        b.z2 = b.z2 + b.z2 + betasq * b.z32;
        b.z3 = b.z3 + b.z3 + betasq * b.z33;
        b.s3 = cc * xnoi;
        b.s2 = -0.5 * b.s3 / rtemsq;
        b.s4 = b.s3 * rtemsq;
        b.s1 = -15.0 * em * b.s4;
        b.s5 = x1 * x3 + x2 * x4;
        b.s6 = x2 * x3 + x1 * x4;
        b.s7 = x2 * x4 - x1 * x3;
        // The Moon's orientation for the second pass.
        zcosg = zcosgl;
        zsing = zsingl;
        zcosi = zcosil;
        zsini = zsinil;
        zcosh = zcoshl * cnodm + zsinhl * snodm;
        zsinh = snodm * zcoshl - cnodm * zsinhl;
        cc = c1l;
    }
    const Body& sun = body[0];
    const Body& moon = body[1];
    zmol_ = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    zmos_ = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);

    // Periodic coefficients.
    se2_ = 2.0 * sun.s1 * sun.s6;
    se3_ = 2.0 * sun.s1 * sun.s7;
    si2_ = 2.0 * sun.s2 * sun.z12;
    si3_ = 2.0 * sun.s2 * (sun.z13 - sun.z11);
    sl2_ = -2.0 * sun.s3 * sun.z2;
    sl3_ = -2.0 * sun.s3 * (sun.z3 - sun.z1);
    sl4_ = -2.0 * sun.s3 * (-21.0 - 9.0 * emsq) * zes;
    sgh2_ = 2.0 * sun.s4 * sun.z32;
    sgh3_ = 2.0 * sun.s4 * (sun.z33 - sun.z31);
    sgh4_ = -18.0 * sun.s4 * zes;
    sh2_ = -2.0 * sun.s2 * sun.z22;
    sh3_ = -2.0 * sun.s2 * (sun.z23 - sun.z21);
    ee2_ = 2.0 * moon.s1 * moon.s6;
    e3_ = 2.0 * moon.s1 * moon.s7;
    xi2_ = 2.0 * moon.s2 * moon.z12;
    xi3_ = 2.0 * moon.s2 * (moon.z13 - moon.z11);
    xl2_ = -2.0 * moon.s3 * moon.z2;
    xl3_ = -2.0 * moon.s3 * (moon.z3 - moon.z1);
    xl4_ = -2.0 * moon.s3 * (-21.0 - 9.0 * emsq) * zel;
    xgh2_ = 2.0 * moon.s4 * moon.z32;
    xgh3_ = 2.0 * moon.s4 * (moon.z33 - moon.z31);
    xgh4_ = -18.0 * moon.s4 * zel;
    xh2_ = -2.0 * moon.s2 * moon.z22;
    xh3_ = -2.0 * moon.s2 * (moon.z23 - moon.z21);

    // Secular rates from the Sun and the Moon.
    const double inclm = inclo_;
    const bool near_equatorial = inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2;
    const double ses = sun.s1 * zns * sun.s5;
    const double sis = sun.s2 * zns * (sun.z11 + sun.z13);
    const double sls = -zns * sun.s3 * (sun.z1 + sun.z3 - 14.0 - 6.0 * emsq);
    const double sghs = sun.s4 * zns * (sun.z31 + sun.z33 - 6.0);
    double shs = near_equatorial ? 0.0 : -zns * sun.s2 * (sun.z21 + sun.z23);
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;
    dedt_ = ses + moon.s1 * znl * moon.s5;
    didt_ = sis + moon.s2 * znl * (moon.z11 + moon.z13);
    dmdt_ = sls - znl * moon.s3 * (moon.z1 + moon.z3 - 14.0 - 6.0 * emsq);
    const double sghl = moon.s4 * znl * (moon.z31 + moon.z33 - 6.0);
    const double shll = near_equatorial ? 0.0 : -znl * moon.s2 * (moon.z21 + moon.z23);
    domdt_ = sgs + sghl;
    dnodt_ = shs;
    if (sinim != 0.0) {
        domdt_ = domdt_ - cosim / sinim * shll;
        dnodt_ = dnodt_ + shll / sinim;
    }

    // Resonances: synchronous (24 h) and half-day (12 h, eccentric).
    irez_ = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;
    if (irez_ == 0) return;
    const double theta = std::fmod(gsto_, kTwoPi);
    const double aonv = std::pow(nm / kXke, kX2o3);
    const double xpidot = argpdot_ + nodedot_;
    if (irez_ == 2) {
        constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
        constexpr double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
        const double cosisq = cosim * cosim;
        const double e = ecco_, esq = e * e, eoc = e * esq;
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
            if (e > 0.715)
                g520 = -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc;
            else
                g520 = 1464.74 - 4664.75 * e + 3763.64 * esq;
        }
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 =
            9.84375 * sinim *
            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        double t1 = 3.0 * xno2 * ainv2;
        double temp = t1 * root22;
        d2201_ = temp * f220 * g201;
        d2211_ = temp * f221 * g211;
        t1 = t1 * aonv;
        temp = t1 * root32;
        d3210_ = temp * f321 * g310;
        d3222_ = temp * f322 * g322;
        t1 = t1 * aonv;
        temp = 2.0 * t1 * root44;
        d4410_ = temp * f441 * g410;
        d4422_ = temp * f442 * g422;
        t1 = t1 * aonv;
        temp = t1 * root52;
        d5220_ = temp * f522 * g520;
        d5232_ = temp * f523 * g532;
        temp = 2.0 * t1 * root54;
        d5421_ = temp * f542 * g521;
        d5433_ = temp * f543 * g533;
        xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
        xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - kRptim) - no_;
    } else {
        constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        const double d1 = 3.0 * nm * nm * aonv * aonv;
        del2_ = 2.0 * d1 * f220 * g200 * q22;
        del3_ = 3.0 * d1 * f330 * g300 * q33 * aonv;
        del1_ = d1 * f311 * g310 * q31 * aonv;
        xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
        xfact_ = mdot_ + xpidot - kRptim + dmdt_ + domdt_ + dnodt_ - no_;
    }
}

void Sgp4Model::deep_secular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                             double& nm) const {
    em += dedt_ * t;
    inclm += didt_ * t;
    argpm += domdt_ * t;
    nodem += dnodt_ * t;
    mm += dmdt_ * t;
    if (irez_ == 0) return;

    constexpr double step = kResonanceStep, step2 = 259200.0;
    const double theta = std::fmod(gsto_ + t * kRptim, kTwoPi);

    // Euler-Maclaurin integration from the epoch in 720-minute steps; always restarted, so the
    // result depends on t alone.
    const double delt = t > 0.0 ? step : -step;
    double atime = 0.0, xni = no_, xli = xlamo_;
    double xndt, xldot, xnddt, ft;
    for (;;) {
        // The resonance terms are sines and cosines of sums of multiples of xli and xomi less constant
        // phases: built from one sine and cosine of each by the addition theorems.
        const double sl = std::sin(xli), cl = std::cos(xli);
        const double s2l = 2.0 * sl * cl, c2l = cl * cl - sl * sl;
        if (irez_ != 2) {
            const double s3l = sl * c2l + cl * s2l, c3l = cl * c2l - sl * s2l;
            const Phase p1 = shifted(sl, cl, kFasx2), p2 = shifted(s2l, c2l, k2Fasx4), p3 = shifted(s3l, c3l, k3Fasx6);
            xndt = del1_ * p1.s + del2_ * p2.s + del3_ * p3.s;
            xldot = xni + xfact_;
            xnddt = del1_ * p1.c + 2.0 * del2_ * p2.c + 3.0 * del3_ * p3.c;
            xnddt = xnddt * xldot;
        } else {
            const double xomi = argpo_ + argpdot_ * atime;
            const double so = std::sin(xomi), co = std::cos(xomi);
            const double s2o = 2.0 * so * co, c2o = co * co - so * so;
            // 2o + l, o + l, -o + l, 2o + 2l, o + 2l, -o + 2l.
            const double s_2o_l = s2o * cl + c2o * sl, c_2o_l = c2o * cl - s2o * sl;
            const double s_o_l = so * cl + co * sl, c_o_l = co * cl - so * sl;
            const double s_mo_l = sl * co - cl * so, c_mo_l = cl * co + sl * so;
            const double s_2o_2l = s2o * c2l + c2o * s2l, c_2o_2l = c2o * c2l - s2o * s2l;
            const double s_o_2l = so * c2l + co * s2l, c_o_2l = co * c2l - so * s2l;
            const double s_mo_2l = s2l * co - c2l * so, c_mo_2l = c2l * co + s2l * so;
            const Phase a1 = shifted(s_2o_l, c_2o_l, kG22), a2 = shifted(sl, cl, kG22);
            const Phase a3 = shifted(s_o_l, c_o_l, kG32), a4 = shifted(s_mo_l, c_mo_l, kG32);
            const Phase a5 = shifted(s_2o_2l, c_2o_2l, kG44), a6 = shifted(s2l, c2l, kG44);
            const Phase a7 = shifted(s_o_l, c_o_l, kG52), a8 = shifted(s_mo_l, c_mo_l, kG52);
            const Phase a9 = shifted(s_o_2l, c_o_2l, kG54), a10 = shifted(s_mo_2l, c_mo_2l, kG54);
            xndt = d2201_ * a1.s + d2211_ * a2.s + d3210_ * a3.s + d3222_ * a4.s + d4410_ * a5.s + d4422_ * a6.s +
                   d5220_ * a7.s + d5232_ * a8.s + d5421_ * a9.s + d5433_ * a10.s;
            xldot = xni + xfact_;
            xnddt = d2201_ * a1.c + d2211_ * a2.c + d3210_ * a3.c + d3222_ * a4.c + d5220_ * a7.c + d5232_ * a8.c +
                    2.0 * (d4410_ * a5.c + d4422_ * a6.c + d5421_ * a9.c + d5433_ * a10.c);
            xnddt = xnddt * xldot;
        }
        // A time that is not finite ends the integration at once (its state is not finite either) rather than
        // stepping towards it forever.
        if (!(std::fabs(t - atime) >= step) || std::isinf(t)) {
            ft = t - atime;
            break;
        }
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
    }
    nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    if (irez_ != 1)
        mm = xl - 2.0 * nodem + 2.0 * theta;
    else
        mm = xl - nodem - argpm + theta;
    const double dndt = nm - no_;
    nm = no_ + dndt;
}

struct Sgp4Model::Phases {
    BodyPhase sun, moon;
};

Sgp4Model::Phases Sgp4Model::phases(double t) const {
    return {body_phase(zmos_ + kZns * t, kZes), body_phase(zmol_ + kZnl * t, kZel)};
}

Sgp4Model::Periodics Sgp4Model::periodics(const Phases& at) const {
    const BodyPhase& sun = at.sun;
    const double ses = se2_ * sun.f2 + se3_ * sun.f3;
    const double sis = si2_ * sun.f2 + si3_ * sun.f3;
    const double sls = sl2_ * sun.f2 + sl3_ * sun.f3 + sl4_ * sun.sinzf;
    const double sghs = sgh2_ * sun.f2 + sgh3_ * sun.f3 + sgh4_ * sun.sinzf;
    const double shs = sh2_ * sun.f2 + sh3_ * sun.f3;
    const BodyPhase& moon = at.moon;
    const double sel = ee2_ * moon.f2 + e3_ * moon.f3;
    const double sil = xi2_ * moon.f2 + xi3_ * moon.f3;
    const double sll = xl2_ * moon.f2 + xl3_ * moon.f3 + xl4_ * moon.sinzf;
    const double sghl = xgh2_ * moon.f2 + xgh3_ * moon.f3 + xgh4_ * moon.sinzf;
    const double shll = xh2_ * moon.f2 + xh3_ * moon.f3;
    return {ses + sel, sis + sil, sls + sll, sghs + sghl, shs + shll};
}

double Sgp4Model::mean_node(double t) const {
    // As propagate() and deep_secular() compute it.
    const double nodedf = nodeo_ + nodedot_ * t;
    double nodem = nodedf + nodecf_ * (t * t);
    nodem += dnodt_ * t;
    return nodem;
}

namespace {

// Lyddane's form of the perturbed node: the direction that lies sin ip + pinc cos ip along the mean node xnoh
// (reduced to a turn) and ph beside it, taken within half a turn of xnoh.
double lyddane_perturbed_node(double xnoh, double sinip, double cosip, double pinc, double ph) {
    const double sinop = std::sin(xnoh), cosop = std::cos(xnoh);
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    const double dalf = ph * cosop + pinc * cosip * sinop;
    const double dbet = -ph * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    double nodep = std::atan2(alfdp, betdp);
    if (std::fabs(xnoh - nodep) > kPi) nodep = nodep < xnoh ? nodep + kTwoPi : nodep - kTwoPi;
    return nodep;
}

}  // namespace

void Sgp4Model::deep_periodics(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp,
                               double& sinip, double& cosip) const {
    const Periodics p = periodics(phases(t));
    double pgh = p.pgh;
    double ph = p.ph;

    inclp = inclp + p.pinc;
    ep = ep + p.pe;
    sinip = std::sin(inclp);
    cosip = std::cos(inclp);
    if (inclp >= 0.2) {
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + p.pl;
    } else {
        // Lyddane's form for small inclinations.
        nodep = std::fmod(nodep, kTwoPi);
        double xls = mp + argpp + cosip * nodep;
        const double dls = p.pl + pgh - p.pinc * nodep * sinip;
        xls = xls + dls;
        nodep = lyddane_perturbed_node(nodep, sinip, cosip, p.pinc, ph);
        mp = mp + p.pl;
        argpp = xls - mp - cosip * nodep;
    }
}

Sgp4Model::LyddaneMargin Sgp4Model::lyddane_margin(double t) const {
    if (!deep_) return {0.0, 0.0};
    const Phases at = phases(t);
    // The inclination as deep_secular and deep_periodics compute it.
    const double inclm = inclo_ + didt_ * t;
    const double inclp = inclm + periodics(at).pinc;
    const double slope =
        didt_ + periodic_rate(si2_, si3_, at.sun, kZns, kZes) + periodic_rate(xi2_, xi3_, at.moon, kZnl, kZel);
    return {inclp - 0.2, slope};
}

Sgp4Model::LyddaneMarginBounds Sgp4Model::lyddane_margin_bounds() const {
    if (!deep_) return {0.0, 0.0};
    const LyddaneMarginBounds sun = periodic_bounds(si2_, si3_, kZns, kZes);
    const LyddaneMarginBounds moon = periodic_bounds(xi2_, xi3_, kZnl, kZel);
    return {std::abs(didt_) + sun.slope + moon.slope, sun.curvature + moon.curvature};
}

Sgp4Model::LyddaneNode Sgp4Model::lyddane_node(double t) const {
    if (!deep_) return {};
    const Phases at = phases(t);
    const Periodics p = periodics(at);
    // The inclination, its sine and cosine, and the reduced mean node as propagate() and deep_periodics compute them.
    const double inclp = (inclo_ + didt_ * t) + p.pinc;
    const double sinip = std::sin(inclp), cosip = std::cos(inclp);
    const double node = mean_node(t);
    const double xnoh = std::fmod(node, kTwoPi);
    return {sinip + p.pinc * cosip,
            p.ph,
            periodic_rate(sh2_, sh3_, at.sun, kZns, kZes) + periodic_rate(xh2_, xh3_, at.moon, kZnl, kZel),
            node,
            nodedot_ + dnodt_ + 2.0 * nodecf_ * t,
            lyddane_perturbed_node(xnoh, sinip, cosip, p.pinc, p.ph) > xnoh,
            std::round((node - xnoh) / kTwoPi)};
}

Sgp4Model::LyddaneNodeBounds Sgp4Model::lyddane_node_bounds() const {
    if (!deep_) return {};
    // along = sin ip + pinc cos ip changes at most as |ip'|(1 + |pinc|) + |pinc'|, the periodic term pinc being at
    // most a quarter of the hypotenuse of its two coefficients for each body.
    const LyddaneMarginBounds inclination = lyddane_margin_bounds();
    const LyddaneMarginBounds pinc_sun = periodic_bounds(si2_, si3_, kZns, kZes);
    const LyddaneMarginBounds pinc_moon = periodic_bounds(xi2_, xi3_, kZnl, kZel);
    const double largest_pinc = 0.25 * (std::hypot(si2_, si3_) + std::hypot(xi2_, xi3_));
    const LyddaneMarginBounds ph_sun = periodic_bounds(sh2_, sh3_, kZns, kZes);
    const LyddaneMarginBounds ph_moon = periodic_bounds(xh2_, xh3_, kZnl, kZel);
    return {inclination.slope * (1.0 + largest_pinc) + pinc_sun.slope + pinc_moon.slope,
            ph_sun.slope + ph_moon.slope, ph_sun.curvature + ph_moon.curvature, 2.0 * std::abs(nodecf_)};
}

int Sgp4Model::propagate(double t, double r[3], double v[3], Sgp4Mean* mean) const {
    if (irez_ != 0 && std::fabs(t) > kResonanceReach && std::isfinite(t)) return kSgp4BeyondResonanceReach;
    const double j2 = wgs72::kJ2;
    // Secular gravity and drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + nodecf_ * t2;
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    if (!simple_) {
        const double delomg = omgcof_ * t;
        double sinmm = std::sin(xmdf), cosmm = std::cos(xmdf);
        const double delmtemp = 1.0 + eta_ * cosmm;
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        if (std::fabs(temp) <= kSmallAngle)
            turn(temp, sinmm, cosmm);
        else
            sinmm = std::sin(mm);
        tempe = tempe + bstar_ * cc5_ * (sinmm - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    double nm = no_;
    double em = ecco_;
    double inclm = inclo_;
    if (deep_) deep_secular(t, em, argpm, inclm, mm, nodem, nm);
    if (!(nm > 0.0)) return kSgp4MeanMotion;

    double am = ao_;
    if (nm != no_) {
        const double x = kXke / nm;
        am = std::cbrt(x * x);
    }
    am = am * tempa * tempa;
    nm = kXke / (am * std::sqrt(am));
    em = em - tempe;
    if (srp_) {
        const double ex = em * std::cos(argpm) + srp_ex_ * t;
        const double ey = em * std::sin(argpm) + srp_ey_ * t;
        const double argp = std::atan2(ey, ex);
        em = std::sqrt(ex * ex + ey * ey);
        mm = mm + (argpm - argp);  // keeps the mean longitude
        argpm = argp;
    }
    // Elements far outside the model's range overflow its coefficients: a mean motion of 1e87 rev/day gives
    // infinite secular rates, and so NaN elements already at the epoch.
    for (double x : {am, em, inclm, mm, argpm, nodem})
        if (!std::isfinite(x)) return kSgp4StateNotFinite;
    // Each test below is also written so that NaN fails it.
    if (!(em < 1.0 && em >= -0.001)) return kSgp4MeanEccentricity;
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + no_ * templ;
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, kTwoPi);
    argpm = std::fmod(argpm, kTwoPi);
    xlm = std::fmod(xlm, kTwoPi);
    mm = std::fmod(xlm - argpm - nodem, kTwoPi);
    if (mean) *mean = {am, em, inclm, nodem, argpm, mm, nm};

    // Lunar-solar periodics.
    double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    double sinip = sinio_, cosip = cosio_;
    double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deep_) {
        deep_periodics(t, ep, xincp, nodep, argpp, mp, sinip, cosip);
        if (xincp < 0.0) {
            xincp = -xincp;
            sinip = -sinip;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
        }
        if (!(ep >= 0.0 && ep <= 1.0)) return kSgp4PerturbedEccentricity;
        aycof = -0.5 * kJ3oJ2 * sinip;
        const double den = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
        xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / den;
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the modified eccentric longitude.
    // Newton steps of at most 0.95 rad; the sine and cosine of the last iterate but one serve, and small
    // steps turn them by series.
    const double u = std::fmod(xl - nodep, kTwoPi);
    double eo1 = u, sineo1 = std::sin(u), coseo1 = std::cos(u);
    for (int ktr = 1;; ++ktr) {
        double tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
        if (std::fabs(tem5) < 1.0e-12 || ktr == 10) break;
        if (std::fabs(tem5) <= kSmallAngle) {
            turn(tem5, sineo1, coseo1);
        } else {
            sineo1 = std::sin(eo1);
            coseo1 = std::cos(eo1);
        }
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    if (!(pl >= 0.0)) return kSgp4SemiLatusRectum;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * j2 * temp;
    const double temp2 = temp1 * temp;
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    const double dsu = -0.25 * temp2 * x7thm1 * sin2u;
    const double dnode = 1.5 * temp2 * cosip * sin2u;
    const double dinc = 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    // Orientation: the short-period corrections turn the argument of latitude, node and inclination.
    double sinsu, cossu, snod, cnod, sini = sinip, cosi = cosip;
    if (std::fabs(dsu) <= kSmallAngle) {
        const double norm = 1.0 / std::sqrt(sinu * sinu + cosu * cosu);
        sinsu = sinu * norm;
        cossu = cosu * norm;
        turn(dsu, sinsu, cossu);
    } else {
        const double su = std::atan2(sinu, cosu) + dsu;
        sinsu = std::sin(su);
        cossu = std::cos(su);
    }
    const double xnode = nodep + dnode;
    snod = std::sin(xnode);
    cnod = std::cos(xnode);
    if (std::fabs(dinc) <= kSmallAngle) {
        turn(dinc, sini, cosi);
    } else {
        sini = std::sin(xincp + dinc);
        cosi = std::cos(xincp + dinc);
    }
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;
    r[0] = (mrt * ux) * wgs72::kRadius;
    r[1] = (mrt * uy) * wgs72::kRadius;
    r[2] = (mrt * uz) * wgs72::kRadius;
    v[0] = (mvt * ux + rvdot * vx) * kVkmPerSec;
    v[1] = (mvt * uy + rvdot * vy) * kVkmPerSec;
    v[2] = (mvt * uz + rvdot * vz) * kVkmPerSec;
    if (mrt < 1.0) return kSgp4Decayed;
    // A NaN radius passes the decay test above.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(r[i]) || !std::isfinite(v[i])) return kSgp4StateNotFinite;
    return kSgp4Ok;
}

}  // namespace saal_standin
