// SGP4 grids: the vector form against the verification cases, and against the single propagation cell by cell.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "last_error.h"
#include "registered.h"
#include "reinitialising.h"
#include "saal_standin/saal.h"
#include "sgp4_cases.h"
#include "sgp4_lanes.h"
#include "sgp4_model.h"

namespace {

using saal_standin::kMaxLanes;
using saal_standin::kSgp4Ok;
using saal_standin::propagate_lanes;
using saal_standin::sgp4_input;
using saal_standin::sgp4_vector_lanes;
using saal_standin::Sgp4Lanes;
using saal_standin::Sgp4Model;
using State = std::array<double, 6>;

// The verification sets that initialise, registered at their own epochs (or all at `epoch` when given), with an
// element set of type 4 with solar radiation pressure among them.
std::vector<Registered> verification_satellites(std::optional<double> epoch = std::nullopt) {
    const auto cases = sgp4_cases::load();
    std::vector<Registered> satellites;
    for (const auto& c : cases) {
        Values v = parse(c.line1, c.line2);
        if (epoch) v[1] = *epoch;
        Registered sat(v);
        if (sat.init_status == 0) satellites.push_back(std::move(sat));
    }
    Values xp = parse(cases.front().line1, cases.front().line2);
    if (epoch) xp[1] = *epoch;
    xp[5] = 4.0;
    xp[32] = 0.02;  // B-term
    xp[38] = 0.05;  // AGOM
    satellites.emplace_back(xp);
    return satellites;
}

// The single propagation of a key at a day count: its status and state (zeros on failure), and its text.
struct Single {
    int status;
    State state{};
    std::string text;
};
Single single(saal_key key, double ds50) {
    Single s;
    s.status = Sgp4PropDs50UtcPosVel(key, ds50, s.state.data(), s.state.data() + 3);
    if (s.status != 0) {
        s.state = {};
        s.text = last_error();
    }
    return s;
}

// The grid of every key at every day count.
struct Grid {
    int status;
    std::vector<State> states;
    std::vector<int> cells;
    std::string text;
};
Grid grid(const std::vector<saal_key>& keys, const std::vector<double>& ds50) {
    Grid g;
    g.states.resize(keys.size() * ds50.size());
    g.cells.resize(g.states.size(), -1);
    // A grid without cells has no state to point at.
    double* const states = g.states.empty() ? nullptr : g.states.front().data();
    g.status = Sgp4PropDs50UtcPosVelGrid(keys.data(), static_cast<int>(keys.size()), ds50.data(),
                                         static_cast<int>(ds50.size()), states, g.cells.data());
    if (g.status != 0) g.text = last_error();
    return g;
}

// The two forms agree to 1e-6 km (km/s), or to 1e-11 of a value where that is more: near-parabolic sets far from
// their epoch lie 1e5 km out, where the model's conditioning turns the rounding of an angle into a micrometre.
void expect_close(const State& grid_state, const State& single_state, const std::string& where) {
    if (std::memcmp(grid_state.data(), single_state.data(), sizeof(State)) == 0) return;  // NaN included
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(grid_state[k], single_state[k], std::max(1e-6, 1e-11 * std::fabs(single_state[k])))
            << where << " component " << k;
}

// Every cell of a grid against the single propagation: the same status, a state within rounding, and the grid's
// failure that of its first failing cell in order, named by the grid call.
void expect_cells_as_single(const std::vector<saal_key>& keys, const std::vector<double>& ds50, const Grid& g) {
    std::optional<Single> first_failure;
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < ds50.size(); ++j) {
            const Single s = single(keys[i], ds50[j]);
            const size_t cell = i * ds50.size() + j;
            const std::string where = "key " + std::to_string(keys[i]) + " at " + std::to_string(ds50[j]);
            ASSERT_EQ(g.cells[cell], s.status) << where << ": " << s.text;
            if (s.status == 0)
                expect_close(g.states[cell], s.state, where);
            else if (!first_failure)
                first_failure = s;
        }
    if (!first_failure) {
        EXPECT_EQ(g.status, 0) << g.text;
        return;
    }
    EXPECT_EQ(g.status, first_failure->status);
    std::string named = first_failure->text;
    named.replace(0, std::strlen("Sgp4PropDs50UtcPosVel"), "Sgp4PropDs50UtcPosVelGrid");
    EXPECT_EQ(g.text, named);
}

bool has_vector_lanes() { return sgp4_vector_lanes() != 0; }

