// SGP4 library: satellite keys, concurrency, ephemeris types, mean and re-epoched elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "last_error.h"
#include "reinitialising.h"
#include "saal_standin/saal.h"

namespace {

using Values = std::array<double, 64>;

// Molniya 2-14: deep space, half-day resonance.
const char kMolniya1[] = "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813";
const char kMolniya2[] = "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656";
const char kLeo1[] = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const char kLeo2[] = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// A parse failure is reported with EXPECT, not ASSERT, so the caller still gets an array back. The
// text fields are returned only when asked for.
Values parse(const char* l1, const char* l2, std::string* fields = nullptr) {
    Values v{};
    char f[SAAL_TEXT_LENGTH + 1] = {};
    EXPECT_EQ(TleLinesToArray(l1, l2, v.data(), f), 0) << last_error();
    if (fields) *fields = f;
    return v;
}

// By default the text fields are "U". The re-epoch test passes the parsed fields so that it can
// check they survive the round trip.
saal_key add(const Values& v, const char* fields = "U") { return TleAddSatFrArray(v.data(), fields); }

struct State {
    double r[3], v[3];
    // memcmp compares bit patterns, so states match only when every double is bitwise identical.
    bool operator==(const State& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Eight threads each register the same set 200 times. All 1600 keys must be positive and distinct.
TEST(Sgp4KeysThreads, KeysArePositiveAndUniqueAcrossThreads) {
    const Values v = parse(kLeo1, kLeo2);
    std::vector<std::vector<saal_key>> keys(8);
    std::vector<std::thread> threads;
    for (auto& list : keys)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) list.push_back(add(v));
        });
    for (auto& t : threads) t.join();
    std::set<saal_key> all;
    for (const auto& list : keys)
        for (saal_key k : list) {
            EXPECT_GT(k, 0);
            all.insert(k);
            // Each key is removed as it is collected, so none stays registered after the test.
            TleRemoveSat(k);
        }
    // 8 threads times 200 registrations gives 1600 keys.
    EXPECT_EQ(all.size(), 1600u);
}

TEST(Sgp4Keys, LifeCycle) {
    const Values v = parse(kLeo1, kLeo2);
    const saal_key key = add(v);
    double r[3], vel[3];
    EXPECT_NE(Sgp4PropDs50UtcPosVel(key, v[1], r, vel), 0);  // registered, not initialised
    EXPECT_NE(last_error().find("not initialised"), std::string::npos);
    ASSERT_EQ(Sgp4InitSat(key), 0);
    State first, again;
    // This state is the reference that the re-initialised key must reproduce bitwise.
    EXPECT_EQ(Sgp4PropDs50UtcPosVel(key, v[1] + 0.3, first.r, first.v), 0);
    EXPECT_EQ(Sgp4RemoveSat(key), 0);
    EXPECT_NE(Sgp4RemoveSat(key), 0);  // removed exactly once
    EXPECT_EQ(Sgp4InitSat(key), 0);    // initialised anew: the same model
    EXPECT_EQ(Sgp4PropDs50UtcPosVel(key, v[1] + 0.3, again.r, again.v), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Sgp4InitSat(key), 0);  // a live key too
    EXPECT_EQ(Sgp4RemoveSat(key), 0);
    EXPECT_NE(Sgp4RemoveSat(key), 0);
    EXPECT_EQ(Sgp4InitSat(key), 0);
    EXPECT_EQ(TleRemoveSat(key), 0);
    EXPECT_NE(TleRemoveSat(key), 0);
    // After TleRemoveSat, every call on the key fails. That includes Sgp4InitSat, whose text names
    // the element-set library.
    EXPECT_NE(Sgp4PropDs50UtcPosVel(key, v[1], r, vel), 0);  // gone from both libraries
    EXPECT_NE(Sgp4RemoveSat(key), 0);
    EXPECT_NE(Sgp4InitSat(key), 0);
    EXPECT_NE(last_error().find("not in the element-set library"), std::string::npos);
    // Key 0 is never handed out, since keys are positive, so it is rejected.
    EXPECT_NE(Sgp4PropDs50UtcPosVel(0, v[1], r, vel), 0);
}

