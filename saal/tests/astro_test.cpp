/*
 * Tests the frame, geodesy, topocentric, equinox, sun and moon, and state-comparison wrappers. It
 * checks the library calls they log and compares their results with the same routines called
 * directly, or with ERFA's geodetic conversion. The call log is drained with call_log::take before
 * each conversion, so only that conversion's calls are checked. The frame tests rebuild each call
 * chain by hand and expect bitwise-equal states; the round trips and ellipsoid checks use
 * tolerances instead.
 */
#include "saal/astro.h"

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "call_log.h"
#include "saal/satstate.h"
#include "saal_standin/saal.h"

namespace {

using saal::PosVel;
using saal::Vec3;

// A shared UTC day count and a state with position in km and velocity in km/s, used by most tests.
constexpr double kT = 27103.270978009259;
const Vec3 kR = {-4572.132, 3671.845, 3902.610};
const Vec3 kV = {-4.8114, -5.6107, 0.4112};

std::vector<std::string> names(const std::vector<saal::call_log::Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.function);
    return out;
}

// The same chain of library calls made directly.
PosVel chain(const std::vector<std::string>& steps, double t, PosVel s) {
    for (const auto& step : steps) {
        PosVel out;
        const double* r = s.position.data();
        const double* v = s.velocity.data();
        double* ro = out.position.data();
        double* vo = out.velocity.data();
        if (step == "ECIToEFGTime")
            ECIToEFGTime(t, r, v, ro, vo);
        else if (step == "EFGToECITime")
            EFGToECITime(t, r, v, ro, vo);
        else if (step == "EFGToECRTime")
            EFGToECRTime(t, r, v, ro, vo);
        else if (step == "ECRToEFGTime")
            ECRToEFGTime(t, r, v, ro, vo);
        else if (step == "RotDateToJ2K")
            RotDateToJ2K(0, 106, UTCToTAI(t), r, v, ro, vo);
        else if (step == "RotJ2KToDate")
            RotJ2KToDate(0, 106, UTCToTAI(t), r, v, ro, vo);
        else if (step == "UTCToTAI")
            continue;
        else
            ADD_FAILURE() << step;
        s = out;
    }
    return s;
}

// For each conversion this checks three things: the exact ordered call names, the day count each
// call logged, and that the result equals the hand-built chain bit for bit. For example,
// ecr_to_j2k must log ECRToEFGTime, EFGToECITime, UTCToTAI and RotDateToJ2K.
TEST(Frames, EachConversionMakesItsCallsInOrderWithOneDayCount) {
    using Conversion = PosVel (*)(double, const Vec3&, const Vec3&);
    struct Case {
        const char* name;
        Conversion conversion;
        std::vector<std::string> calls;
    } const cases[] = {
        {"eci_to_efg_time", saal::eci_to_efg_time, {"ECIToEFGTime"}},
        {"eci_to_ecr_time", saal::eci_to_ecr_time, {"ECIToEFGTime", "EFGToECRTime"}},
        {"rot_date_to_j2k", saal::rot_date_to_j2k, {"UTCToTAI", "RotDateToJ2K"}},
        {"efg_to_eci_time", saal::efg_to_eci_time, {"EFGToECITime"}},
        {"efg_to_ecr_time", saal::efg_to_ecr_time, {"EFGToECRTime"}},
        {"efg_to_j2k", saal::efg_to_j2k, {"EFGToECITime", "UTCToTAI", "RotDateToJ2K"}},
        {"ecr_to_eci_time", saal::ecr_to_eci_time, {"ECRToEFGTime", "EFGToECITime"}},
        {"ecr_to_efg_time", saal::ecr_to_efg_time, {"ECRToEFGTime"}},
        {"ecr_to_j2k", saal::ecr_to_j2k, {"ECRToEFGTime", "EFGToECITime", "UTCToTAI", "RotDateToJ2K"}},
        {"rot_j2k_to_date", saal::rot_j2k_to_date, {"UTCToTAI", "RotJ2KToDate"}},
        {"j2k_to_efg", saal::j2k_to_efg, {"UTCToTAI", "RotJ2KToDate", "ECIToEFGTime"}},
        {"j2k_to_ecr", saal::j2k_to_ecr, {"UTCToTAI", "RotJ2KToDate", "ECIToEFGTime", "EFGToECRTime"}},
    };
    const double tai = UTCToTAI(kT);
    // If TAI equalled UTC at kT, the day-count check below could not tell the two apart.
    ASSERT_NE(tai, kT);
    for (const auto& c : cases) {
        saal::call_log::take();
        const PosVel got = c.conversion(kT, kR, kV);
        const auto calls = saal::call_log::take();
        EXPECT_EQ(names(calls), c.calls) << c.name;
        // Every time-dependent call gets the UTC day count; the rotations the TAI one derived from it.
        for (const auto& call : calls) {
            // rfind at position 0 is a prefix test for names starting with "Rot".
            const bool rotation = call.function.rfind("Rot", 0) == 0;
            // UTCToTAI itself takes the UTC count, so it is expected to log kT.
            EXPECT_EQ(call.day_count, rotation ? tai : kT) << c.name << " " << call.function;
        }
        const PosVel expected = chain(c.calls, kT, {kR, kV});
        EXPECT_EQ(got.position, expected.position) << c.name;
        EXPECT_EQ(got.velocity, expected.velocity) << c.name;
    }
}

