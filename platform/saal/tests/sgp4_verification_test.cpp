// SGP4 against the published verification cases and the sgp4 package's mean elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "last_error.h"
#include "oracle_run.h"
#include "saal_standin/saal.h"
#include "sgp4_cases.h"

namespace {

constexpr double kEarthRadius = 6378.135;

// A satellite registered from two lines in both libraries, removed again at scope exit.
struct Registered {
    // Stays 0 until TleAddSatFrArray succeeds, so a failed parse leaves nothing for the destructor
    // to remove and the tests' ASSERT_GT(sat.key, 0) catches it.
    saal_key key = 0;
    // The parsed element-set array. epoch() reads index 1, and the mean-element test reads other
    // indexes directly.
    std::array<double, 64> values{};
    // Keeps -1 when parsing fails. The destructor calls Sgp4RemoveSat only after an initialisation
    // that returned 0.
    int init_status = -1;
    Registered(const std::string& line1, const std::string& line2) {
        char fields[SAAL_TEXT_LENGTH + 1] = {};
        if (TleLinesToArray(line1.c_str(), line2.c_str(), values.data(), fields) != 0) return;
        key = TleAddSatFrArray(values.data(), fields);
        // An initialisation failure is recorded rather than asserted, because some verification
        // cases are expected to fail here.
        init_status = Sgp4InitSat(key);
    }
    ~Registered() {
        // SGP4 state goes first, then the element set, which is the reverse of registration.
        if (init_status == 0) Sgp4RemoveSat(key);
        if (key > 0) TleRemoveSat(key);
    }
    // The epoch is a day count. Callers add tsince / 1440 to it to turn minutes into days.
    double epoch() const { return values[1]; }
};

// The reference prints the previous case's last state for an element set it cannot initialise.
bool reference_cannot_initialise(const std::vector<sgp4_cases::Case>& cases, size_t i) {
    // Only a single-state case can be such a repeat, and only if it follows a case that has
    // states. The first case never is one.
    if (i == 0 || cases[i].expected.size() != 1 || cases[i - 1].expected.empty()) return false;
    const auto& a = cases[i].expected[0];
    const auto& b = cases[i - 1].expected.back();
    // Only positions are compared, and exactly, because a repeated printout carries the identical
    // numbers.
    return a.r[0] == b.r[0] && a.r[1] == b.r[1] && a.r[2] == b.r[2];
}

// The step of the case's time grid after `t` (0, then start, start + step, ..., stop).
double next_step(const sgp4_cases::Case& c, double t) {
    // Example with start 0, step 360, stop 1440: after 1080 comes 1440, and std::min keeps every
    // later call at 1440.
    if (t == 0.0 && c.start != 0.0) return c.start;
    return std::min(t + c.step, c.stop);
}

class Sgp4Verification : public ::testing::Test {
protected:
    void SetUp() override {
        cases_ = sgp4_cases::load();
        // With fewer than 30 cases the data directory was not found. Asserting here ends the test
        // instead of letting it pass over an empty list.
        ASSERT_GE(cases_.size(), 30u) << "verification cases not found in '" << sgp4_cases::data_dir() << "'";
    }
    std::vector<sgp4_cases::Case> cases_;
};

TEST_F(Sgp4Verification, EveryStepWithinOneMillimetreAndErrorsWhereTheReferenceFails) {
    // These are the largest absolute component differences over all steps, kept only for the
    // summary line printed at the end.
    double worst_r = 0.0, worst_v = 0.0;
    int steps = 0, failures = 0;
    for (size_t i = 0; i < cases_.size(); ++i) {
        const auto& c = cases_[i];
        SCOPED_TRACE("satellite " + std::to_string(c.number));
        ASSERT_FALSE(c.expected.empty());
        Registered sat(c.line1, c.line2);
        ASSERT_GT(sat.key, 0) << last_error();
        // Such a case must fail Sgp4InitSat with an error naming that function. It counts as a
        // failure and is not propagated.
        if (reference_cannot_initialise(cases_, i)) {
            EXPECT_NE(sat.init_status, 0);
            EXPECT_NE(last_error().find("Sgp4InitSat"), std::string::npos) << last_error();
            ++failures;
            continue;
        }
        ASSERT_EQ(sat.init_status, 0) << last_error();
        for (const auto& s : c.expected) {
            double out[64];
            // Mode 0 fills position at out[2..4] and velocity at out[5..7], as read below.
            ASSERT_EQ(Sgp4PropAll(sat.key, 0, s.tsince, out), 0) << "t = " << s.tsince << ": " << last_error();
            const double* r = out + 2;
            const double* v = out + 5;
            for (int k = 0; k < 3; ++k) {
                worst_r = std::max(worst_r, std::fabs(r[k] - s.r[k]));
                worst_v = std::max(worst_v, std::fabs(v[k] - s.v[k]));
                // A tolerance of 1e-6 km is one millimetre.
                EXPECT_NEAR(r[k], s.r[k], 1e-6) << "t = " << s.tsince;
                EXPECT_NEAR(v[k], s.v[k], 1e-6) << "t = " << s.tsince;
            }
            // The day-count path is the same model at the minutes that day count stands for.
            const double ds50 = sat.epoch() + s.tsince / 1440.0;
            double r2[3], v2[3], same[64];
            ASSERT_EQ(Sgp4PropDs50UtcPosVel(sat.key, ds50, r2, v2), 0) << last_error();
            // The minutes are recovered from ds50 rather than reused from tsince, because the
            // round trip through days can shift them slightly. Both calls then see the same time,
            // so exact equality is required.
            ASSERT_EQ(Sgp4PropAll(sat.key, 0, (ds50 - sat.epoch()) * 1440.0, same), 0);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(r2[k], same[2 + k]);
                EXPECT_EQ(v2[k], same[5 + k]);
            }
            ++steps;
        }
        const double last = c.expected.back().tsince;
        // If the expected list ends before stop, the reference stopped on an error. The next grid
        // point must then fail in both entry points, and the day-count call, made last, must be
        // the one the error names.
        if (std::fabs(last - c.stop) > 1e-9) {
            const double t = next_step(c, last);
            double r[64], v[3];
            EXPECT_NE(Sgp4PropAll(sat.key, 0, t, r), 0) << "t = " << t;
            EXPECT_NE(Sgp4PropDs50UtcPosVel(sat.key, sat.epoch() + t / 1440.0, r, v), 0) << "t = " << t;
            EXPECT_NE(last_error().find("Sgp4PropDs50UtcPosVel"), std::string::npos);
            ++failures;
        }
    }
    std::printf("%d steps, worst position %.3g km, velocity %.3g km/s; %d failing cases\n", steps, worst_r, worst_v,
                failures);
    // This count covers both initialisation failures and early stops.
    EXPECT_GE(failures, 4);
}

