// SGP4's jumps: where a deep-space set switches the form of its lunar-solar periodics, against a dense scan and
// against the sgp4 package's positions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "last_error.h"
#include "registered.h"
#include "saal_standin/saal.h"
#include "sgp4_jumps.h"
#include "sgp4_model.h"

namespace {

using saal_standin::form_switches;
using saal_standin::FormSwitch;
using saal_standin::sgp4_input;
using saal_standin::Sgp4Model;

// Deep-space sets whose perturbed inclination comes to 0.2 rad within a month of their epoch (day 21450),
// with where that first happens (days from the epoch).
struct JumpingSet {
    const char* family;
    const char* line1;
    const char* line2;
    double first_jump;
};
const JumpingSet kSets[] = {
    {"geostationary", "1 90009U          08266.00000000  .00000000  00000-0  00000-0 0    03",
     "2 90009  11.4600 218.2991 0003000 154.8702  68.7702  1.00277233    09", 15.516},
    {"transfer", "1 90101U          08266.00000000  .00000000  00000-0  00000-0 0    06",
     "2 90101  11.4400 120.0000 7300000 180.0000  10.0000  2.25000000    05", 0.766},
    {"half-day resonant, e = 0.7", "1 90102U          08266.00000000  .00000000  00000-0  00000-0 0    07",
     "2 90102  11.4700 300.0000 7000000 270.0000  40.0000  2.00580000    05", 5.326},
    {"synchronous, e = 0.25", "1 90103U          08266.00000000  .00000000  00000-0  00000-0 0    08",
     "2 90103  11.4500  45.0000 2500000  90.0000 200.0000  1.00270000    03", 12.203},
    {"half-day circular", "1 90104U          08266.00000000  .00000000  00000-0  00000-0 0    09",
     "2 90104  11.4550 200.0000 0010000   0.0000 300.0000  2.00560000    01", 25.037},
    {"two-day, e = 0.6", "1 90105U          08266.00000000  .00000000  00000-0  00000-0 0    00",
     "2 90105  11.4500  75.0000 6000000 250.0000 100.0000  0.50000000    09", 1.968},
};

const char kLeo1[] = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const char kLeo2[] = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// A satellite registered from its lines, with its positions and its jumps.
struct Satellite : Registered {
    Satellite(const std::string& line1, const std::string& line2) : Registered(parse(line1, line2)) {
        EXPECT_EQ(init_status, 0) << last_error();
    }
    std::array<double, 3> position(double ds50) const {
        std::array<double, 3> r{}, v{};
        EXPECT_EQ(Sgp4PropDs50UtcPosVel(key, ds50, r.data(), v.data()), 0) << last_error();
        return r;
    }
    std::vector<FormSwitch> jumps(double from, double to) const {
        std::vector<FormSwitch> found(64);
        int count = -1;
        EXPECT_EQ(Sgp4JumpsDs50Utc(key, from, to, &found[0].before, static_cast<int>(found.size()), &count), 0)
            << last_error();
        found.resize(static_cast<std::size_t>(std::max(count, 0)));
        return found;
    }
};

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

bool lyddane(const Sgp4Model& model, double ds50) {
    return model.lyddane_margin(model.minutes_since_epoch(ds50)).value < 0.0;
}

TEST(Sgp4Jumps, AGeostationarySetJumpsTwentyKilometresBetweenTwoAdjacentDayCounts) {
    const Satellite sat(kSets[0].line1, kSets[0].line2);
    const auto jumps = sat.jumps(21473.0, 21474.0);
    ASSERT_EQ(jumps.size(), 1u);
    const FormSwitch& jump = jumps[0];
    EXPECT_EQ(std::nextafter(jump.before, 1e9), jump.after);
    EXPECT_NEAR(jump.after, 21473.52059001306, 1e-11);
    EXPECT_NEAR(distance(sat.position(jump.before), sat.position(jump.after)), 19.97, 0.01);
    // Each side moves on smoothly: a microsecond away it is millimetres off (3 km/s).
    const double microsecond = 1e-6 / 86400.0;
    EXPECT_LT(distance(sat.position(jump.before - microsecond), sat.position(jump.before)), 1e-5);
    EXPECT_LT(distance(sat.position(jump.after + microsecond), sat.position(jump.after)), 1e-5);
}

// Every change of form that a scan of the margin every 5 minutes over two months sees is found in its interval,
// and the switches found in an interval are as many as its change of form, give or take pairs (the inclination
// touching 0.2 rad and leaving it again within the interval). Some of the sets beside the jumping ones, 0.005° and
// 0.01° apart, come back to 0.2 rad a day or a few later; a walk whose steps were twice as bold would step over
// such pairs.
TEST(Sgp4Jumps, EverySwitchThatADenseScanSeesIsFound) {
    constexpr double kScanStep = 5.0 / 1440.0;
    constexpr int kScanSteps = 60 * 288;
    int switches = 0;
    for (const JumpingSet& set : kSets) {
        for (const double shift : {-0.01, -0.005, 0.0, 0.005, 0.01}) {
            Values values = parse(set.line1, set.line2);
            values[20] += shift;  // inclination, degrees
            SCOPED_TRACE(std::string(set.family) + " at " + std::to_string(values[20]));
            Sgp4Model model;
            ASSERT_EQ(model.init(sgp4_input(values)), 0);
            const double start = model.epoch_ds50();
            const double end = start + kScanSteps * kScanStep;
            const std::vector<FormSwitch> found = form_switches(model, start, end);
            std::size_t next = 0;
            for (int k = 0; k < kScanSteps; ++k) {
                const double a = start + k * kScanStep, b = k + 1 == kScanSteps ? end : start + (k + 1) * kScanStep;
                int inside = 0;
                for (; next < found.size() && found[next].before < b; ++next) {
                    EXPECT_GE(found[next].before, a);
                    EXPECT_NE(lyddane(model, found[next].before), lyddane(model, found[next].after));
                    ++inside;
                }
                const bool changed = lyddane(model, a) != lyddane(model, b);
                EXPECT_EQ(inside % 2, changed ? 1 : 0) << "between day counts " << a << " and " << b;
                switches += inside;
            }
            EXPECT_EQ(next, found.size());
        }
    }
    EXPECT_GE(switches, 39);
}

TEST(Sgp4Jumps, NearEarthSetsHaveNoneAndTheCallRefusesWhatItCannotSearch) {
    const Satellite leo(kLeo1, kLeo2);
    EXPECT_TRUE(leo.jumps(leo.epoch - 100.0, leo.epoch + 100.0).empty());

    const Satellite geo(kSets[0].line1, kSets[0].line2);
    double jumps[4] = {-1.0, -1.0, -1.0, -1.0};
    int count = -1;
    // Three switches in a month; room for one.
    ASSERT_EQ(Sgp4JumpsDs50Utc(geo.key, geo.epoch, geo.epoch + 30.0, jumps, 1, &count), 0) << last_error();
    EXPECT_EQ(count, 3);
    EXPECT_GT(jumps[0], geo.epoch);
    EXPECT_EQ(jumps[2], -1.0);
    EXPECT_EQ(Sgp4JumpsDs50Utc(geo.key, geo.epoch + 30.0, geo.epoch, jumps, 1, &count), 0);
    EXPECT_EQ(count, 0);

    const double nan = std::nan("");
    EXPECT_EQ(Sgp4JumpsDs50Utc(geo.key, nan, geo.epoch, jumps, 1, &count), 1);
    EXPECT_NE(last_error().find("finite"), std::string::npos) << last_error();
    EXPECT_EQ(Sgp4JumpsDs50Utc(geo.key, geo.epoch, INFINITY, jumps, 1, &count), 1);
    EXPECT_EQ(Sgp4JumpsDs50Utc(geo.key, geo.epoch, geo.epoch + 1.0, jumps, -1, &count), 1);
    EXPECT_NE(Sgp4JumpsDs50Utc(0, geo.epoch, geo.epoch + 1.0, jumps, 1, &count), 0);
    EXPECT_NE(last_error().find("not initialised"), std::string::npos) << last_error();
}

// The switches are where the sgp4 package's positions jump (tests/oracle/sgp4_jumps.py scans them every 10 s and
// halves to a nanosecond), to a microsecond, over four days around each set's first jump.
TEST(Sgp4Jumps, SwitchesAreWhereTheSgp4PackagesPositionsJump) {
    const auto input = std::filesystem::temp_directory_path() / ("sgp4-jumps-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream f(input);
        f.precision(17);
        for (const JumpingSet& set : kSets) {
            const double from = std::max(0.0, set.first_jump - 2.0) * 1440.0;
            f << set.line1 << "\n" << set.line2 << "\n" << from << " " << from + 4.0 * 1440.0 << " 10\n";
        }
    }
    const std::string command = std::string(ORVANTIS_PYTHON) + " " + ORVANTIS_SGP4_JUMPS_ORACLE + " " + input.string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe) << command;
    const double microsecond = 1e-6 / 60.0;  // minutes
    int compared = 0;
    for (const JumpingSet& set : kSets) {
        SCOPED_TRACE(set.family);
        std::vector<std::array<double, 2>> expected;
        char word[64];
        while (std::fscanf(pipe.get(), "%63s", word) == 1 && std::string(word) != "end") {
            double b = 0.0;
            ASSERT_EQ(std::fscanf(pipe.get(), "%lf", &b), 1);
            expected.push_back({std::stod(word), b});
        }
        const Satellite sat(set.line1, set.line2);
        const double from = sat.epoch + std::max(0.0, set.first_jump - 2.0);
        const auto found = sat.jumps(from, from + 4.0);
        ASSERT_EQ(found.size(), expected.size());
        ASSERT_FALSE(found.empty());
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_NEAR((found[k].before - sat.epoch) * 1440.0, expected[k][0], microsecond);
            EXPECT_NEAR((found[k].after - sat.epoch) * 1440.0, expected[k][1], microsecond);
            ++compared;
        }
    }
    std::filesystem::remove(input);
    EXPECT_GE(compared, 6);
}

}  // namespace
