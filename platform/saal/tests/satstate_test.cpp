// State differences in the primary's radial, in-track and cross-track axes.
#include <erfa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "saal_standin/saal.h"

namespace {

using State = std::array<double, 6>;
using Deltas = std::array<double, 100>;

constexpr double kDeg = 3.141592653589793 / 180.0;

Deltas compare(const State& primary, const State& secondary) {
    Deltas out;
    out.fill(-1.0);
    EXPECT_EQ(SatStateEphCom_OS(primary.data(), secondary.data(), 27103.25, 1, out.data()), 0);
    return out;
}

// Both states turned by the same rotation.
State rotated(const State& s, double m[3][3]) {
    double r[3] = {s[0], s[1], s[2]}, v[3] = {s[3], s[4], s[5]}, rr[3], vv[3];
    eraRxp(m, r, rr);
    eraRxp(m, v, vv);
    return {rr[0], rr[1], rr[2], vv[0], vv[1], vv[2]};
}

TEST(SatState, DifferencesInThePrimarysOrbitalAxes) {
    // Primary on the x axis moving along +y: radial = x, in-track = y, cross-track = z.
    const State primary = {7000.0, 0.0, 0.0, 0.0, 7.5, 0.0};
    const State secondary = {7001.0, 2.0, 3.0, 0.01, 7.52, 0.03};
    const Deltas d = compare(primary, secondary);
    const double r2 = std::sqrt(7001.0 * 7001.0 + 4.0 + 9.0);
    const double h2 =
        std::hypot(std::hypot(2.0 * 0.03 - 3.0 * 7.52, 3.0 * 0.01 - 7001.0 * 0.03), 7001.0 * 7.52 - 2.0 * 0.01);
    const double expected[12] = {
        std::sqrt(14.0),  // range
        2.0 / 7.5,        // time: in-track over the primary's in-track speed
        1.0,
        2.0,
        3.0,  // radial, in-track, cross-track
        std::sqrt(0.0001 + 0.0004 + 0.0009),
        0.01,
        0.02,
        0.03,                        // velocity components
        std::asin(3.0 / r2) / kDeg,  // beta
        0.0,                         // height: checked below
        h2 - 7000.0 * 7.5,           // angular momentum
    };
    for (int k = 0; k < 12; ++k) {
        if (k == 10) continue;
        EXPECT_NEAR(d[k], expected[k], 1e-12 * std::max(1.0, std::abs(expected[k]))) << k;
    }
    double llh1[3], llh2[3];
    EFGPosToLLH(primary.data(), llh1);
    EFGPosToLLH(secondary.data(), llh2);
    EXPECT_NEAR(d[10], llh2[2] - llh1[2], 1e-9);
    EXPECT_NEAR(d[10], 1.0, 0.01);  // near the equator: about the radial difference
    for (int k = 12; k < 100; ++k) EXPECT_EQ(d[k], 0.0) << k;
}

TEST(SatState, ValuesDoNotDependOnTheOrientationOfTheStates) {
    // An inclined, eccentric primary: the same pair turned in space gives the same values, except the
    // height, which follows the Earth.
    const State primary = {-4572.132, 3671.845, 3902.610, -4.8114, -5.6107, 0.4112};
    const State secondary = {-4570.9, 3675.2, 3899.0, -4.8150, -5.6050, 0.4170};
    double m[3][3];
    eraIr(m);
    eraRz(0.7, m);
    eraRx(-1.1, m);
    eraRy(2.3, m);
    const Deltas a = compare(primary, secondary);
    const Deltas b = compare(rotated(primary, m), rotated(secondary, m));
    for (int k = 0; k < 12; ++k) {
        if (k == 10) continue;
        EXPECT_NEAR(a[k], b[k], 1e-10 * std::max(1.0, std::abs(a[k]))) << k;
    }
    // The three components rebuild the range, and the velocity components the velocity difference.
    EXPECT_NEAR(std::hypot(std::hypot(a[2], a[3]), a[4]), a[0], 1e-12);
    EXPECT_NEAR(std::hypot(std::hypot(a[6], a[7]), a[8]), a[5], 1e-15);
}

TEST(SatState, EqualStatesGiveZeros) {
    const State s = {-1520.7, 8912.4, 24018.3, -2.9871, -1.2093, 0.1562};
    const Deltas d = compare(s, s);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(d[k], 0.0) << k;
}

TEST(SatState, PrimaryWithoutAnOrbitalPlaneHasNoAxes) {
    // Velocity along the position: no orbit normal; the axis-free values stay defined.
    const State primary = {7000.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    const State secondary = {7000.0, 3.0, 4.0, 1.0, 0.0, 0.0};
    const Deltas d = compare(primary, secondary);
    EXPECT_EQ(d[0], 5.0);
    EXPECT_EQ(d[5], 0.0);
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_TRUE(std::isnan(d[k])) << k;
}

}  // namespace
