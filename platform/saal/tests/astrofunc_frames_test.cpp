// Frames, geodesy, topocentric angles, equinox rotations, Sun and Moon.
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "saal_standin/saal.h"

namespace {

using V3 = std::array<double, 3>;

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr double kJd0 = 2433281.5;  // Julian date of day count 0

struct State {
    V3 r, v;
};

double norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
double distance(const V3& a, const V3& b) { return norm({a[0] - b[0], a[1] - b[1], a[2] - b[2]}); }
// Angle between two vectors in arcseconds.
double angle_arcsec(const V3& a, const V3& b) {
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (norm(a) * norm(b));
    const V3 x = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(norm(x) / (norm(a) * norm(b)), c) / kDeg * 3600.0;
}

double theta_of_utc(double ds50) { return ThetaGrnwchFK5(UTCToUT1(ds50)); }

// Test states: low, Molniya-like, geostationary, retrograde.
const State kStates[] = {
    {{-4572.132, 3671.845, 3902.610}, {-4.8114, -5.6107, 0.4112}},
    {{-1520.7, 8912.4, 24018.3}, {-2.9871, -1.2093, 0.1562}},
    {{42164.0, 1200.5, -350.25}, {-0.0875, 3.0747, 0.0123}},
    {{6878.1, -12.4, 30.2}, {0.012, -1.3221, -7.4952}},
};
const double kEpochs[] = {2834.8115046296298, 18263.5, 27103.270978009259, 31411.999988425927};

// Greenwich angle and TEME -> ITRS made once with skyfield 1.55 (theta_GMST1982 of a two-part Julian
// date; the TEME and itrs frame objects, a timescale with constant delta T so that UT1 = UTC, no polar
// motion).
TEST(Frames, GreenwichAngleIsIau1982Gmst) {
    struct Case {
        double ds50_ut1, gmst;
    } const cases[] = {
        {2834.8115046296298, 5.3294706197394097},
        {14792.0, 4.8657299400689471},
        {27103.270978009259, 4.7282663711371233},
        {31411.999988425927, 1.7495335090864084},
    };
    for (const auto& c : cases) EXPECT_NEAR(ThetaGrnwchFK5(c.ds50_ut1), c.gmst, 1e-11) << c.ds50_ut1;
}

TEST(Frames, TemeToEfgMatchesSkyfieldItrs) {
    struct Case {
        double ds50;
        State teme;
        V3 r, v;
    } const cases[] = {
        {27103.270978009259,
         kStates[0],
         {-3743.9726655361455, -4513.2588457972079, 3902.6099999999678},
         {5.2044915163225935, -4.6268582972750112, 0.41120000000002049}},
        {18263.5,
         kStates[2],
         {6474.7336010423815, 41681.193853409888, -350.24999999990814},
         {-4.4160102315974917e-05, 5.0700920573970947e-05, 0.012299999999982351}},
    };
    // skyfield turns velocities with the constant Earth rate 7.292115e-5 rad/s; ours is the rate of the
    // 1982 angle itself, so the oracle's velocity is corrected by the difference times z x r.
    const double rate_difference = 2.0 * kPi / 86400.0 * (1.0 + 8640184.812866 / 3155760000.0) - 7.292115e-5;
    for (const auto& c : cases) {
        V3 r, v;
        ECIToEFGTime(c.ds50, c.teme.r.data(), c.teme.v.data(), r.data(), v.data());
        const V3 expected_v = {c.v[0] + rate_difference * c.r[1], c.v[1] - rate_difference * c.r[0], c.v[2]};
        EXPECT_LT(distance(r, c.r), 1e-6) << c.ds50;         // 1 mm
        EXPECT_LT(distance(v, expected_v), 1e-9) << c.ds50;  // 1 um/s
    }
}

// r_J2000 = (Rz(eqeq94) N80 P76)^T r_TEME with TT from the UTC day count.
State expected_teme_to_j2000(double ds50_utc, const State& s) {
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    eraUtctai(kJd0, ds50_utc, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    double npb[3][3];
    eraPnm80(tt1, tt2, npb);
    eraRz(eraEqeq94(tt1, tt2), npb);
    State out;
    double r[3] = {s.r[0], s.r[1], s.r[2]}, v[3] = {s.v[0], s.v[1], s.v[2]};
    eraTrxp(npb, r, out.r.data());
    eraTrxp(npb, v, out.v.data());
    return out;
}

TEST(Frames, TemeToJ2000MatchesIau1976And1980Matrices) {
    for (double t : kEpochs) {
        for (const auto& s : kStates) {
            const State expected = expected_teme_to_j2000(t, s);
            State got;
            RotDateToJ2K(0, 106, UTCToTAI(t), s.r.data(), s.v.data(), got.r.data(), got.v.data());
            EXPECT_LT(distance(got.r, expected.r), 1e-9 * norm(s.r)) << t;
            EXPECT_LT(distance(got.v, expected.v), 1e-9 * norm(s.v)) << t;
            // J2000 is not the date frame: the rotation is real (decades of precession).
            if (std::abs(t - 18263.5) > 3000) {
                EXPECT_GT(angle_arcsec(got.r, s.r), 60.0);
            }
        }
    }
}

using Conversion = void (*)(double, const double*, const double*, double*, double*);

void teme_to_j2000(double t, const double* r, const double* v, double* ro, double* vo) {
    RotDateToJ2K(0, 106, UTCToTAI(t), r, v, ro, vo);
}
void j2000_to_teme(double t, const double* r, const double* v, double* ro, double* vo) {
    RotJ2KToDate(0, 106, UTCToTAI(t), r, v, ro, vo);
}
void teme_to_ecr(double t, const double* r, const double* v, double* ro, double* vo) {
    double r1[3], v1[3];
    ECIToEFGTime(t, r, v, r1, v1);
    EFGToECRTime(t, r1, v1, ro, vo);
}
void ecr_to_teme(double t, const double* r, const double* v, double* ro, double* vo) {
    double r1[3], v1[3];
    ECRToEFGTime(t, r, v, r1, v1);
    EFGToECITime(t, r1, v1, ro, vo);
}

TEST(Frames, RoundTripsFromTemeThroughEachFrame) {
    struct Pair {
        const char* name;
        Conversion there, back;
    } const pairs[] = {
        {"EFG", ECIToEFGTime, EFGToECITime},
        {"ECR", teme_to_ecr, ecr_to_teme},
        {"J2000", teme_to_j2000, j2000_to_teme},
    };
    for (const auto& p : pairs) {
        for (double t : kEpochs) {
            for (const auto& s : kStates) {
                State mid, back;
                p.there(t, s.r.data(), s.v.data(), mid.r.data(), mid.v.data());
                p.back(t, mid.r.data(), mid.v.data(), back.r.data(), back.v.data());
                EXPECT_LT(distance(back.r, s.r), 1e-12 * norm(s.r)) << p.name << " " << t;
                EXPECT_LT(distance(back.v, s.v), 1e-12 * norm(s.v) + 1e-15) << p.name << " " << t;
                // Rotations keep the radius.
                EXPECT_NEAR(norm(mid.r), norm(s.r), 1e-12 * norm(s.r)) << p.name;
            }
        }
    }
}

TEST(Frames, EcrIsEfgTurnedByThePoleOfTheTimeConstants) {
    // A pole of (0.2", 0.35") everywhere from 1950 on.
    const std::string path = testing::TempDir() + "/pole_time_constants.dat";
    std::ofstream(path) << "ORVANTIS-TIME-CONSTANTS 1\n1950-01-01 0 0 0.2 0.35\n";
    ASSERT_EQ(TConLoadFile(path.c_str()), 0);
    for (double t : kEpochs) {
        double xp = 0.0, yp = 0.0;
        double w[3][3];
        saal_standin::polar_motion(t, xp, yp);
        ASSERT_EQ(xp, 0.2);
        ASSERT_EQ(yp, 0.35);
        eraPom00(xp * kDeg / 3600.0, yp * kDeg / 3600.0, 0.0, w);
        for (const auto& s : kStates) {
            State ecr;
            EFGToECRTime(t, s.r.data(), s.v.data(), ecr.r.data(), ecr.v.data());
            double r[3] = {s.r[0], s.r[1], s.r[2]}, expected[3];
            eraRxp(w, r, expected);
            EXPECT_LT(distance(ecr.r, {expected[0], expected[1], expected[2]}), 1e-12 * norm(s.r));
        }
    }
    // Back to no time constants for the other tests of this process.
    std::ofstream(path, std::ios::trunc) << "ORVANTIS-TIME-CONSTANTS 1\n";
    ASSERT_EQ(TConLoadFile(path.c_str()), 0);
}

// What turns between J2000 and the frame of date at one UTC day count: the states both ways and a direction both
// ways, as one row of numbers.
std::vector<double> rotations_at(double t) {
    std::vector<double> row;
    const double tai = UTCToTAI(t);
    for (const auto& s : kStates) {
        V3 r, v;
        RotDateToJ2K(0, 106, tai, s.r.data(), s.v.data(), r.data(), v.data());
        row.insert(row.end(), {r[0], r[1], r[2], v[0], v[1], v[2]});
        RotJ2KToDate(0, 106, tai, s.r.data(), s.v.data(), r.data(), v.data());
        row.insert(row.end(), {r[0], r[1], r[2], v[0], v[1], v[2]});
    }
    double ra = 0.0, dec = 0.0;
    RotRADec_DateToEqnx(106, 2, t, 123.4, -45.6, &ra, &dec);
    row.insert(row.end(), {ra, dec});
    RotRADec_EqnxToDate(106, 2, t, 123.4, -45.6, &ra, &dec);
    row.insert(row.end(), {ra, dec});
    return row;
}

// A minute grid that shares its day counts, and the test epochs.
std::vector<double> rotation_days() {
    std::vector<double> days(std::begin(kEpochs), std::end(kEpochs));
    for (int k = 0; k < 40; ++k) days.push_back(21450.0 + k / 1440.0);
    return days;
}

// The rows of each day count on a thread of its own, which meets the day count for the first time.
std::vector<std::vector<double>> rotations_computed_anew(const std::vector<double>& days) {
    std::vector<std::vector<double>> rows(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) std::thread([&] { rows[i] = rotations_at(days[i]); }).join();
    return rows;
}

// More day counts than a thread keeps the matrices of.
void meet_many_other_days() {
    const V3 r = {7000.0, 0.0, 0.0};
    for (int k = 0; k < 5000; ++k) {
        V3 out, out_v;
        RotDateToJ2K(0, 106, 30000.0 + k * 1e-3, r.data(), r.data(), out.data(), out_v.data());
    }
}

// A thread meets the day counts over and over, in turn and back to front, and again after other day counts have
// filled its table: every result is the one of a matrix computed anew, to the bit.
TEST(Frames, KeptRotationsEqualThoseComputedAnew) {
    const auto days = rotation_days();
    const auto anew = rotations_computed_anew(days);
    for (int pass = 0; pass < 4; ++pass) {
        if (pass == 3) meet_many_other_days();
        for (std::size_t k = 0; k < days.size(); ++k) {
            const std::size_t i = pass % 2 ? days.size() - 1 - k : k;
            EXPECT_EQ(rotations_at(days[i]), anew[i]) << "pass " << pass << " day " << days[i];
        }
    }
}

// Threads converting at once at the same day counts, each in its own order, all give the results of matrices
// computed anew.
TEST(FramesThreads, EachThreadKeepsItsOwnRotations) {
    const auto days = rotation_days();
    const auto anew = rotations_computed_anew(days);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t first = 0; first < 4; ++first)
        threads.emplace_back([&, first] {
            for (int pass = 0; pass < 3; ++pass)
                for (std::size_t k = 0; k < days.size(); ++k) {
                    const std::size_t i = (first * 7 + k) % days.size();
                    if (rotations_at(days[i]) != anew[i]) ++wrong;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Frames, EfgVelocityIsTheTimeDerivativeOfEfgPosition) {
    // A TEME state moving on a straight line: the EFG velocity is the derivative of the EFG position.
    // Epoch and step are binary fractions, so t +- h is exact; the step balances truncation and rounding.
    const double t = 27103.25, h = std::ldexp(1.0, -19), h_s = h * 86400.0;
    for (const auto& s : kStates) {
        V3 r0, v0, rp, rm, dummy;
        ECIToEFGTime(t, s.r.data(), s.v.data(), r0.data(), v0.data());
        const V3 ap = {s.r[0] + s.v[0] * h_s, s.r[1] + s.v[1] * h_s, s.r[2] + s.v[2] * h_s};
        const V3 am = {s.r[0] - s.v[0] * h_s, s.r[1] - s.v[1] * h_s, s.r[2] - s.v[2] * h_s};
        ECIToEFGTime(t + h, ap.data(), s.v.data(), rp.data(), dummy.data());
        ECIToEFGTime(t - h, am.data(), s.v.data(), rm.data(), dummy.data());
        const V3 fd = {(rp[0] - rm[0]) / (2 * h_s), (rp[1] - rm[1]) / (2 * h_s), (rp[2] - rm[2]) / (2 * h_s)};
        // 1e-8 km/s: below the 6e-8 to 4e-7 km/s that the Earth's inertial rate would leave instead of the
        // angle's own rate.
        EXPECT_LT(distance(fd, v0), 1e-8) << s.r[0];
    }
}

// Geodetic coordinates against ERFA's general ellipsoid with the WGS-72 constants.
TEST(Geodesy, EfgToGeodeticMatchesErfaOnWgs72) {
    const V3 points[] = {
        {-3743.97, -4513.26, 3902.61}, {6378.135, 0.0, 0.0},   {0.0, 0.0, 6356.75},
        {1200.0, -5800.0, -2400.0},    {-6378.0, -0.0, 10.0},  {-6378.0, 1e-9, -10.0},
        {0.0, 0.0, -7000.0},           {42164.0, 1200.5, 0.0}, {0.0, 0.0, 1.0},
    };
    for (const auto& p : points) {
        double xyz[3] = {p[0], p[1], p[2]}, elong = 0, phi = 0, height = 0;
        ASSERT_EQ(eraGc2gde(6378.135, 1.0 / 298.26, xyz, &elong, &phi, &height), 0);
        double llh[3] = {};
        ASSERT_EQ(EFGPosToLLH(p.data(), llh), 0);
        double lon = elong / kDeg;
        if (lon <= -180.0) lon += 360.0;
        EXPECT_NEAR(llh[0], phi / kDeg, 1e-12) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_NEAR(llh[1], lon, 1e-12) << p[0] << " " << p[1];
        EXPECT_NEAR(llh[2], height, 1e-9) << p[0];
        EXPECT_GT(llh[1], -180.0);
        EXPECT_LE(llh[1], 180.0);
    }
    // The far side of the date line on the equator: +180, never -180.
    const double west[3] = {-6378.135, -0.0, 0.0};
    double llh[3] = {};
    EFGPosToLLH(west, llh);
    EXPECT_EQ(llh[1], 180.0);
}

TEST(Geodesy, GeodeticToEfgInvertsEfgToGeodetic) {
    const V3 sites[] = {{0.0, 0.0, 0.0},   {45.5, -122.3, 0.05},    {-33.9, 151.2, 1.2},           {89.999, 10.0, 3.0},
                        {-90.0, 0.0, 0.0}, {12.0, 179.9999, 400.0}, {60.0, -180.0 + 1e-9, 35786.0}};
    for (const auto& site : sites) {
        V3 efg, back;
        LLHToEFGPos(site.data(), efg.data());
        ASSERT_EQ(EFGPosToLLH(efg.data(), back.data()), 0);
        EXPECT_NEAR(back[0], site[0], 2e-9);  // 0.2 mm on the ground
        if (std::abs(site[0]) < 90.0) {
            EXPECT_NEAR(back[1], site[1], 1e-9);
        }
        EXPECT_NEAR(back[2], site[2], 1e-8);
    }
}

TEST(Geodesy, TimedConversionsUseTheOneGreenwichAngle) {
    const V3 site = {40.0, -105.0, 1.6};
    for (double t : kEpochs) {
        for (const auto& s : kStates) {
            V3 timed, untimed;
            XYZToLLHTime(t, s.r.data(), timed.data());
            XYZToLLH(theta_of_utc(t), s.r.data(), untimed.data());
            EXPECT_EQ(timed, untimed);
        }
        // LLHToXYZTime: the EFG point turned by -theta(t), i.e. the EFG -> TEME position.
        V3 efg, teme, expected, v;
        const V3 zero = {0, 0, 0};
        LLHToEFGPos(site.data(), efg.data());
        LLHToXYZTime(t, site.data(), teme.data());
        EFGToECITime(t, efg.data(), zero.data(), expected.data(), v.data());
        EXPECT_LT(distance(teme, expected), 1e-12 * norm(efg));
        // ... and going back gives the site.
        V3 llh;
        XYZToLLHTime(t, teme.data(), llh.data());
        EXPECT_NEAR(llh[0], site[0], 1e-10);
        EXPECT_NEAR(llh[1], site[1], 1e-10);
        EXPECT_NEAR(llh[2], site[2], 1e-8);
    }
}

// Topocentric components of a satellite seen from a site at an epoch.
struct View {
    double lst, lat;
    V3 sensor;
    std::array<double, 10> comps;
};

View view_of(double t, const V3& site, const V3& r, const V3& v) {
    View view;
    view.lst = theta_of_utc(t) + site[1] * kDeg;
    view.lat = site[0];
    LLHToXYZTime(t, site.data(), view.sensor.data());
    EXPECT_EQ(ECIToTopoComps(view.lst, view.lat, view.sensor.data(), r.data(), v.data(), view.comps.data()), 0);
    return view;
}

double wrap180(double deg) { return std::remainder(deg, 360.0); }

TEST(Topocentric, RatesAreTheDerivativesOfTheAnglesAndRange) {
    const V3 sites[] = {{40.0, -105.0, 1.6}, {-20.5, 30.25, 0.0}, {64.0, 170.0, 0.3}};
    // The satellite moves on a straight line, the site with the Earth; binary-fraction times are exact.
    const double t = 27103.25, h_days = std::ldexp(1.0, -20), h = h_days * 86400.0;
    for (const auto& site : sites) {
        for (const auto& s : kStates) {
            const View c = view_of(t, site, s.r, s.v);
            const V3 rp = {s.r[0] + s.v[0] * h, s.r[1] + s.v[1] * h, s.r[2] + s.v[2] * h};
            const V3 rm = {s.r[0] - s.v[0] * h, s.r[1] - s.v[1] * h, s.r[2] - s.v[2] * h};
            const View p = view_of(t + h_days, site, rp, s.v);
            const View m = view_of(t - h_days, site, rm, s.v);
            // value slot -> rate slot
            const int slots[][2] = {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}};
            for (const auto& k : slots) {
                const double fd = wrap180(p.comps[k[0]] - m.comps[k[0]]) / (2 * h);
                const double tol = 2e-7 * std::max(1.0, std::abs(c.comps[k[1]]));
                EXPECT_NEAR(c.comps[k[1]], fd, tol) << "slot " << k[1] << " site " << site[0];
            }
        }
    }
}

TEST(Topocentric, RaeToEciInvertsEciToTopoComps) {
    const V3 sites[] = {{40.0, -105.0, 1.6}, {-20.5, 30.25, 0.0}, {0.0, 179.5, 0.0}};
    for (double t : kEpochs) {
        for (const auto& site : sites) {
            for (const auto& s : kStates) {
                const View c = view_of(t, site, s.r, s.v);
                const double rae[6] = {c.comps[4], c.comps[2], c.comps[3], c.comps[9], c.comps[7], c.comps[8]};
                V3 r, v;
                ASSERT_EQ(RAEToECI(c.lst, c.lat, rae, c.sensor.data(), r.data(), v.data()), 0);
                EXPECT_LT(distance(r, s.r), 1e-11 * norm(s.r));
                EXPECT_LT(distance(v, s.v), 1e-11 * norm(s.r));
                // Right ascension and declination are those of the line of sight.
                const V3 rho = {s.r[0] - c.sensor[0], s.r[1] - c.sensor[1], s.r[2] - c.sensor[2]};
                EXPECT_NEAR(c.comps[0], std::fmod(std::atan2(rho[1], rho[0]) / kDeg + 360.0, 360.0), 1e-10);
                EXPECT_NEAR(c.comps[1], std::asin(rho[2] / norm(rho)) / kDeg, 1e-10);
                EXPECT_NEAR(c.comps[4], norm(rho), 1e-9);
            }
        }
    }
}

TEST(Topocentric, AzimuthIsFromNorthThroughEast) {
    // A site on the equator at longitude 0 with local sidereal angle 0: north is +z, east +y, up +x.
    const V3 sensor = {6378.135, 0, 0};
    const V3 v = {0, 0, 0};
    struct Case {
        V3 target;
        double az, el;
    } const cases[] = {
        {{6378.135, 0, 100}, 0, 0},    {{6378.135, 100, 0}, 90, 0}, {{6378.135, 0, -100}, 180, 0},
        {{6378.135, -100, 0}, 270, 0}, {{6478.135, 0, 0}, 0, 90},   {{6478.135, 100, 0}, 90, 45},
    };
    for (const auto& c : cases) {
        double comps[10];
        ECIToTopoComps(0.0, 0.0, sensor.data(), c.target.data(), v.data(), comps);
        if (c.el != 90) {
            EXPECT_NEAR(comps[2], c.az, 1e-9) << c.target[1] << " " << c.target[2];
        }
        EXPECT_NEAR(comps[3], c.el, 1e-9);
    }
}

TEST(Topocentric, CoincidentSatelliteAndSensorGiveZeroRangeAndUndefinedAngles) {
    const V3 sensor = {1000.0, -6000.0, 2000.0}, v = {1.0, 2.0, 3.0};
    double comps[10];
    EXPECT_EQ(ECIToTopoComps(1.0, 20.0, sensor.data(), sensor.data(), v.data(), comps), 0);
    EXPECT_EQ(comps[4], 0.0);
    for (int k : {0, 1, 2, 3, 5, 6, 7, 8, 9}) EXPECT_TRUE(std::isnan(comps[k])) << k;
}

TEST(Topocentric, RaDecToAzElAgreesWithTheLineOfSight) {
    const V3 site = {-31.0, 115.8, 0.02};
    for (double t : kEpochs) {
        for (const auto& s : kStates) {
            const View c = view_of(t, site, s.r, s.v);
            double az = 0, el = 0;
            RaDecToAzElTime(t, site[0], site[1], c.comps[0], c.comps[1], &az, &el);
            EXPECT_NEAR(wrap180(az - c.comps[2]), 0.0, 1e-9);
            EXPECT_NEAR(el, c.comps[3], 1e-9);
        }
    }
}

// Right ascension and declination of a unit vector, degrees.
void ra_dec(const V3& u, double& ra, double& dec) {
    ra = std::fmod(std::atan2(u[1], u[0]) / kDeg + 360.0, 360.0);
    dec = std::atan2(u[2], std::hypot(u[0], u[1])) / kDeg;
}

TEST(Equinox, J2000CodeIsTheFrameRotation) {
    for (double t : kEpochs) {
        for (const auto& s : kStates) {
            double ra = 0, dec = 0, ra_date = 0, dec_date = 0;
            ra_dec(s.r, ra, dec);
            RotRADec_EqnxToDate(106, 2, t, ra, dec, &ra_date, &dec_date);
            V3 r, v;
            RotJ2KToDate(0, 106, UTCToTAI(t), s.r.data(), s.v.data(), r.data(), v.data());
            double ra_expected = 0, dec_expected = 0;
            ra_dec(r, ra_expected, dec_expected);
            EXPECT_NEAR(wrap180(ra_date - ra_expected), 0.0, 1e-10);
            EXPECT_NEAR(dec_date, dec_expected, 1e-10);
        }
    }
}

TEST(Equinox, EveryCodeRoundTripsAndOfDateIsTheIdentity) {
    const double angles[][2] = {{0.0, 0.0}, {123.4, -45.6}, {359.99, 89.5}, {271.0, -12.0}};
    for (int code = 0; code <= 3; ++code) {
        for (double t : kEpochs) {
            for (const auto& a : angles) {
                double ra = 0, dec = 0, ra_back = 0, dec_back = 0;
                RotRADec_EqnxToDate(106, code, t, a[0], a[1], &ra, &dec);
                RotRADec_DateToEqnx(106, code, t, ra, dec, &ra_back, &dec_back);
                // FK4 <-> FK5 inverts the E-terms by iteration: 1e-8 degree is 0.04 mas.
                const double tol = code == 3 ? 1e-8 : 1e-9;
                EXPECT_NEAR(wrap180(ra_back - a[0]) * std::cos(a[1] * kDeg), 0.0, tol) << code;
                EXPECT_NEAR(dec_back, a[1], tol) << code;
                if (code == 0) {
                    EXPECT_EQ(ra, a[0]);
                    EXPECT_EQ(dec, a[1]);
                }
            }
        }
    }
}

TEST(Equinox, B1950AnglesArePrecessedFromTheFk4Equinox) {
    // The B1950 equinox (0, 0) lies at about (0.6407, 0.2784) degrees of J2000: fifty years of precession.
    for (double t : kEpochs) {
        double ra_b = 0, dec_b = 0, ra_j = 0, dec_j = 0;
        RotRADec_EqnxToDate(106, 3, t, 0.0, 0.0, &ra_b, &dec_b);
        RotRADec_EqnxToDate(106, 2, t, 0.6407, 0.2784, &ra_j, &dec_j);
        EXPECT_NEAR(wrap180(ra_b - ra_j), 0.0, 1e-3) << t;
        EXPECT_NEAR(dec_b, dec_j, 1e-3) << t;
    }
}

TEST(Equinox, YearCodeIsTheMeanEquinoxOfTheStartOfTheUtcYear) {
    // J2000 -> of date -> of year does not depend on the date within the year and equals the IAU 1976
    // precession from J2000 to 2024-01-01 00:00 UTC.
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0, p[3][3];
    eraUtctai(kJd0, 27029.0, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    eraPmat76(tt1, tt2, p);
    for (double t : {27029.0, 27103.270978009259, 27394.99}) {  // 2024-01-01, 2024-03-15, 2024-12-31
        for (const auto& s : kStates) {
            double ra = 0, dec = 0, ra_date = 0, dec_date = 0, ra_year = 0, dec_year = 0;
            ra_dec(s.r, ra, dec);
            RotRADec_EqnxToDate(106, 2, t, ra, dec, &ra_date, &dec_date);
            RotRADec_DateToEqnx(106, 1, t, ra_date, dec_date, &ra_year, &dec_year);
            double r[3] = {s.r[0], s.r[1], s.r[2]}, q[3];
            eraRxp(p, r, q);
            double ra_expected = 0, dec_expected = 0;
            ra_dec({q[0], q[1], q[2]}, ra_expected, dec_expected);
            EXPECT_NEAR(wrap180(ra_year - ra_expected), 0.0, 1e-9) << t;
            EXPECT_NEAR(dec_year, dec_expected, 1e-9) << t;
        }
    }
}

TEST(Equinox, UnknownCodeGivesNaN) {
    for (int code : {-1, 4, 106}) {
        double ra = 0, dec = 0;
        RotRADec_EqnxToDate(106, code, kEpochs[2], 10.0, 20.0, &ra, &dec);
        EXPECT_TRUE(std::isnan(ra) && std::isnan(dec)) << code;
        RotRADec_DateToEqnx(106, code, kEpochs[2], 10.0, 20.0, &ra, &dec);
        EXPECT_TRUE(std::isnan(ra) && std::isnan(dec)) << code;
    }
}

TEST(Equinox, RotRADeclWithEqualTimesIsTheIdentity) {
    double ra = 0, dec = 0;
    RotRADecl(106, 2, kEpochs[2], 201.25, -7.5, kEpochs[2], &ra, &dec);
    EXPECT_EQ(ra, 201.25);
    EXPECT_EQ(dec, -7.5);
    // Across 30 years it moves by the precession, and comes back.
    double ra2 = 0, dec2 = 0, ra3 = 0, dec3 = 0;
    RotRADecl(106, 2, kEpochs[1], 201.25, -7.5, kEpochs[3], &ra2, &dec2);
    RotRADecl(106, 2, kEpochs[3], ra2, dec2, kEpochs[1], &ra3, &dec3);
    EXPECT_GT(std::abs(ra2 - 201.25), 0.3);
    EXPECT_NEAR(ra3, 201.25, 1e-9);
    EXPECT_NEAR(dec3, -7.5, 1e-9);
}

// Geometric Sun and Moon from ERFA's series made once with astropy 6 as an oracle: the "builtin"
// barycentric Earth, Sun and Moon, differenced, as GCRS vectors transformed to its TEME frame.
TEST(SunMoon, PositionsMatchAstropyInTeme) {
    struct Case {
        double ds50;
        V3 sun, moon;
    } const cases[] = {
        {27103.270978009259,
         {148255095.9090921, -11487340.843637129, -4981408.3333877167},
         {177330.8171357403, 294135.49136523751, 154708.96650454481}},
        {16668.75,
         {-127308800.00800221, 75131409.616501734, 32567853.384621002},
         {29218.445235566101, 381325.33110388654, 132443.15734130435}},
    };
    for (const auto& c : cases) {
        V3 sun, moon;
        JplCompSunMoonPos(c.ds50, sun.data(), moon.data());
        // Direction within 0.1 arcsecond (the two reduction models differ by a few hundredths).
        EXPECT_LT(angle_arcsec(sun, c.sun), 0.1) << c.ds50;
        EXPECT_LT(angle_arcsec(moon, c.moon), 0.1) << c.ds50;
        EXPECT_NEAR(norm(sun), norm(c.sun), 1.0);
        EXPECT_NEAR(norm(moon), norm(c.moon), 0.01);
    }
}

}  // namespace
