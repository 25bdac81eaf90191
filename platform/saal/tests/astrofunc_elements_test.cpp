// Element conversions of the astrodynamics library.
#include <gtest/gtest.h>

#include <cmath>

#include "saal_standin/saal.h"

namespace {

// WGS-72 Earth gravitational parameter in km^3/s^2, so AToN takes kilometres and gives revolutions
// per day.
constexpr double kMu = 398600.8;

TEST(ElementConversions, MeanMotionAndAxisAreInverse) {
    for (double n : {0.07, 1.0027379, 2.0, 14.5, 16.4}) EXPECT_NEAR(AToN(NToA(n)), n, 1e-14 * n);
    // Geostationary: one sidereal day.
    EXPECT_NEAR(NToA(1.00273790935), 42164.2, 0.1);
    // Kepler's third law with the WGS-72 constant.
    const double a = 7000.0;
    // For a = 7000 km: sqrt(398600.8 / 7000^3) ≈ 1.078e-3 rad/s, times 86400/(2π) ≈ 14.82
    // revolutions per day.
    EXPECT_NEAR(AToN(a), std::sqrt(kMu / (a * a * a)) * 86400.0 / (2.0 * M_PI), 1e-12);
}

TEST(ElementConversions, KozaiAndBrouwerAreInverse) {
    struct Case {
        double e, i, n;
    };
    for (const Case c : {Case{0.0006703, 51.6416, 15.72125391}, Case{0.6877146, 64.1586, 2.00491383},
                         Case{0.0, 0.0, 1.0027}, Case{0.1, 98.0, 14.2}, Case{0.3, 63.4349, 5.0}}) {
        const double brouwer = KozaiToBrouwer(c.e, c.i, c.n);
        EXPECT_NEAR(BrouwerToKozai(c.e, c.i, brouwer), c.n, 1e-14 * c.n);
        // The difference is the first-order J2 term: of order 1e-3 relative, zero at the critical inclination.
        EXPECT_LT(std::fabs(brouwer / c.n - 1.0), 2e-3);
    }
    // At i = acos(sqrt(1/3)) ≈ 54.74° the factor 3cos²i − 1 is zero, so Brouwer and Kozai mean
    // motion agree exactly.
    EXPECT_NEAR(KozaiToBrouwer(0.3, std::acos(std::sqrt(1.0 / 3.0)) * 180.0 / M_PI, 5.0), 5.0, 1e-12);
}

TEST(ElementConversions, EquinoctialRoundTrip) {
    // Rows are semi-major axis (km), eccentricity, inclination, then three angles, all in degrees;
    // the third row is nearly circular and equatorial.
    const double table[][6] = {
        {7000.0, 0.001, 51.6, 10.0, 200.0, 300.0},
        {26600.0, 0.7, 63.4, 359.0, 45.0, 270.0},
        {42164.0, 0.0002, 0.05, 120.0, 80.0, 10.0},
        {8000.0, 0.2, 170.0, 0.5, 359.5, 181.0},
    };
    for (const auto& kep : table) {
        double eqnx[6], back[6];
        KepToEqnx(kep, eqnx);
        // The first equinoctial pair has magnitude e and the second tan(i/2); kep[2]·π/360 is half
        // the inclination in radians.
        EXPECT_NEAR(std::hypot(eqnx[0], eqnx[1]), kep[1], 1e-15);
        EXPECT_NEAR(std::hypot(eqnx[2], eqnx[3]), std::tan(kep[2] * M_PI / 360.0), 1e-12);
        // The sixth equinoctial element must be exactly the mean motion AToN gives, not just close
        // to it.
        EXPECT_EQ(eqnx[5], AToN(kep[0]));
        EqnxToKep(eqnx, back);
        EXPECT_NEAR(back[0], kep[0], 1e-8);
        EXPECT_NEAR(back[1], kep[1], 1e-14);
        EXPECT_NEAR(back[2], kep[2], 1e-9);
        // std::remainder folds a difference into [-180, 180], so 359.999 against 0.0 counts as
        // 0.001 apart.
        for (int k = 3; k < 6; ++k) EXPECT_NEAR(std::remainder(back[k] - kep[k], 360.0), 0.0, 1e-8) << k;
    }
}

TEST(ElementConversions, CircularEquatorialStateByHand) {
    // The three angles sum to 90°, so the satellite sits on +y and moves along −x at
    // sqrt(398600.8/7000) ≈ 7.546 km/s.
    const double kep[6] = {7000.0, 0.0, 0.0, 90.0, 0.0, 0.0};
    double r[3], v[3];
    KepToPosVel(kep, r, v);
    const double speed = std::sqrt(kMu / 7000.0);
    EXPECT_NEAR(r[0], 0.0, 1e-9);
    EXPECT_NEAR(r[1], 7000.0, 1e-9);
    EXPECT_NEAR(r[2], 0.0, 1e-9);
    EXPECT_NEAR(v[0], -speed, 1e-12);
    EXPECT_NEAR(v[1], 0.0, 1e-12);
    EXPECT_NEAR(v[2], 0.0, 1e-12);
}

TEST(ElementConversions, CartesianRoundTripKeepsEnergyAndAngularMomentum) {
    // The last row has negative a and e = 1.5, a hyperbola whose energy −μ/(2a) is positive.
    const double table[][6] = {
        {7000.0, 0.001, 51.6, 10.0, 200.0, 300.0}, {26600.0, 0.7, 63.4, 359.0, 45.0, 270.0},
        {42164.0, 0.01, 10.0, 120.0, 80.0, 10.0},  {8000.0, 0.2, 170.0, 180.0, 359.5, 181.0},
        {-20000.0, 1.5, 30.0, 2.0, 40.0, 50.0},
    };
    for (const auto& kep : table) {
        double r[3], v[3], back[6];
        KepToPosVel(kep, r, v);
        const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        EXPECT_NEAR(v2 / 2.0 - kMu / rn, -kMu / (2.0 * kep[0]), 1e-9);
        const double hz = r[0] * v[1] - r[1] * v[0];
        // The z component of angular momentum is h·cos i; for the hyperbola a(1−e²) =
        // −20000·(−1.25) = 25000 keeps the root real.
        const double h = std::sqrt(kMu * kep[0] * (1.0 - kep[1] * kep[1]));
        EXPECT_NEAR(hz, h * std::cos(kep[2] * M_PI / 180.0), 1e-6);
        PosVelToKep(r, v, back);
        // The tolerance uses fabs because a is negative for the hyperbola.
        EXPECT_NEAR(back[0], kep[0], 1e-6 * std::fabs(kep[0]));
        EXPECT_NEAR(back[1], kep[1], 1e-12);
        EXPECT_NEAR(back[2], kep[2], 1e-10);
        for (int k = 3; k < 6; ++k) EXPECT_NEAR(std::remainder(back[k] - kep[k], 360.0), 0.0, 1e-8) << k;
    }
}

TEST(ElementConversions, DegenerateOrbitsTakeZeroAngles) {
    const double circular_equatorial[6] = {7000.0, 0.0, 0.0, 33.0, 0.0, 0.0};
    double r[3], v[3], back[6];
    KepToPosVel(circular_equatorial, r, v);
    PosVelToKep(r, v, back);
    EXPECT_NEAR(back[1], 0.0, 1e-14);
    // With e = 0 and i = 0 the other two angles are undefined; PosVelToKep must zero them and put
    // the whole 33° in element 3.
    EXPECT_EQ(back[4], 0.0);
    EXPECT_EQ(back[5], 0.0);
    EXPECT_NEAR(back[3], 33.0, 1e-9);
}

}  // namespace