// Where and why the reference stops, by its error codes 1, 3, 4 and 6.
TEST_F(Sgp4Verification, ErrorTextsNameTheCondition) {
    struct Expected {
        int number;
        double tsince;  // NaN: initialisation fails
        const char* text;
    };
    // Each time is the first grid point at which the reference stops.
    const Expected table[] = {
        {22312, 494.2028672, "mean eccentricity is out of range"},
        {28350, 1560.0, "mean eccentricity is out of range"},
        {28872, 55.0, "satellite has decayed"},
        {29141, 440.0, "satellite has decayed"},
        {33333, 25.0, "semi-latus rectum is negative"},
        {33334, NAN, "perturbed eccentricity is out of range"},
        {20413, 1844345.0, "satellite has decayed"},
    };
    for (const auto& e : table) {
        SCOPED_TRACE("satellite " + std::to_string(e.number));
        // The search runs from the back, so a number that appears in several cases resolves to its
        // last case.
        const auto it =
            std::find_if(cases_.rbegin(), cases_.rend(), [&](const auto& c) { return c.number == e.number; });
        ASSERT_NE(it, cases_.rend());
        Registered sat(it->line1, it->line2);
        if (std::isnan(e.tsince)) {
            EXPECT_NE(sat.init_status, 0);
        } else {
            ASSERT_EQ(sat.init_status, 0);
            double out[64], before[64];
            // The grid point one step earlier must still succeed, which shows the failure begins
            // exactly at e.tsince.
            EXPECT_EQ(Sgp4PropAll(sat.key, 0, e.tsince - it->step, before), 0);
            EXPECT_NE(Sgp4PropAll(sat.key, 0, e.tsince, out), 0);
        }
        // This checks the text of whichever call failed last, initialisation or propagation.
        EXPECT_NE(last_error().find(e.text), std::string::npos) << last_error();
    }
}

