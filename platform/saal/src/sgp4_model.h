// SGP4/SDP4 analytic propagation ("improved" mode), WGS-72 constants throughout.
#pragma once

#include <cstdint>

#include "internal.h"

namespace saal_standin {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
inline constexpr double kMinutesPerDay = 1440.0;
// Revolutions per day to radians per minute.
inline constexpr double kRevPerDayToRadPerMin = kTwoPi / kMinutesPerDay;
// B* = B-term / kBTermPerBStar (B-term in m^2/kg, B* in 1/Earth radii).
inline constexpr double kBTermPerBStar = 12.741621;

// sqrt(mu) in Earth radii^1.5 per minute.
double xke();

// Constants of the propagation that the scalar model and its vector form (sgp4_lanes.cpp) share.
inline constexpr double kJ3oJ2 = wgs72::kJ3 / wgs72::kJ2;
// Earth rotation rate, radians per minute.
inline constexpr double kRptim = 4.37526908801129966e-3;
// Angles up to this are turned by series instead of new sines and cosines.
inline constexpr double kSmallAngle = 0.12;
// The apparent orbits of the Sun and the Moon: mean motions (rad/min) and eccentricities.
inline constexpr double kZns = 1.19459e-5, kZes = 0.01675, kZnl = 1.5835218e-4, kZel = 0.05490;
// The resonance integration of 12- and 24-hour orbits steps from the epoch to every time anew, 720 minutes a step.
// A million steps (about 1,370 years) take a few hundredths of a second; a time farther out is refused rather than
// stepped towards for hours, or for ever once a step no longer changes the running time.
inline constexpr double kResonanceStep = 720.0;                    // minutes
inline constexpr double kResonanceReach = 1.0e6 * kResonanceStep;  // minutes
// km/s per Earth radius per minute.
double velocity_unit();

// A phase and its sine and cosine.
struct Phase {
    double s, c;
};
// Phases of the resonance terms: 24 h (fasx) and 12 h (g).
extern const Phase kFasx2, k2Fasx4, k3Fasx6, kG22, kG32, kG44, kG52, kG54;

// Brouwer mean motion of a Kozai mean motion (both rev/day); angles in degrees.
double kozai_to_brouwer(double ecc, double incl_deg, double n_kozai);
// Inverse of kozai_to_brouwer, iterated to machine precision.
double brouwer_to_kozai(double ecc, double incl_deg, double n_brouwer);
// Semi-major axis (km) of a mean motion (rev/day), and back.
double mean_motion_to_axis(double n_rev_per_day);
double axis_to_mean_motion(double a_km);

// What the model starts from: mean elements at the epoch (degrees, rev/day).
struct Sgp4Input {
    double epoch_ds50 = 0.0;   // UTC day count since 1950
    double mean_motion = 0.0;  // rev/day, Kozai for type 0, Brouwer otherwise
    double ecc = 0.0;
    double incl = 0.0;
    double raan = 0.0;
    double argp = 0.0;
    double mean_anomaly = 0.0;
    double bstar = 0.0;  // 1/Earth radii
    double agom = 0.0;   // m^2/kg, solar-radiation-pressure term of type 4
    bool kozai = true;   // mean motion is Kozai's (type 0)
};

// The input of mean Keplerian elements in the library's order (a km, e, i, M, node, perigee in degrees) at
// an epoch: the Brouwer mean motion of the axis, no drag.
Sgp4Input brouwer_input(double epoch_ds50, const double kep[6]);

// Mean elements after the secular and resonance update, before the periodics.
struct Sgp4Mean {
    double a = 0.0;  // Earth radii
    double ecc = 0.0;
    double incl = 0.0;          // radians
    double raan = 0.0;          // radians
    double argp = 0.0;          // radians
    double mean_anomaly = 0.0;  // radians
    double mean_motion = 0.0;   // radians per minute
};

// Error conditions of the model (0 is success).
enum Sgp4Error : int {
    kSgp4Ok = 0,
    kSgp4MeanEccentricity = 1,
    kSgp4MeanMotion = 2,
    kSgp4PerturbedEccentricity = 3,
    kSgp4SemiLatusRectum = 4,
    kSgp4Decayed = 6,
    kSgp4NotFinite = 8,
    kSgp4StateNotFinite = 9,
    kSgp4BeyondResonanceReach = 10,
};
const char* sgp4_error_text(int error);

// One initialised satellite: everything that does not depend on the time is computed once.
// propagate() is const and touches nothing shared, so one model serves any number of threads.
class Sgp4Model {
public:
    // Fills the model; returns an Sgp4Error when the elements cannot be propagated at the epoch.
    int init(const Sgp4Input& input);

    // Position (km) and velocity (km/s) at `tsince` minutes from the epoch; `mean` may be null.
    int propagate(double tsince, double r[3], double v[3], Sgp4Mean* mean) const;

    double epoch_ds50() const { return epoch_; }
    // Minutes from the epoch of a UTC day count, as the library's propagations take them.
    double minutes_since_epoch(double ds50) const { return (ds50 - epoch_) * kMinutesPerDay; }
    double brouwer_mean_motion() const { return n_brouwer_rev_day_; }
    bool deep_space() const { return deep_; }