TEST(Sgp4Threads, ReinitialisingADeepSpaceKeyNeverDisturbsPropagations) {
    const Values v = parse(kMolniya1, kMolniya2);
    const saal_key key = add(v);
    ASSERT_EQ(Sgp4InitSat(key), 0);
    std::vector<double> times;
    // The last time is 39 × 0.37 = 14.43 days after the epoch.
    for (int i = 0; i < 40; ++i) times.push_back(v[1] + i * 0.37);  // up to two weeks: many resonance steps
    std::vector<State> expected(times.size());
    // The references are computed before any concurrency, one per time.
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(key, times[i], expected[i].r, expected[i].v), 0);

    std::atomic<int> failures{0}, mismatches{0}, propagations{0};
    // Whatever count the helper returns is added to the lambda's own failures. Every state from
    // the lambda must match its reference bitwise.
    failures += propagate_while_reinitialising({key}, 8, 200, [&] {
        for (size_t i = 0; i < times.size(); ++i) {
            State s;
            if (Sgp4PropDs50UtcPosVel(key, times[i], s.r, s.v) != 0)
                ++failures;
            else if (!(s == expected[i]))
                ++mismatches;
            ++propagations;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // At least 8 × 40 = 320 propagations, meaning the lambda ran at least eight times.
    EXPECT_GE(propagations.load(), 8 * static_cast<int>(times.size()));
    Sgp4RemoveSat(key);
    TleRemoveSat(key);
}

// The resonance integration steps from the epoch towards the time: a time that is not finite fails at once instead
// of stepping forever.
TEST(Sgp4Resonance, TimesThatAreNotFiniteFail) {
    const Values v = parse(kMolniya1, kMolniya2);
    const saal_key key = add(v);
    ASSERT_EQ(Sgp4InitSat(key), 0);
    // NaN and both infinities are given as day counts.
    for (double ds50 : {NAN, INFINITY, -INFINITY}) {
        double r[3], vel[3];
        EXPECT_NE(Sgp4PropDs50UtcPosVel(key, ds50, r, vel), 0) << ds50;
        EXPECT_NE(last_error().find("Sgp4PropDs50UtcPosVel: satellite"), std::string::npos) << last_error();
    }
    Sgp4RemoveSat(key);
    TleRemoveSat(key);
}

// Every time is integrated anew from the epoch: a time of a billion days, or near the largest double (where a step
// no longer moves the running time), is refused at once. Within the reach the integration runs as before.
TEST(Sgp4Resonance, TimesBeyondTheReachOfTheIntegrationFail) {
    const Values v = parse(kMolniya1, kMolniya2);
    const saal_key key = add(v);
    ASSERT_EQ(Sgp4InitSat(key), 0);
    double r[3], vel[3];
    // These are a billion days on either side of the epoch, and ±1e300.
    for (double ds50 : {v[1] + 1e9, v[1] - 1e9, 1e300, -1e300}) {
        EXPECT_NE(Sgp4PropDs50UtcPosVel(key, ds50, r, vel), 0) << ds50;
        EXPECT_NE(last_error().find("beyond the reach of the resonance integration"), std::string::npos)
            << last_error();
    }
    // Ten years of 365 days is still within reach.
    EXPECT_EQ(Sgp4PropDs50UtcPosVel(key, v[1] + 3650.0, r, vel), 0) << last_error();
    Sgp4RemoveSat(key);
    TleRemoveSat(key);
}

TEST(Sgp4Types, Type2UsesTheBrouwerMeanMotionAndType4TheBTerm) {
    Values kozai = parse(kLeo1, kLeo2);
    // The drag term in v[4] is set to 2.5e-4 so that the three variants share a known value.
    kozai[4] = 2.5e-4;
    Values brouwer = kozai;
    // Type 2 reads v[25] as a Brouwer mean motion. Converting the Kozai value first must give
    // states bitwise equal to type 0.
    brouwer[5] = 2;
    brouwer[25] = KozaiToBrouwer(kozai[22], kozai[20], kozai[25]);
    Values xp = brouwer;
    xp[5] = 4;
    xp[4] = 0;
    // Type 4 carries drag in v[32] with v[4] zeroed. Here that is 2.5e-4 × 12.741621 = 3.1854e-3.
    xp[32] = 2.5e-4 * 12.741621;
    const saal_key k0 = add(kozai), k2 = add(brouwer), k4 = add(xp);
    for (saal_key k : {k0, k2, k4}) ASSERT_EQ(Sgp4InitSat(k), 0) << last_error();
    for (double days : {0.0, 0.5, 3.0}) {
        State s0, s2, s4;
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(k0, kozai[1] + days, s0.r, s0.v), 0);
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(k2, kozai[1] + days, s2.r, s2.v), 0);
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(k4, kozai[1] + days, s4.r, s4.v), 0);
        EXPECT_EQ(s0, s2) << days;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(s4.r[i], s2.r[i], 1e-9) << days;  // B* = B-term / 12.741621
    }
    // The comma operator removes each key from both libraries in one statement.
    for (saal_key k : {k0, k2, k4}) Sgp4RemoveSat(k), TleRemoveSat(k);
}