TEST(Frames, J2000ToEcrAndBackReturnsTheState) {
    const PosVel ecr = saal::j2k_to_ecr(kT, kR, kV);
    const PosVel back = saal::ecr_to_j2k(kT, ecr.position, ecr.velocity);
    for (int i = 0; i < 3; ++i) {
        // Tolerances are 1e-8 km for position and 1e-11 km/s for velocity.
        EXPECT_NEAR(back.position[i], kR[i], 1e-8);
        EXPECT_NEAR(back.velocity[i], kV[i], 1e-11);
    }
}

// The zero vector is rejected before any library call. A point just off zero on the polar axis
// reaches the library and lands at latitude 90.
TEST(Geodesy, ZeroEfgPositionFailsWithoutALibraryCall) {
    saal::call_log::take();
    const auto zero = saal::efg_pos_to_llh({0.0, 0.0, 0.0});
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error(), "Input EFG position is zero vector.");
    EXPECT_TRUE(saal::call_log::take().empty());

    const auto pole = saal::efg_pos_to_llh({0.0, 0.0, 1.0});
    ASSERT_TRUE(pole.ok());
    EXPECT_EQ(names(saal::call_log::take()), std::vector<std::string>{"EFGPosToLLH"});
    EXPECT_EQ((*pole)[0], 90.0);
}

// Compares against eraGc2gde using an equatorial radius of 6378.135 km and a flattening of
// 1/298.26, converting radians to degrees. The result slots are latitude, longitude and height.
// Cases with a NaN longitude take ERFA's value. The antimeridian cases, including the one with y =
// -0.0, must give +180, because longitude must lie in (-180, 180].
TEST(Geodesy, EfgPositionsOnTheWgs72EllipsoidWithLongitudeInHalfOpenRange) {
    struct Case {
        Vec3 efg;
        double longitude;  // NaN: whatever the oracle gives
    } const cases[] = {
        {{-4572.132, 3671.845, 3902.610}, std::numeric_limits<double>::quiet_NaN()},
        {{1200.0, -6100.0, -2500.0}, std::numeric_limits<double>::quiet_NaN()},
        {{-7000.0, -0.0, 100.0}, 180.0},  // on the antimeridian from below: +180, never -180
        {{-7000.0, 0.0, -100.0}, 180.0},
        {{42164.0, 0.0, 0.0}, 0.0},
    };
    for (const auto& c : cases) {
        double lon = 0, lat = 0, height = 0;
        double xyz[3] = {c.efg[0], c.efg[1], c.efg[2]};
        ASSERT_EQ(eraGc2gde(6378.135, 1.0 / 298.26, xyz, &lon, &lat, &height), 0);
        const auto llh = saal::efg_pos_to_llh(c.efg);
        ASSERT_TRUE(llh.ok());
        EXPECT_NEAR((*llh)[0], lat * (180.0 / M_PI), 1e-12);
        EXPECT_NEAR((*llh)[2], height, 1e-9);
        const double expected_lon = std::isnan(c.longitude) ? lon * (180.0 / M_PI) : c.longitude;
        EXPECT_NEAR((*llh)[1], expected_lon, 1e-12);
        EXPECT_GT((*llh)[1], -180.0);
        EXPECT_LE((*llh)[1], 180.0);
        // With a zero Greenwich angle the inertial conversion is the same one.
        EXPECT_EQ(saal::xyz_to_llh(0.0, c.efg), *llh);
    }
}

// The timed form must equal the untimed one given the FK5 Greenwich angle of the UT1 count derived
// from kT, and the inverse must return kR.
TEST(Geodesy, TimedAndUntimedConversionsAgree) {
    const Vec3 llh = saal::xyz_to_llh_time(kT, kR);
    EXPECT_EQ(llh, saal::xyz_to_llh(ThetaGrnwchFK5(UTCToUT1(kT)), kR));
    const Vec3 back = saal::llh_to_xyz_time(kT, llh);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], kR[i], 1e-8);
}

// With the sensor at the satellite, slot 4 is zero and slots 2 and 3 are NaN, yet the result is
// still a success.
TEST(Topocentric, CoincidentSatelliteAndSensorIsNoFailure) {
    const auto comps = saal::eci_to_topo_comps(1.0, 30.0, kR, kR, kV);
    ASSERT_TRUE(comps.ok()) << comps.error();
    EXPECT_EQ((*comps)[4], 0.0);
    EXPECT_TRUE(std::isnan((*comps)[2]) && std::isnan((*comps)[3]));
}

