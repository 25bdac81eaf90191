// SGP4's jumps: where a deep-space set switches the form of its lunar-solar periodics, against a dense scan and
// against the sgp4 package's positions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "last_error.h"
#include "oracle_run.h"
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

// Deep-space sets whose node in Lyddane's form turns a whole turn at once within days of their epoch (day 21450), by
// passing opposite the mean node or by the mean node's reduction, with the scan that the oracle makes of each: the
// span (days from the epoch), its step (s) and the least jump it looks for (km).
struct TurningSet {
    const char* family;
    const char* line1;
    const char* line2;
    double from, to, step, least;
};
const TurningSet kTurningSets[] = {
    {"geostationary at 0.03 degrees", "1 90210U          08266.00000000  .00000000  00000-0  00000-0 0    02",
     "2 90210   0.0302 352.8134 0003432  33.5830 116.2015  1.00277906    07", 0.0, 4.0, 1.0, 0.0005},
    {"geostationary at 0.01 degrees, its inclination turned below the equator",
     "1 90211U          08266.00000000  .00000000  00000-0  00000-0 0    03",
     "2 90211   0.0110 351.1789 0000424 186.4685 165.0842  1.00277693    09", 0.0, 4.0, 1.0, 0.0005},
    {"equatorial transfer", "1 90202U          08266.00000000  .00000000  00000-0  00000-0 0    02",
     "2 90202   0.0080  10.0000 7300000 180.0000  10.0000  2.25000000    06", 6.5, 8.0, 1.0, 0.01},
    {"geostationary at 5 degrees, its node passing a whole turn",
     "1 90201U          08266.00000000  .00000000  00000-0  00000-0 0    01",
     "2 90201   5.0000 359.9990 0003000 154.8702  68.7702  1.00277233    03", -1.0, 1.0, 10.0, 0.1},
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

// Whether the model's position jumps between two day counts close enough that the margins change sign once at most
// between them: a switch of form, or in Lyddane's form a whole turn of the node.
bool jumped(const Sgp4Model& model, double a, double b) {
    if (lyddane(model, a) != lyddane(model, b)) return true;
    if (!lyddane(model, a)) return false;
    const auto x = model.lyddane_node(model.minutes_since_epoch(a));
    const auto y = model.lyddane_node(model.minutes_since_epoch(b));
    return x.turns != y.turns || (x.along < 0.0 && y.along < 0.0 && x.above != y.above);
}

// A scan of the oracle (tests/oracle/sgp4_jumps.py): a set's family and lines, the span in minutes from its epoch,
// the step in seconds and the least jump in km.
struct OracleScan {
    std::string family, line1, line2;
    double from, to, step, least;
};

// The jumps the oracle finds in each scan, as (before, after) in minutes from the epoch.
std::vector<std::vector<std::array<double, 2>>> oracle_jumps(const std::vector<OracleScan>& scans) {
    std::ostringstream input;
    input.precision(17);
    for (const OracleScan& scan : scans)
        input << scan.line1 << "\n" << scan.line2 << "\n" << scan.from << " " << scan.to << " " << scan.step << " "
              << scan.least << "\n";
    const OracleRun oracle(ORVANTIS_SGP4_JUMPS_ORACLE, "sgp4-jumps", input.str());
    FILE* const output = oracle.output();
    std::vector<std::vector<std::array<double, 2>>> found(scans.size());
    EXPECT_TRUE(output) << oracle.command();
    for (std::size_t k = 0; output && k < scans.size(); ++k) {
        char word[64];
        while (std::fscanf(output, "%63s", word) == 1 && std::string(word) != "end") {
            double b = 0.0;
            EXPECT_EQ(std::fscanf(output, "%lf", &b), 1);
            found[k].push_back({std::stod(word), b});
        }
    }
    return found;
}

// Our jumps over each scan's span against the oracle's, to a microsecond, at least one a scan; each moves the
// position by the scan's least jump at least. The number compared.
int expect_the_oracles_jumps(const std::vector<OracleScan>& scans) {
    const double microsecond = 1e-6 / 60.0;  // minutes
    const auto expected = oracle_jumps(scans);
    int compared = 0;
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const OracleScan& scan = scans[k];
        SCOPED_TRACE(scan.family);
        const Satellite sat(scan.line1, scan.line2);
        const auto found = sat.jumps(sat.epoch + scan.from / 1440.0, sat.epoch + scan.to / 1440.0);
        EXPECT_FALSE(expected[k].empty());
        EXPECT_EQ(found.size(), expected[k].size());
        for (std::size_t n = 0; n < std::min(found.size(), expected[k].size()); ++n, ++compared) {
            EXPECT_NEAR((found[n].before - sat.epoch) * 1440.0, expected[k][n][0], microsecond);
            EXPECT_NEAR((found[n].after - sat.epoch) * 1440.0, expected[k][n][1], microsecond);
            EXPECT_GT(distance(sat.position(found[n].before), sat.position(found[n].after)), scan.least);
        }
    }
    return compared;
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

// The jumps found over two months from the epoch, against a scan of the model's form every 5 minutes: every
// interval whose ends the form says a jump lies between holds one found, and the jumps found in an interval are as
// many as that, give or take pairs (the inclination touching 0.2 rad and leaving it again, or the node passing
// opposite the mean node and back, within the interval). The number found.
int expect_every_jump_that_a_scan_sees(const Values& values) {
    constexpr double kScanStep = 5.0 / 1440.0;
    constexpr int kScanSteps = 60 * 288;
    Sgp4Model model;
    EXPECT_EQ(model.init(sgp4_input(values)), 0);
    const double start = model.epoch_ds50();
    const double end = start + kScanSteps * kScanStep;
    const std::vector<FormSwitch> found = form_switches(model, start, end);
    std::size_t next = 0;
    for (int k = 0; k < kScanSteps; ++k) {
        const double a = start + k * kScanStep, b = k + 1 == kScanSteps ? end : start + (k + 1) * kScanStep;
        int inside = 0;
        for (; next < found.size() && found[next].before < b; ++next) {
            EXPECT_GE(found[next].before, a);
            EXPECT_EQ(std::nextafter(found[next].before, end), found[next].after);
            EXPECT_TRUE(jumped(model, found[next].before, found[next].after));
            ++inside;
        }
        EXPECT_EQ(inside % 2, jumped(model, a, b) ? 1 : 0) << "between day counts " << a << " and " << b;
    }
    EXPECT_EQ(next, found.size());
    return static_cast<int>(found.size());
}

// expect_every_jump_that_a_scan_sees of each set with its inclination turned by each shift (degrees): the number found.
template <class Sets>
int expect_every_jump_of_sets_that_a_scan_sees(const Sets& sets, std::initializer_list<double> shifts) {
    int found = 0;
    for (const auto& set : sets) {
        for (const double shift : shifts) {
            Values values = parse(set.line1, set.line2);
            values[20] += shift;  // inclination, degrees
            SCOPED_TRACE(std::string(set.family) + " at " + std::to_string(values[20]));
            found += expect_every_jump_that_a_scan_sees(values);
        }
    }
    return found;
}

// Some of the sets beside the jumping ones, 0.005 and 0.01 degrees apart, come back to 0.2 rad a day or a few
// later; a walk whose steps were twice as bold would step over such pairs.
TEST(Sgp4Jumps, EverySwitchThatADenseScanSeesIsFound) {
    EXPECT_GE(expect_every_jump_of_sets_that_a_scan_sees(kSets, {-0.01, -0.005, 0.0, 0.005, 0.01}), 39);
}

// The node's direction passes opposite the mean node at every change of sign of the lunar-solar node term while
// the inclination lies within the reach of the lunar-solar terms; a walk that took a direction well off the mean
// node along it for one that stays off the opposite would step over them.
TEST(Sgp4Jumps, EveryTurnOfTheNodeThatADenseScanSeesIsFound) {
    EXPECT_GE(expect_every_jump_of_sets_that_a_scan_sees(kTurningSets, {0.0, 0.001, 0.003}), 18);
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
    std::vector<OracleScan> scans;
    for (const JumpingSet& set : kSets) {
        const double from = std::max(0.0, set.first_jump - 2.0) * 1440.0;
        scans.push_back({set.family, set.line1, set.line2, from, from + 4.0 * 1440.0, 10.0, 0.1});
    }
    EXPECT_GE(expect_the_oracles_jumps(scans), 6);
}

// In Lyddane's form the node turns a whole turn at once where its direction passes opposite the mean node (at
// inclinations of hundredths of a degree, where the lunar-solar terms move it as far as the inclination puts it)
// and where the mean node passes a whole turn: the position jumps by metres to kilometres there, as the sgp4
// package's does, scanned every second for jumps of metres.
TEST(Sgp4Jumps, TheNodeTurnsAtOnceWhereTheSgp4PackagesPositionsJump) {
    std::vector<OracleScan> scans;
    for (const TurningSet& set : kTurningSets)
        scans.push_back({set.family, set.line1, set.line2, set.from * 1440.0, set.to * 1440.0, set.step, set.least});
    EXPECT_GE(expect_the_oracles_jumps(scans), 6);
}

}  // namespace