TEST(Sgp4Types, AgomOfType4MovesTheOrbitSmoothly) {
    Values xp = parse(kLeo1, kLeo2);
    xp[5] = 4;
    xp[4] = 0;
    // Type 4 takes a Brouwer mean motion, so the Kozai value is converted as in the previous test.
    xp[25] = KozaiToBrouwer(xp[22], xp[20], xp[25]);
    xp[32] = 0.01;
    Values srp = xp;
    // The three variants differ only in v[38]: 0, 0.02 and 0.04.
    srp[38] = 0.02;  // m^2/kg
    Values more = xp;
    more[38] = 0.04;
    const saal_key a = add(xp), b = add(srp), c = add(more);
    for (saal_key k : {a, b, c}) ASSERT_EQ(Sgp4InitSat(k), 0);
    State sa, sb, sc;
    ASSERT_EQ(Sgp4PropDs50UtcPosVel(a, xp[1], sa.r, sa.v), 0);
    ASSERT_EQ(Sgp4PropDs50UtcPosVel(b, xp[1], sb.r, sb.v), 0);
    EXPECT_EQ(sa, sb);  // nothing at the epoch
    const double t = xp[1] + 2.0;
    ASSERT_EQ(Sgp4PropDs50UtcPosVel(a, t, sa.r, sa.v), 0);
    ASSERT_EQ(Sgp4PropDs50UtcPosVel(b, t, sb.r, sb.v), 0);
    ASSERT_EQ(Sgp4PropDs50UtcPosVel(c, t, sc.r, sc.v), 0);
    // d1 and d2 are the distances of the 0.02 and 0.04 orbits from the zero-AGOM orbit.
    double d1 = 0, d2 = 0;
    for (int i = 0; i < 3; ++i) {
        d1 += (sb.r[i] - sa.r[i]) * (sb.r[i] - sa.r[i]);
        d2 += (sc.r[i] - sa.r[i]) * (sc.r[i] - sa.r[i]);
    }
    d1 = std::sqrt(d1), d2 = std::sqrt(d2);
    // Metres to a kilometre after two days, and linear in AGOM.
    EXPECT_GT(d1, 1e-3);
    EXPECT_LT(d1, 5.0);
    // Doubling v[38] from 0.02 to 0.04 must double the displacement, within 2.5%.
    EXPECT_NEAR(d2 / d1, 2.0, 0.05);
    for (saal_key k : {a, b, c}) Sgp4RemoveSat(k), TleRemoveSat(k);
}

TEST(Sgp4Types, Type6RegistersButDoesNotPropagate) {
    Values v = parse(kLeo1, kLeo2);
    // Type 6 initialises, but propagating it fails with a text naming the type.
    v[5] = 6;
    const saal_key key = add(v);
    ASSERT_EQ(Sgp4InitSat(key), 0) << last_error();
    double r[3], vel[3];
    EXPECT_NE(Sgp4PropDs50UtcPosVel(key, v[1], r, vel), 0);
    EXPECT_NE(last_error().find("ephemeris type 6"), std::string::npos) << last_error();
    // Type 3 is refused already at initialisation.
    v[5] = 3;
    const saal_key other = add(v);
    EXPECT_NE(Sgp4InitSat(other), 0);
    EXPECT_NE(last_error().find("ephemeris type"), std::string::npos);
    Sgp4RemoveSat(key), TleRemoveSat(key), TleRemoveSat(other);
}

