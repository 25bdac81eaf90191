#include "events/interpolation_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "../support/tables.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::distance;
using orvantis::testing::leo;
using orvantis::testing::tabulate;

const double kStart = 21450.0;
const double kMinute = TimeSpan::kDaysPerMinute;

struct Orbit {
    std::string name;
    TLE tle;
};

// One of each family, with perigees low enough to give their tables kilometres of error.
std::vector<Orbit> orbits() {
    return {
        {"low circular", leo("L", kStart, 6778.0, 0.0005, 51.6, 10.0, 20.0, 30.0)},
        {"low eccentric", leo("E", kStart, 7200.0, 0.02, 98.0, 40.0, 80.0, 120.0)},
        {"medium", leo("M", kStart, 26560.0, 0.005, 55.0, 60.0, 90.0, 150.0)},
        {"geostationary", leo("G", kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 200.0)},
        {"transfer", leo("T", kStart, 24400.0, 0.73, 28.0, 100.0, 180.0, 350.0)},
        {"Molniya", leo("N", kStart, 26560.0, 0.74, 63.4, 200.0, 270.0, 355.0)},
        {"highly eccentric", leo("H", kStart, 67000.0, 0.9, 60.0, 300.0, 45.0, 359.0)},
        {"lunar distance", leo("U", kStart, 400000.0, 0.1, 30.0, 20.0, 10.0, 0.0)},
    };
}

// The model's states at the sample days of a table.
std::vector<CartesianState> samples(const TLE& tle, const Ephemeris& table) {
    const auto lock = EphemerisReadLock::take(table);
    const auto days = TableError::sample_days(lock->primary());
    std::vector<CartesianState> states;
    for (const double t : *days) states.push_back(expect_ok(tle.get_state_at_epoch({t})));
    return states;
}

TableError error_of(const TLE& tle, const Ephemeris& table) {
    const auto model = samples(tle, table);
    return TableError::of(EphemerisReadLock::take(table)->primary(), model);
}

// Every 1/64 of every step of a table of each family, over a day and with steps of 10, 5 and 2.5 minutes: the
// table's error against SGP4 lies within the step's whole bound, and what is left of it beyond the harmonic part
// within its residual bound. A bound from the mid-step alone would miss the deep-space orbits, whose error there
// is nearly nil (a velocity that is not the derivative of the positions).
TEST(InterpolationError, BoundsTheTableBetweenItsSamples) {
    for (const Orbit& o : orbits()) {
        for (const double step : {10.0 * kMinute, 5.0 * kMinute, 2.5 * kMinute}) {
            const Ephemeris table = tabulate(o.tle, kStart, step, kStart + 1.0);
            const auto model = samples(o.tle, table);
            const auto lock = EphemerisReadLock::take(table);
            const TableError error = TableError::of(lock->primary(), model);
            ASSERT_TRUE(error.known()) << o.name;
            const auto& states = lock->primary().states;
            double worst = 0.0;  // the largest residual as a share of its bound, where the bound is more than 50 m
            for (std::size_t k = 0; k + 1 < states.size(); ++k) {
                const StepError& bound = error.steps()[k];
                const double h = (states[k + 1].epoch.days_since_1950 - states[k].epoch.days_since_1950) * 86400.0;
                for (int j = 1; j < 64; ++j) {
                    const double t = states[k].epoch.days_since_1950 + j / 64.0 * (h / 86400.0);
                    const CartesianState truth = expect_ok(o.tle.get_state_at_epoch({t}));
                    const CartesianVector e =
                        truth.position - hermite_interpolate(states[k], states[k + 1], t, TimeSystem::UTC).position;
                    const double omega = std::sqrt(kEarthMu / std::pow(truth.position.magnitude(), 3));
                    const HarmonicError harmonic = harmonic_error(j / 64.0, omega * h);
                    const CartesianVector rest =
                        e - truth.position * harmonic.cos_term - truth.velocity * (harmonic.sin_term / omega);
                    EXPECT_LE(e.magnitude(), bound.whole) << o.name << " step " << k;
                    EXPECT_LE(rest.magnitude(), bound.residual) << o.name << " step " << k;
                    if (bound.residual > 0.05) worst = std::max(worst, rest.magnitude() / bound.residual);
                }
            }
            // Not a bound so loose that it screens nothing out.
            if (worst > 0.0) {
                EXPECT_GT(worst, 0.3) << o.name << " " << step / kMinute << " min";
            }
        }
    }
}

}  // namespace