TEST(Sgp4Lanes, EveryVerificationStepWithinOneMillimetre) {
    if (!has_vector_lanes()) GTEST_SKIP() << "the processor has neither AVX2 nor AVX-512";
    const auto cases = sgp4_cases::load();
    ASSERT_GE(cases.size(), 30u) << "verification cases not found in '" << sgp4_cases::data_dir() << "'";
    bool kinds[Sgp4Lanes::kKinds] = {};
    double worst_r = 0.0, worst_v = 0.0;
    int steps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("satellite " + std::to_string(c.number));
        Sgp4Model model;
        if (model.init(sgp4_input(parse(c.line1, c.line2))) != kSgp4Ok) continue;
        kinds[Sgp4Lanes::kind_of(model)] = true;
        Sgp4Lanes lanes;
        lanes.fill(model);
        for (size_t first = 0; first < c.expected.size(); first += kMaxLanes) {
            const size_t count = std::min(kMaxLanes, c.expected.size() - first);
            alignas(64) double tsince[kMaxLanes] = {};
            for (size_t l = 0; l < count; ++l) tsince[l] = c.expected[first + l].tsince;
            alignas(64) double out[6][kMaxLanes];
            bool settled[kMaxLanes];
            propagate_lanes(lanes, count, tsince, out, settled);
            for (size_t l = 0; l < count; ++l) {
                const auto& s = c.expected[first + l];
                // The vector form serves every step of the cases by itself.
                ASSERT_TRUE(settled[l]) << "t = " << s.tsince;
                for (int k = 0; k < 3; ++k) {
                    worst_r = std::max(worst_r, std::fabs(out[k][l] - s.r[k]));
                    worst_v = std::max(worst_v, std::fabs(out[3 + k][l] - s.v[k]));
                    EXPECT_NEAR(out[k][l], s.r[k], 1e-6) << "t = " << s.tsince;
                    EXPECT_NEAR(out[3 + k][l], s.v[k], 1e-6) << "t = " << s.tsince;
                }
                ++steps;
            }
        }
    }
    std::printf("%d steps in lanes of %zu, worst position %.3g km, velocity %.3g km/s\n", steps, sgp4_vector_lanes(),
                worst_r, worst_v);
    for (size_t kind = 0; kind < Sgp4Lanes::kKinds; ++kind) EXPECT_TRUE(kinds[kind]) << "kind " << kind;
}

// Lanes over times: each set from three days before its epoch to five weeks after, failures included.
TEST(Sgp4Grid, EachSetOverTimeAsTheSingleCall) {
    const auto satellites = verification_satellites();
    ASSERT_GE(satellites.size(), 30u);
    for (const Registered& sat : satellites) {
        std::vector<double> ds50;
        for (int k = -8; k < 100; ++k) ds50.push_back(sat.epoch + k * 0.37);
        const std::vector<saal_key> keys{sat.key};
        expect_cells_as_single(keys, ds50, grid(keys, ds50));
    }
}

// Lanes over sets: every set moved to one epoch, all at a few times.
TEST(Sgp4Grid, ManySetsAtATimeAsTheSingleCall) {
    constexpr double kEpoch = 27130.5;  // 2024-04-09T12:00 UTC
    const auto satellites = verification_satellites(kEpoch);
    std::vector<saal_key> keys;
    for (const Registered& sat : satellites) keys.push_back(sat.key);
    const std::vector<double> ds50{kEpoch, kEpoch + 0.25, kEpoch + 1.0, kEpoch + 10.0, kEpoch - 2.0};
    expect_cells_as_single(keys, ds50, grid(keys, ds50));
}

// Rows that cannot be propagated fail as the single call does, and the first failing cell in order names the grid's
// failure, whatever lies after it.
TEST(Sgp4Grid, FailuresLaneByLane) {
    const auto cases = sgp4_cases::load();
    ASSERT_FALSE(cases.empty());
    const Values v = parse(cases.front().line1, cases.front().line2);
    Registered leo(v);
    ASSERT_EQ(leo.init_status, 0);
    Values osculating = v;
    osculating[5] = 6.0;
    Registered type6(osculating);
    ASSERT_EQ(type6.init_status, 0);
    Registered retired(v);
    ASSERT_EQ(Sgp4RemoveSat(retired.key), 0);
    // A low orbit with heavy drag decays within days.
    Values decaying = v;
    decaying[4] = 0.05;
    Registered falling(decaying);
    ASSERT_EQ(falling.init_status, 0);

    const std::vector<double> ds50{v[1], v[1] + 3.0, v[1] + 30.0, NAN, v[1] + 1e12};
    const std::vector<std::vector<saal_key>> rows{{leo.key, falling.key, type6.key, 0, retired.key},
                                                  {0, leo.key, falling.key},
                                                  {type6.key},
                                                  {falling.key, leo.key}};
    for (const auto& keys : rows) {
        const Grid g = grid(keys, ds50);
        expect_cells_as_single(keys, ds50, g);
        EXPECT_NE(g.status, 0);
    }
    EXPECT_EQ(grid({leo.key}, {v[1], v[1] + 1.0}).status, 0);
    EXPECT_EQ(grid({}, {v[1]}).status, 0);
    EXPECT_EQ(grid({leo.key}, {}).status, 0);
    int status = 0;
    double state[6];
    EXPECT_EQ(Sgp4PropDs50UtcPosVelGrid(&leo.key, -1, v.data(), 1, state, &status), 1);
    EXPECT_EQ(last_error(), "Sgp4PropDs50UtcPosVelGrid: the numbers of satellites and of times must not be negative.");
}