// Elements far outside the model's range used to end in NaN states reported as successes.
TEST(Sgp4Failures, NonFiniteResultsAreFailuresWithAText) {
    struct Case {
        double mean_motion;  // rev/day
        double minutes;      // from the epoch
        bool initialises;
        const char* says;
    };
    // The two huge mean motions must fail at initialisation. The ordinary one must initialise and
    // then fail at ±1e300 minutes.
    const Case cases[] = {
        {15.1558e86, 0.0, false, "Sgp4InitSat: satellite"},  // semi-major axis 3.2e-54 km
        {1e300, 0.0, false, "Sgp4InitSat: satellite"},
        {15.72125391, 1e300, true, "Sgp4PropAll: satellite"},
        {15.72125391, -1e300, true, "Sgp4PropAll: satellite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean_motion);
        Values v = parse(kLeo1, kLeo2);
        v[25] = c.mean_motion;
        const saal_key key = add(v);
        const int init = Sgp4InitSat(key);
        // The text is kept in a local, so the one checked is the text from Sgp4InitSat.
        const std::string init_error = last_error();
        if (!c.initialises) {
            EXPECT_NE(init, 0);
            EXPECT_NE(init_error.find(c.says), std::string::npos) << init_error;
            EXPECT_NE(init_error.find("not a finite number"), std::string::npos) << init_error;
            TleRemoveSat(key);
            continue;
        }
        ASSERT_EQ(init, 0) << init_error;
        double out[64];
        EXPECT_NE(Sgp4PropAll(key, 0, c.minutes, out), 0);
        EXPECT_NE(last_error().find(c.says), std::string::npos) << last_error();
        EXPECT_NE(last_error().find("not a finite number"), std::string::npos) << last_error();
        // The time is written whole, in exponent form.
        EXPECT_NE(last_error().find("e+300 min from epoch: "), std::string::npos) << last_error();
        double r[3], vel[3];
        // Here c.minutes is added as days, so the time is ±1e300 days. The day-count entry point
        // must fail as well.
        EXPECT_NE(Sgp4PropDs50UtcPosVel(key, v[1] + c.minutes, r, vel), 0);
        Sgp4RemoveSat(key), TleRemoveSat(key);
    }
}

// Mode 1 puts mean Keplerian elements at all[15..20]. XpGetNativeElts must return those same
// values and their exact KepToEqnx conversion.
TEST(Sgp4Elements, NativeElementsAreTheEquinoctialMeanElements) {
    Values v = parse(kMolniya1, kMolniya2);
    const saal_key key = add(v);
    ASSERT_EQ(Sgp4InitSat(key), 0);
    const double t = v[1] + 1.7;
    double all[64], eqnx[6], kep[6], expected[6];
    ASSERT_EQ(Sgp4PropAll(key, 1, t, all), 0);
    ASSERT_EQ(XpGetNativeElts(key, t, eqnx, kep), 0);
    KepToEqnx(all + 15, expected);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(eqnx[i], expected[i]) << i;
        EXPECT_EQ(kep[i], all[15 + i]) << i;
    }
    // all[0] is minutes since the epoch, here 1.7 × 1440 = 2448, and all[1] is the day count that
    // was passed in.
    EXPECT_NEAR(all[0], 1.7 * 1440.0, 1e-6);
    EXPECT_EQ(all[1], t);
    Sgp4RemoveSat(key), TleRemoveSat(key);
}

TEST(Sgp4Elements, ReepochedLinesCarryTheMeanElementsAtTheNewEpoch) {
    // Both a low-orbit set and a deep-space set are re-epoched 1.25 days ahead.
    for (const auto& [l1, l2] : {std::pair{kLeo1, kLeo2}, std::pair{kMolniya1, kMolniya2}}) {
        std::string fields;
        const Values v = parse(l1, l2, &fields);
        const saal_key key = add(v, fields.c_str());
        ASSERT_EQ(Sgp4InitSat(key), 0);
        const double epoch = v[1] + 1.25;
        char n1[SAAL_TEXT_LENGTH + 1], n2[SAAL_TEXT_LENGTH + 1];
        ASSERT_EQ(Sgp4ReepochTLE(key, epoch, n1, n2), 0) << last_error();
        // A line is 69 characters long, so the checksum digit is at index 68.
        ASSERT_EQ(std::strlen(n1), 69u);
        ASSERT_EQ(std::strlen(n2), 69u);
        int s1 = 0, s2 = 0, error = 0;
        GetCheckSums(n1, n2, &s1, &s2, &error);
        // Subtracting '0' turns the checksum character into its digit, which must equal the
        // computed sum.
        EXPECT_EQ(n1[68] - '0', s1);
        EXPECT_EQ(n2[68] - '0', s2);
        std::string new_fields;
        const Values w = parse(n1, n2, &new_fields);
        EXPECT_EQ(new_fields, fields);
        EXPECT_NEAR(w[1], epoch, 1e-8);
        // The values at indexes 0 and 4 are copied through unchanged.
        EXPECT_EQ(w[0], v[0]);
        EXPECT_EQ(w[4], v[4]);
        double mean[64];
        ASSERT_EQ(Sgp4PropAll(key, 1, epoch, mean), 0);
        // w[20] and w[22] hold inclination and eccentricity, matching mean[17] and mean[16], the
        // slots the oracle test checks against im and em.
        EXPECT_NEAR(w[20], mean[17], 1e-4);
        EXPECT_NEAR(w[22], mean[16], 1e-7);
        EXPECT_NEAR(std::remainder(w[24] - mean[18], 360.0), 0.0, 1e-4);
        // The re-epoched set flies where the original does, up to the precision of the columns.
        const saal_key again = add(w, new_fields.c_str());
        ASSERT_EQ(Sgp4InitSat(again), 0) << last_error();
        State a, b;
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(key, epoch + 0.5, a.r, a.v), 0);
        ASSERT_EQ(Sgp4PropDs50UtcPosVel(again, epoch + 0.5, b.r, b.v), 0);
        // Half a day after the new epoch, each position component must agree within 2 km.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.r[i], b.r[i], 2.0) << l1;
        for (saal_key k : {key, again}) Sgp4RemoveSat(k), TleRemoveSat(k);
    }
}

}  // namespace