namespace {

// Tables on one grid share their interpolation's phase; a grid a whole number of steps on, or within a
// millisecond of one, is the same grid.
TEST(InterpolationError, TablesShareAGridOnlyStepForStep) {
    const TLE low = leo("L", kStart, 6778.0, 0.0005, 51.6, 10.0, 20.0, 30.0);
    auto on_grid = [&](double start, double step) { return error_of(low, tabulate(low, start, step, start + 0.2)); };
    const double step = 10.0 * kMinute;
    const TableError base = on_grid(kStart, step);
    struct Case {
        const char* name;
        TableError other;
        bool shared;
    };
    const Case cases[] = {
        {"itself", on_grid(kStart, step), true},
        {"three steps on", on_grid(kStart + 3.0 * step, step), true},
        {"half a millisecond on", on_grid(kStart + 0.5e-3 * TimeSpan::kDaysPerSecond, step), true},
        {"two milliseconds on", on_grid(kStart + 2e-3 * TimeSpan::kDaysPerSecond, step), false},
        {"half a step on", on_grid(kStart + step / 2.0, step), false},
        {"a finer step", on_grid(kStart, step / 2.0), false},
        {"unknown", TableError::unknown(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.shares_grid(c.other), c.shared) << c.name;
        EXPECT_EQ(c.other.shares_grid(base), c.shared) << c.name;
    }
}

// A table cut short at its end, as where SGP4 lost its object, keeps its grid, but not in its last step: there its
// phases are not those of a table on the grid, whose errors it then shares nothing with. Against a table on the
// grid of an orbit 100 km higher, which passes above it there, the distance of the two tables strays from the
// model's over that step by more than twice what the errors of one grid allow, and within the pair's bound and
// their reaches.
TEST(InterpolationError, ALastStepCutShortIsOffTheGrid) {
    const TLE low = leo("L", kStart, 6778.0, 0.0005, 51.6, 10.0, 20.0, 30.0);
    const TLE above = leo("A", kStart, 6878.0, 0.0005, 51.6, 10.0, 20.0, 53.9);
    const double step = 10.0 * kMinute;
    const Ephemeris cut = tabulate(low, kStart, step, kStart + 0.2);
    const double last = cut.get_epoch_bounds()->second.days_since_1950;
    const double end = last + 7.3 * kMinute;
    cut.add_state(expect_ok(low.get_state_at_epoch({end})));
    const Ephemeris on_grid = tabulate(above, kStart, step, kStart + 0.25);
    const std::vector<TableError> errors = {error_of(low, cut), error_of(above, on_grid)};
    ASSERT_TRUE(errors[0].known());
    ASSERT_TRUE(errors[0].shares_grid(errors[1]));
    const auto steps = errors[0].steps();
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(cut.get_number_of_states() - 1));
    for (std::size_t k = 0; k + 1 < steps.size(); ++k) EXPECT_FALSE(steps[k].off_grid) << k;
    EXPECT_TRUE(steps.back().off_grid);
    EXPECT_EQ(errors[0].step_at(end - kMinute), steps.size() - 1);

    const double threshold = 100.0;
    const ScreeningErrors screening(errors, threshold);
    const double pair = screening.pair(0, 1, last, end);
    EXPECT_GE(screening.reach(0, last, end) + screening.reach(1, last, end), pair);
    const StepError& other = errors[1].steps()[errors[1].step_at(end - kMinute)];
    double worst = 0.0;  // the tables' distance against the model's over the last step
    const auto cut_lock = EphemerisReadLock::take(cut, on_grid);
    for (int j = 1; j < 64; ++j) {
        const double t = last + j / 64.0 * (end - last);
        const double model = distance(expect_ok(low.get_state_at_epoch({t})), expect_ok(above.get_state_at_epoch({t})));
        const double tables = distance(*lookup_state_at_epoch(cut_lock->primary(), t, TimeSystem::UTC),
                                       *lookup_state_at_epoch(cut_lock->secondary(), t, TimeSystem::UTC));
        worst = std::max(worst, std::abs(tables - model));
    }
    StepError as_on_grid = steps.back();
    as_on_grid.off_grid = false;
    EXPECT_LE(worst, pair);
    EXPECT_GT(worst, 2.0 * pair_error(as_on_grid, other, true, threshold));
}

// Whatever the grids of two tables, what each reaches beyond the threshold covers their pair's bound: on the most
// common grid by their residuals, elsewhere by their whole errors and the largest of the common grid's.
TEST(InterpolationError, ReachesCoverEveryPair) {
    std::vector<TableError> errors;
    for (const Orbit& o : orbits()) {
        for (const double start : {kStart, kStart + 5.0 * kMinute, kStart + 20.0 * kMinute}) {
            errors.push_back(error_of(o.tle, tabulate(o.tle, start, 10.0 * kMinute, start + 0.3)));
        }
    }
    errors.push_back(TableError::unknown());
    for (const double threshold : {0.0, 5.0, 200.0}) {
        const ScreeningErrors screening(errors, threshold);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            for (std::size_t j = 0; j < errors.size(); ++j) {
                for (const double t : {kStart + 0.05, kStart + 0.2}) {
                    const double pair = screening.pair(i, j, t, t + kMinute);
                    const double reach = screening.reach(i, t, t + kMinute) + screening.reach(j, t, t + kMinute);
                    EXPECT_GE(reach, pair) << i << " " << j << " at " << threshold << " km";
                }
            }
        }
        // A table on the common grid reaches its residual (and for a threshold of 200 km a kilometre more): a low
        // orbit some hundreds of metres, not the kilometres of its whole error.
        EXPECT_LT(screening.reach(0), 0.3 + 0.006 * threshold) << threshold;
        EXPECT_GT(errors[0].largest().whole, 3.0);
    }
}