    // Deep space: the perturbed inclination at `tsince` minutes from the epoch less 0.2 rad (`value`, computed as
    // propagate() computes that inclination, to the bit) and its rate (`slope`, per minute). Where the value is
    // negative the lunar-solar periodics take Lyddane's form; the two forms give different positions, so the
    // position jumps where its sign changes. Zero for a near-Earth model.
    struct LyddaneMargin {
        double value, slope;
    };
    LyddaneMargin lyddane_margin(double tsince) const;
    // Bounds of the margin's first and second derivatives over all times (per minute, per minute squared), from
    // the secular rate of the inclination and the amplitudes and rates of its solar and lunar periodic terms.
    struct LyddaneMarginBounds {
        double slope, curvature;
    };
    LyddaneMarginBounds lyddane_margin_bounds() const;

    // Deep space, the node in Lyddane's form at `tsince` minutes from the epoch (each computed as propagate()
    // computes it, to the bit). There the perturbed node is the direction that lies `along` = sin ip + pinc cos ip
    // from the mean node and `across` = ph beside it, taken within half a turn of the mean node reduced to a turn:
    // it turns a whole turn at once where that direction passes opposite the mean node (`across` changes sign while
    // `along` is negative), and the reduced mean node does where the mean node passes a whole number of turns other
    // than none. At either the position jumps, by a·2π(1 - cos ip) along the track at the first (metres for an
    // inclination of a hundredth of a degree) and by a·2π·pinc·sin ip at the second.
    struct LyddaneNode {
        double along;         // sin ip + pinc cos ip
        double across;        // ph
        double across_slope;  // per minute
        double mean_node;     // before its reduction to a turn (rad)
        double mean_node_slope;  // per minute
        bool above;           // the perturbed node lies above the reduced mean node
        double turns;         // the whole turns that the reduction takes off the mean node
    };
    LyddaneNode lyddane_node(double tsince) const;
    // Bounds over all times of the rate of `along` and of the rate and the second derivative of `across` (per
    // minute, per minute squared), and the second derivative of the mean node, which is constant.
    struct LyddaneNodeBounds {
        double along_slope, across_slope, across_curvature, mean_node_curvature;
    };
    LyddaneNodeBounds lyddane_node_bounds() const;

private:
    // The vector form reads the coefficients lane by lane.
    friend struct Sgp4Lanes;

    void init_deep_space();
    void deep_secular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem, double& nm) const;
    // The apparent orbits of the Sun and the Moon at t minutes from the epoch.
    struct Phases;
    Phases phases(double t) const;
    // The lunar-solar periodic terms at those phases: of eccentricity, inclination, mean anomaly, argument of
    // perigee and node.
    struct Periodics {
        double pe, pinc, pl, pgh, ph;
    };
    Periodics periodics(const Phases& at) const;
    // The mean node at t before its reduction to a turn (deep space).
    double mean_node(double t) const;
    // Applies the lunar-solar periodics; also gives the sine and cosine of the new inclination.
    void deep_periodics(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp, double& sinip,
                        double& cosip) const;

    // Elements at the epoch (radians, radians per minute).
    double epoch_ = 0.0, n_brouwer_rev_day_ = 0.0;
    double ecco_ = 0.0, inclo_ = 0.0, nodeo_ = 0.0, argpo_ = 0.0, mo_ = 0.0, no_ = 0.0, bstar_ = 0.0;
    double ao_ = 0.0, cosio_ = 0.0, sinio_ = 0.0, gsto_ = 0.0;
    bool deep_ = false, simple_ = false;

    // Secular rates and drag.
    double mdot_ = 0.0, argpdot_ = 0.0, nodedot_ = 0.0, nodecf_ = 0.0;
    double cc1_ = 0.0, cc4_ = 0.0, cc5_ = 0.0, t2cof_ = 0.0;
    double d2_ = 0.0, d3_ = 0.0, d4_ = 0.0, t3cof_ = 0.0, t4cof_ = 0.0, t5cof_ = 0.0;
    double omgcof_ = 0.0, xmcof_ = 0.0, eta_ = 0.0, delmo_ = 0.0, sinmao_ = 0.0;
    // Long- and short-period coefficients for the epoch inclination (near-Earth).
    double aycof_ = 0.0, xlcof_ = 0.0, con41_ = 0.0, x1mth2_ = 0.0, x7thm1_ = 0.0;

    // Solar-radiation pressure (type 4): drift of (e cos w, e sin w) per minute.
    bool srp_ = false;
    double srp_ex_ = 0.0, srp_ey_ = 0.0;

    // Deep space: lunar-solar periodics.
    double e3_ = 0, ee2_ = 0, se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0, sh3_ = 0;
    double si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0, xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0;
    double xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0, zmol_ = 0, zmos_ = 0;
    // Deep space: lunar-solar secular rates.
    double dedt_ = 0, didt_ = 0, dmdt_ = 0, domdt_ = 0, dnodt_ = 0;
    // Deep space: resonance (1 synchronous, 2 half-day).
    int irez_ = 0;
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0;
    double d5220_ = 0, d5232_ = 0, d5421_ = 0, d5433_ = 0, del1_ = 0, del2_ = 0, del3_ = 0;
    double xfact_ = 0, xlamo_ = 0;
};

}  // namespace saal_standin