TEST_F(Sgp4Verification, MeanElementsAtTheEpochReproduceTheElementSet) {
    for (const auto& c : cases_) {
        SCOPED_TRACE("satellite " + std::to_string(c.number));
        Registered sat(c.line1, c.line2);
        // Cases that cannot be initialised have no mean elements to compare.
        if (sat.init_status != 0) continue;
        double out[64];
        ASSERT_EQ(Sgp4PropAll(sat.key, 1, sat.epoch(), out), 0) << last_error();
        const auto& v = sat.values;
        // When v[5] is 0, the mean motion at v[25] is converted with KozaiToBrouwer, using v[22]
        // and v[20]. Otherwise it is used as it is. NToA of the result must equal out[15] bit for
        // bit.
        const double n_brouwer = v[5] == 0.0 ? KozaiToBrouwer(v[22], v[20], v[25]) : v[25];
        EXPECT_EQ(out[15], NToA(n_brouwer));
        // Eccentricities below 1e-6 are not compared.
        if (v[22] >= 1e-6) {
            EXPECT_NEAR(out[16], v[22], 1e-15);
        }
        EXPECT_NEAR(out[17], v[20], 1e-12);
        // std::remainder folds the angle difference into [-180, 180], so 359.9999 against 0.0001
        // counts as 0.0002 apart.
        EXPECT_NEAR(std::remainder(out[18] - v[24], 360.0), 0.0, 1e-11);
        EXPECT_NEAR(std::remainder(out[19] - v[21], 360.0), 0.0, 1e-11);
        EXPECT_NEAR(std::remainder(out[20] - v[23], 360.0), 0.0, 1e-11);
    }
}

TEST_F(Sgp4Verification, MeanElementsAfterPropagationMatchTheSgp4Package) {
    std::ostringstream input;
    for (const auto& c : cases_) {
        input << c.line1 << "\n" << c.line2 << "\n";
        // One line of space-separated times per case. The oracle answers with one record per time,
        // read back below in the same order.
        for (const auto& s : c.expected) input << s.tsince << " ";
        input << "\n";
    }
    const OracleRun oracle(ORVANTIS_SGP4_ORACLE, "sgp4-mean", input.str());
    FILE* const output = oracle.output();
    ASSERT_TRUE(output) << oracle.command();
    int compared = 0;
    for (const auto& c : cases_) {
        SCOPED_TRACE("satellite " + std::to_string(c.number));
        Registered sat(c.line1, c.line2);
        for (const auto& s : c.expected) {
            double t = 0.0, am, em, im, om_node, om, mm;
            (void)s;
            int error = 0;
            // Each record holds the time, an error code, then am, em, im, node, argument and mean
            // anomaly. Records are read even when skipped, so later records stay aligned with
            // their steps.
            ASSERT_EQ(std::fscanf(output, "%lf %d %lf %lf %lf %lf %lf %lf", &t, &error, &am, &em, &im, &om_node,
                                  &om, &mm),
                      8);
            // A step is skipped if the oracle failed on it or the case does not initialise here.
            if (error != 0 || sat.init_status != 0) continue;
            double out[64];
            ASSERT_EQ(Sgp4PropAll(sat.key, 0, t, out), 0) << last_error();
            // The oracle's angles are in radians, while out[17..20] are in degrees.
            const double deg = 180.0 / M_PI;
            // am is in units of kEarthRadius, so multiplying by it gives kilometres.
            EXPECT_NEAR(out[15], am * kEarthRadius, 1e-7) << "t = " << t;
            EXPECT_NEAR(out[16], em, 1e-12) << "t = " << t;
            EXPECT_NEAR(out[17], im * deg, 1e-9) << "t = " << t;
            EXPECT_NEAR(std::remainder(out[18] - mm * deg, 360.0), 0.0, 1e-8) << "t = " << t;
            EXPECT_NEAR(std::remainder(out[19] - om_node * deg, 360.0), 0.0, 1e-9) << "t = " << t;
            EXPECT_NEAR(std::remainder(out[20] - om * deg, 360.0), 0.0, 1e-8) << "t = " << t;
            ++compared;
        }
    }
    // This guards against a run in which nearly everything was skipped.
    EXPECT_GT(compared, 500);
}

}  // namespace