// zero_output_result fails only when every element compares equal to 0.0. One tiny value keeps the
// result, and so does a NaN. Negative zeros fail, because -0.0 == 0.0. The failure text is the
// library's last error.
TEST(Topocentric, OnlyAnAllZeroOutputIsAFailure) {
    saal::TopoCompsArray one_set{};
    one_set[7] = 1e-300;
    const auto kept = saal::zero_output_result(one_set);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, one_set);
    saal::TopoCompsArray with_nan{};
    with_nan[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(saal::zero_output_result(with_nan).ok());  // a NaN counts as non-zero
    saal::TopoCompsArray negative_zeros{};
    negative_zeros.fill(-0.0);
    const auto failed = saal::zero_output_result(negative_zeros);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), saal::get_last_err_msg());
}

// Puts the sensor at latitude -33, longitude 151 and height 0.05. Slots 4, 2, 3, 9, 7 and 8 of the
// topocentric result are fed back into rae_to_eci, which must rebuild the original state.
TEST(Topocentric, RaeToEciAndBack) {
    const double lst = 2.1, lat = -33.0;
    const Vec3 sensor = saal::llh_to_xyz_time(kT, {lat, 151.0, 0.05});
    const auto comps = saal::eci_to_topo_comps(lst, lat, sensor, kR, kV);
    ASSERT_TRUE(comps.ok());
    const auto& c = *comps;
    const auto state = saal::rae_to_eci(lst, lat, {c[4], c[2], c[3], c[9], c[7], c[8]}, sensor);
    ASSERT_TRUE(state.ok());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(state->position[i], kR[i], 1e-8);
        EXPECT_NEAR(state->velocity[i], kV[i], 1e-11);
    }
}

TEST(Topocentric, AllZeroRaeToEciOutputFailsWithTheLibraryText) {
    // A zero range from a sensor at the Earth's centre: every output is 0.0.
    const auto state = saal::rae_to_eci(0.5, 10.0, {0, 0, 0, 0, 0, 0}, {0, 0, 0});
    // The failure must carry the library's last error text.
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(state.error(), saal::get_last_err_msg());
}

// The wrapper with code 2 must match a direct call that passes 106 and 2. Converting back must
// return the inputs within 1e-9 degrees. Rotating between identical times must return the inputs
// exactly.
TEST(Equinox, RotationsPassTheEquinoxCode) {
    const auto date = saal::rot_ra_dec_eqnx_to_date(2, kT, 83.6, 22.0);
    double ra = 0, dec = 0;
    RotRADec_EqnxToDate(106, 2, kT, 83.6, 22.0, &ra, &dec);
    EXPECT_EQ(date.right_ascension, ra);
    EXPECT_EQ(date.declination, dec);
    const auto back = saal::rot_ra_dec_date_to_eqnx(2, kT, date.right_ascension, date.declination);
    EXPECT_NEAR(back.right_ascension, 83.6, 1e-9);
    EXPECT_NEAR(back.declination, 22.0, 1e-9);
    const auto same = saal::rot_ra_decl(2, kT, 83.6, 22.0, kT);
    EXPECT_EQ(same.right_ascension, 83.6);
    EXPECT_EQ(same.declination, 22.0);
}

TEST(SunMoon, SunAndMoonAreAtTheirDistances) {
    const auto bodies = saal::jpl_comp_sun_moon_pos(kT);
    const auto norm = [](const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); };
    // This accepts a Sun distance between 1.4884e8 and 1.4892e8 km, and a Moon distance between
    // 356000 and 407000 km.
    EXPECT_NEAR(norm(bodies.sun), 1.4888e8, 0.004e8);  // mid-March
    EXPECT_GT(norm(bodies.moon), 356000.0);
    EXPECT_LT(norm(bodies.moon), 407000.0);
}

// The primary sits on x and moves along y, so the offsets of 1, 2 and 3 km in x, y and z land in
// slots 2, 3 and 4 (radial, in-track, cross-track). The z velocity offset of 0.03 lands in slot 8.
// All 100 slots must then equal a direct call with flag 1.
TEST(SatState, GatewayPassesTheStatesAndFlag) {
    const saal::StateArray primary = {7000.0, 0.0, 0.0, 0.0, 7.5, 0.0};
    const saal::StateArray secondary = {7001.0, 2.0, 3.0, 0.01, 7.52, 0.03};
    const auto deltas = saal::sat_state_eph_com_os(primary, secondary, kT);
    EXPECT_NEAR(deltas[2], 1.0, 1e-12);
    EXPECT_NEAR(deltas[3], 2.0, 1e-12);
    EXPECT_NEAR(deltas[4], 3.0, 1e-12);
    EXPECT_NEAR(deltas[8], 0.03, 1e-15);
    double direct[100];
    SatStateEphCom_OS(primary.data(), secondary.data(), kT, 1, direct);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(deltas[k], direct[k]) << k;
}

}  // namespace