// Cells the vector form leaves to the scalar model (a time that is not finite, angles beyond what it reduces) are
// the scalar model's to the bit.
TEST(Sgp4Grid, UnsettledCellsAreTheScalarModels) {
    const auto satellites = verification_satellites();
    for (const Registered& sat : satellites) {
        // A billion days turns the mean anomaly of a near-Earth orbit beyond 2^26 turns, and lies beyond the reach
        // of a deep-space resonance's integration.
        const std::vector<double> ds50{NAN, INFINITY, -INFINITY, sat.epoch + 1e9, sat.epoch - 1e9};
        const Grid g = grid({sat.key}, ds50);
        for (size_t j = 0; j < ds50.size(); ++j) {
            const Single s = single(sat.key, ds50[j]);
            ASSERT_EQ(g.cells[j], s.status) << sat.key << " at " << ds50[j];
            EXPECT_EQ(std::memcmp(g.states[j].data(), s.state.data(), sizeof(State)), 0)
                << sat.key << " at " << ds50[j];
        }
    }
}

// A cell's state depends on its own set and time alone: the same bits in a grid of one cell, in a row of times and in
// a column of other sets.
TEST(Sgp4Grid, ACellIsTheSameInEveryGrid) {
    constexpr double kEpoch = 27130.5;
    const auto satellites = verification_satellites(kEpoch);
    std::vector<saal_key> keys;
    for (const Registered& sat : satellites) keys.push_back(sat.key);
    std::vector<double> ds50;
    for (int j = 0; j < 37; ++j) ds50.push_back(kEpoch + j * 0.1);
    const Grid whole = grid(keys, ds50);
    const std::vector<double> one_time{ds50[17]};
    const Grid column = grid(keys, one_time);
    for (size_t i = 0; i < keys.size(); i += 7) {
        const Grid row = grid({keys[i]}, ds50);
        const Grid cell = grid({keys[i]}, one_time);
        const State& expected = whole.states[i * ds50.size() + 17];
        EXPECT_EQ(std::memcmp(row.states[17].data(), expected.data(), sizeof(State)), 0) << keys[i];
        EXPECT_EQ(std::memcmp(column.states[i].data(), expected.data(), sizeof(State)), 0) << keys[i];
        EXPECT_EQ(std::memcmp(cell.states[0].data(), expected.data(), sizeof(State)), 0) << keys[i];
    }
}

// One build serves every processor: AVX2 gives the bits of AVX-512, and a processor with neither the single
// propagation's.
TEST(Sgp4Grid, TargetsAgree) {
    const auto satellites = verification_satellites();
    std::vector<saal_key> keys;
    for (const Registered& sat : satellites) keys.push_back(sat.key);
    std::vector<double> ds50;
    for (int j = 0; j < 20; ++j) ds50.push_back(satellites.front().epoch + j * 0.7);
    // The grid on the given targets, and the lanes it ran in.
    auto grid_on = [&](int64_t targets) {
        hwy::SetSupportedTargetsForTest(targets);
        std::pair<Grid, size_t> g{grid(keys, ds50), sgp4_vector_lanes()};
        hwy::SetSupportedTargetsForTest(0);
        return g;
    };
    const int64_t supported = hwy::SupportedTargets();
    if ((supported & HWY_AVX2) != 0) {
        const auto [avx2, avx2_lanes] = grid_on(HWY_AVX2);
        EXPECT_EQ(avx2_lanes, 8u);
        if ((supported & HWY_AVX3) != 0) {
            const auto [avx512, avx512_lanes] = grid_on(HWY_AVX3);
            EXPECT_EQ(avx512_lanes, 16u);
            EXPECT_EQ(avx512.cells, avx2.cells);
            EXPECT_EQ(std::memcmp(avx512.states.data(), avx2.states.data(), avx2.states.size() * sizeof(State)), 0);
        }
    }
    const auto [scalar, scalar_lanes] = grid_on(HWY_STATIC_TARGET);
    EXPECT_EQ(scalar_lanes, 0u);
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < ds50.size(); ++j) {
            const Single s = single(keys[i], ds50[j]);
            ASSERT_EQ(scalar.cells[i * ds50.size() + j], s.status);
            EXPECT_EQ(std::memcmp(scalar.states[i * ds50.size() + j].data(), s.state.data(), sizeof(State)), 0);
        }
}

// Grids on many threads while their satellites are initialised anew give the bits of a lone grid: propagation
// changes nothing shared.
TEST(Sgp4GridThreads, ConcurrentGridsAndReinitialisations) {
    const auto satellites = verification_satellites(27130.5);
    std::vector<saal_key> keys;
    for (const Registered& sat : satellites) keys.push_back(sat.key);
    std::vector<double> ds50;
    for (int j = 0; j < 12; ++j) ds50.push_back(27130.5 + j * 1.3);
    const Grid expected = grid(keys, ds50);
    std::atomic<int> mismatches{0}, grids{0};
    EXPECT_EQ(propagate_while_reinitialising(keys, 6, 20,
                                             [&] {
                                                 const Grid g = grid(keys, ds50);
                                                 if (g.cells != expected.cells ||
                                                     std::memcmp(g.states.data(), expected.states.data(),
                                                                 g.states.size() * sizeof(State)) != 0)
                                                     ++mismatches;
                                                 ++grids;
                                             }),
              0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(grids.load(), 6);
}

}  // namespace