// A step that holds a jump of the model is not bounded from its samples, as its cubic bridges the jump: it takes
// the bound of the motion alone, thousands of km, which holds the model on both sides of the jump. A table on another
// grid, which shares nothing with the tables on the common grid, still reaches what their other steps add to its own.
TEST(InterpolationError, AStepHoldingAJumpIsBoundedByTheMotionAlone) {
    const TLE jumping = expect_ok(TLE::from_lines(orvantis::testing::kJumpingSets[0].line1,
                                                  orvantis::testing::kJumpingSets[0].line2));
    const ModelJump jump = expect_ok(jumping.get_model_jumps(21473.0, 21474.0)).at(0);
    const TLE steady = leo("S", kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 200.0);
    const double step = 10.0 * kMinute, start = jump.before - 20.4 * step;
    const Ephemeris table = tabulate(jumping, start, step, start + 0.3);
    const std::vector<ModelJump> jumps = {jump};
    const std::vector<TableError> errors = {
        TableError::of(EphemerisReadLock::take(table)->primary(), samples(jumping, table), jumps),
        error_of(steady, tabulate(steady, start, step, start + 0.3)),
        error_of(steady, tabulate(steady, start + 0.5 * step, step, start + 0.3)),  // on another grid
    };
    const std::size_t held = errors[0].step_at(jump.before);
    ASSERT_EQ(held, 20u);
    const StepError& bridged = errors[0].steps()[held];
    EXPECT_GT(bridged.whole, 5000.0);
    for (std::size_t k = 0; k < errors[0].steps().size(); ++k) {
        EXPECT_EQ(errors[0].steps()[k].bridges_jump, k == held) << k;
        if (k != held) {
            EXPECT_LT(errors[0].steps()[k].whole, 0.1) << k;
        }
    }
    // The model on each side of the jump, against the cubic that bridges it.
    const auto lock = EphemerisReadLock::take(table);
    double worst = 0.0;
    for (int j = 1; j < 64; ++j) {
        const double t = start + (20.0 + j / 64.0) * step;
        const auto cubic = lookup_state_at_epoch(lock->primary(), t, TimeSystem::UTC);
        worst = std::max(worst, distance(*cubic, expect_ok(jumping.get_state_at_epoch({t}))));
    }
    EXPECT_GT(worst, 5.0);
    EXPECT_LT(worst, bridged.whole);
    EXPECT_TRUE(errors[0].shares_grid(errors[1]));
    EXPECT_FALSE(errors[0].shares_grid(errors[2]));
    const ScreeningErrors screening(errors, 5.0);
    EXPECT_GT(screening.reach(0, jump.before, jump.after), 5000.0);
    EXPECT_GT(screening.pair(0, 1, jump.before - kMinute, jump.after + kMinute), 5000.0);
    EXPECT_LT(screening.reach(0, start, start + 19.0 * step), 1.0);
    EXPECT_LT(screening.reach(2), 1.0);
}

}  // namespace
