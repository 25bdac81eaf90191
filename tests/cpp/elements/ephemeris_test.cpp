#include "elements/ephemeris.h"

#include <cmath>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;
using orvantis::testing::distance;
using orvantis::testing::iss;

const double kStart = 21450.0;  // 2008-09-22, a day after the ISS element set's epoch

CartesianState state_at(double days, double x, TimeSystem ts = TimeSystem::UTC) {
    return CartesianState{{x, 2.0 * x, -x}, {0.5, -0.25, 0.125}, Epoch{days, ts}, ReferenceFrame::TEME};
}

Ephemeris tabulate(const TLE& tle, double start, double step, int count) {
    Ephemeris e = Ephemeris::make(tle.satellite_id, tle.norad_id, expect_ok(tle.get_state_at_epoch({start})));
    double t = start;
    for (int k = 1; k < count; ++k) {
        t = t + step;
        e.add_state(expect_ok(tle.get_state_at_epoch({t})));
    }
    return e;
}

TEST(Ephemeris, OneStateAnswersEveryEpochWithItself) {
    const Ephemeris e = Ephemeris::make("A", std::nullopt, state_at(kStart, 7000.0));
    EXPECT_EQ(e.norad_id(), 99999);
    EXPECT_EQ(e.get_number_of_states(), 1);
    for (double t : {kStart - 400.0, kStart, kStart + 0.3, kStart + 1e6}) {
        const auto s = e.get_state_at_epoch({t});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->epoch.days_since_1950, kStart);
        EXPECT_EQ(s->position.x, 7000.0);
    }
}

TEST(Ephemeris, NewConvertsToTeme) {
    CartesianState j2000 = expect_ok(iss().get_state_at_epoch({kStart}));
    j2000.frame = ReferenceFrame::J2000;
    const Ephemeris e = Ephemeris::make("A", 7, j2000);
    const auto s = e.get_state_at_epoch({kStart});
    EXPECT_EQ(s->frame, ReferenceFrame::TEME);
    EXPECT_GT(distance(*s, j2000), 1.0);  // rotated, not relabelled
    EXPECT_EQ(e.norad_id(), 7);
}

// The midpoint of a uniform pair: (pa + pb)/2 + h(va − vb)/8 and 1.5(pb − pa)/h − (va + vb)/4.
TEST(Ephemeris, MidpointOfTheHermiteCubic) {
    const Ephemeris e = Ephemeris::make("A", std::nullopt, state_at(kStart, 7000.0));
    // Day counts and the fraction 1/2 exact in binary.
    CartesianState b{{7010.0, 13990.0, -6900.0}, {0.75, 0.5, -1.0}, Epoch{kStart + 0.0625}, ReferenceFrame::TEME};
    e.add_state(b);
    const double tm = kStart + 0.03125;
    const auto m = e.get_state_at_epoch({tm, TimeSystem::TAI});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->epoch, (Epoch{tm, TimeSystem::TAI}));
    const CartesianState a = state_at(kStart, 7000.0);
    const double h = (b.epoch.days_since_1950 - kStart) * 86400.0;
    EXPECT_NEAR(m->position.x, (a.position.x + b.position.x) / 2 + h * (a.velocity.x - b.velocity.x) / 8, 1e-9);
    EXPECT_NEAR(m->position.z, (a.position.z + b.position.z) / 2 + h * (a.velocity.z - b.velocity.z) / 8, 1e-9);
    EXPECT_NEAR(m->velocity.y, 1.5 * (b.position.y - a.position.y) / h - (a.velocity.y + b.velocity.y) / 4, 1e-12);
}

TEST(Ephemeris, GridHitsAndClamping) {
    const TLE tle = iss();
    const double step = TimeSpan::from_minutes(1.0).days;
    const Ephemeris e = tabulate(tle, kStart, step, 11);
    const auto [first, last] = *e.get_epoch_bounds();
    // Within 1e-10 day of a stored epoch, and within 8.64e-6 s of a grid point: the stored state itself.
    const double grid = kStart + 3 * step;  // the fourth state was added at start + step + step + step
    double stored = kStart;
    for (int k = 0; k < 3; ++k) stored = stored + step;
    for (double t : {stored, stored + 0.9e-10, stored - 8.0e-6 / 86400.0, grid}) {
        const auto s = e.get_state_at_epoch({t, TimeSystem::TAI});
        EXPECT_EQ(s->epoch, (Epoch{stored, TimeSystem::UTC})) << t;
    }
    // Outside the span: the end states with their own epochs.
    EXPECT_EQ(e.get_state_at_epoch({kStart - 1.0})->epoch, first);
    EXPECT_EQ(e.get_state_at_epoch({kStart - 1e-11})->epoch, first);
    EXPECT_EQ(e.get_state_at_epoch({last.days_since_1950 + 3.0})->epoch, last);
    // A day count that is not a number is no instant of the table, nor of a one-state table.
    EXPECT_FALSE(e.get_state_at_epoch({std::nan("")}));
    EXPECT_FALSE(Ephemeris::make("A", std::nullopt, state_at(kStart, 7000.0)).get_state_at_epoch({std::nan("")}));
    EXPECT_TRUE(e.covers_epoch(first.days_since_1950));
    EXPECT_TRUE(e.covers_epoch(last.days_since_1950 + 0.5e-10));
    EXPECT_TRUE(e.covers_epoch(first.days_since_1950 - 0.5e-10));
    EXPECT_FALSE(e.covers_epoch(last.days_since_1950 + 1e-8));
    EXPECT_FALSE(e.covers_epoch(std::nan("")));
}

// Interpolated against direct SGP4 halfway between grid points: the cubic's error grows with the
// fourth power of the step.
TEST(Ephemeris, InterpolationErrorAgainstSgp4AtMidSteps) {
    const TLE tle = iss();
    struct Case {
        double minutes;
        double max_error_km;
        double min_error_km;
        double max_speed_error;
    };
    for (const Case c : {Case{1.0, 1e-3, 1e-6, 1e-4}, Case{10.0, 6.0, 0.5, 5e-3}}) {
        const double step = TimeSpan::from_minutes(c.minutes).days;
        const int count = static_cast<int>(std::round(0.25 / step)) + 1;  // six hours
        const Ephemeris e = tabulate(tle, kStart, step, count);
        double worst = 0.0;
        double worst_speed = 0.0;
        double t = kStart;
        for (int k = 0; k + 1 < count; ++k, t = t + step) {
            const Epoch mid{t + step / 2};
            const auto interpolated = e.get_state_at_epoch(mid);
            const CartesianState direct = expect_ok(tle.get_state_at_epoch(mid));
            ASSERT_EQ(interpolated->epoch, mid);
            worst = std::max(worst, distance(*interpolated, direct));
            worst_speed = std::max(worst_speed, interpolated->velocity.distance(direct.velocity));
        }
        EXPECT_LT(worst, c.max_error_km) << c.minutes;
        EXPECT_GT(worst, c.min_error_km) << c.minutes;  // the test does interpolate
        EXPECT_LT(worst_speed, c.max_speed_error) << c.minutes;
    }
}

TEST(Ephemeris, UniformUntilASpacingDiffers) {
    const TLE tle = iss();
    const double step = 60.0 * TimeSpan::kDaysPerSecond;
    const Ephemeris uniform = tabulate(tle, kStart, step, 6);
    const Ephemeris broken = tabulate(tle, kStart, step, 6);
    const auto [first, last] = *broken.get_epoch_bounds();
    broken.add_state(expect_ok(tle.get_state_at_epoch({last.days_since_1950 + 90.0 * TimeSpan::kDaysPerSecond})));
    EXPECT_EQ(broken.get_number_of_states(), 7);
    // The halving search gives the same answers as the uniform index.
    double t = kStart;
    for (int k = 0; k < 5; ++k, t = t + step) {
        for (double f : {0.0, 0.3, 0.5}) {
            const Epoch at{t + f * step};
            const auto a = uniform.get_state_at_epoch(at);
            const auto b = broken.get_state_at_epoch(at);
            EXPECT_EQ(a->epoch, b->epoch);
            EXPECT_EQ(a->position.x, b->position.x);
            EXPECT_EQ(a->velocity.z, b->velocity.z);
        }
    }
}

EphemerisStepCache step_cache(const Ephemeris& e) { return EphemerisReadLock::take(e)->primary().cache; }

// A uniform table whose states lie at start + k·step while its first spacing, the cached step, differs from the
// step by a rounding of the day count: 1e-9-day steps from day 40000 (a unit in the last place there is 7e-12
// day), so that the step's estimate of the index drifts by whole steps over the table. Every look-up still
// answers from the pair that encloses the instant, or with the stored state within the tolerance.
TEST(Ephemeris, UniformLookupsFindTheEnclosingPair) {
    const double start = 40000.0;
    const double step = 1e-9;
    const double h = step * 86400.0;
    const double rate = 0.3 / h;  // rad/s: a circle that turns 0.3 rad a step, so a wrong pair shows
    std::vector<CartesianState> states;
    for (int k = 0; k <= 2000; ++k) {
        const double t = start + k * step, angle = rate * k * h;
        states.push_back({{7000.0 * std::cos(angle), 7000.0 * std::sin(angle), 0.0},
                          {-7000.0 * rate * std::sin(angle), 7000.0 * rate * std::cos(angle), 0.0},
                          Epoch{t},
                          ReferenceFrame::TEME});
    }
    const Ephemeris e = Ephemeris::make("A", std::nullopt, states.front());
    e.add_states(std::span(states).subspan(1));
    ASSERT_TRUE(step_cache(e).uniform);
    const double cached = *step_cache(e).step / 86400.0;
    ASSERT_GT(std::abs(cached - step) * 2000.0, 2.0 * step);  // the estimate strays by more than two steps
    for (int k = 0; k < 2000; k += 7) {
        for (const double f : {0.25, 0.5, 0.75}) {
            const double t = states[k].epoch.days_since_1950 + f * step;
            const auto got = e.get_state_at_epoch({t});
            const CartesianState want = hermite_interpolate(states[k], states[k + 1], t, TimeSystem::UTC);
            ASSERT_TRUE(got) << k;
            EXPECT_EQ(got->position.x, want.position.x) << k << " " << f;
            EXPECT_EQ(got->velocity.y, want.velocity.y) << k << " " << f;
        }
        for (const double off : {-0.9e-10, 0.9e-10})
            EXPECT_EQ(e.get_state_at_epoch({states[k + 1].epoch.days_since_1950 + off})->epoch, states[k + 1].epoch)
                << k << " " << off;
    }
}

// The step cache: no step while one state is held, the first spacing once a second arrives, uniform until a
// spacing differs, and never uniform when the first spacing, measured across time systems, is not positive.
TEST(Ephemeris, StepCacheUpkeep) {
    const double minute = 60.0 * TimeSpan::kDaysPerSecond;
    const Ephemeris e = Ephemeris::make("A", std::nullopt, state_at(kStart, 1.0));
    e.add_state(state_at(kStart, 2.0));  // replaces the only state
    EXPECT_FALSE(step_cache(e).step);
    EXPECT_TRUE(step_cache(e).uniform);
    e.add_state(state_at(kStart + minute, 3.0));
    e.add_state(state_at(kStart - minute, 4.0));  // before the first: the grid starts there now
    const EphemerisStepCache uniform = step_cache(e);
    EXPECT_TRUE(uniform.uniform);
    EXPECT_NEAR(*uniform.step, 60.0, 1e-6);
    EXPECT_EQ(uniform.start, (Epoch{kStart - minute}));
    e.add_state(state_at(kStart + minute + 90.0 * TimeSpan::kDaysPerSecond, 5.0));
    EXPECT_FALSE(step_cache(e).uniform);
    e.add_state(state_at(kStart + 2.0 * minute + 90.0 * TimeSpan::kDaysPerSecond, 6.0));  // 60 s again
    EXPECT_FALSE(step_cache(e).uniform);
    EXPECT_EQ(e.get_state_at_epoch({kStart + minute})->position.x, 3.0);

    // 0.86 s later as stored, but UTC runs 33 s behind TAI: the first spacing is negative.
    const Ephemeris mixed = Ephemeris::make("B", std::nullopt, state_at(kStart, 1.0));
    mixed.add_state(state_at(kStart + 1e-5, 2.0, TimeSystem::TAI));
    EXPECT_FALSE(step_cache(mixed).uniform);
    EXPECT_FALSE(step_cache(mixed).step);
    mixed.add_state(state_at(kStart + 1e-5 + minute, 3.0, TimeSystem::TAI));
    EXPECT_FALSE(step_cache(mixed).uniform);
    EXPECT_EQ(mixed.get_state_at_epoch({kStart + 1e-5})->position.x, 2.0);
    EXPECT_EQ(mixed.get_state_at_epoch({kStart + 1e-5 + minute / 2})->epoch, (Epoch{kStart + 1e-5 + minute / 2}));
}

TEST(Ephemeris, AddingWithinTheToleranceReplacesAcrossTimeSystems) {
    const Ephemeris e = Ephemeris::make("A", std::nullopt, state_at(kStart, 1.0));
    e.add_state(state_at(kStart + 0.01, 2.0));
    e.add_state(state_at(kStart + 0.01 + 0.5e-10, 3.0, TimeSystem::TAI));
    e.add_state(state_at(kStart + 0.005, 4.0));  // inserted in the middle
    EXPECT_EQ(e.get_number_of_states(), 3);
    const auto s = e.get_state_at_epoch({kStart + 0.01});
    EXPECT_EQ(s->position.x, 3.0);
    EXPECT_EQ(s->epoch.time_system, TimeSystem::TAI);
    EXPECT_EQ(e.get_state_at_epoch({kStart + 0.005})->position.x, 4.0);
}

// States added at once are the states added one by one, each list of the table giving the same states and step
// cache: in order (uniform), out of order, replacing within the tolerance, across time systems.
TEST(Ephemeris, StatesAddedAtOnceAreThoseAddedOneByOne) {
    const double minute = 60.0 * TimeSpan::kDaysPerSecond;
    const std::vector<std::vector<CartesianState>> lists = {
        {state_at(kStart + minute, 2.0), state_at(kStart + 2 * minute, 3.0), state_at(kStart + 3 * minute, 4.0)},
        {state_at(kStart + minute, 2.0), state_at(kStart - minute, 3.0), state_at(kStart + 2.5 * minute, 4.0),
         state_at(kStart + 0.5e-10, 5.0), state_at(kStart + minute, 6.0, TimeSystem::TAI)},
        {state_at(kStart + 1e-5, 2.0, TimeSystem::TAI), state_at(kStart + 1e-5 + minute, 3.0, TimeSystem::TAI)},
        {},
    };
    for (const auto& list : lists) {
        const Ephemeris one_by_one = Ephemeris::make("A", std::nullopt, state_at(kStart, 1.0));
        for (const CartesianState& s : list) one_by_one.add_state(s);
        const Ephemeris at_once = Ephemeris::make("A", std::nullopt, state_at(kStart, 1.0));
        at_once.add_states(list);

        const auto a = EphemerisReadLock::take(one_by_one);
        const auto b = EphemerisReadLock::take(at_once);
        ASSERT_EQ(a->primary().states.size(), b->primary().states.size());
        for (std::size_t k = 0; k < a->primary().states.size(); ++k) {
            EXPECT_EQ(a->primary().states[k].epoch, b->primary().states[k].epoch);
            EXPECT_EQ(a->primary().states[k].position.x, b->primary().states[k].position.x);
        }
        const EphemerisStepCache& p = a->primary().cache;
        const EphemerisStepCache& q = b->primary().cache;
        EXPECT_EQ(p.uniform, q.uniform);
        EXPECT_EQ(p.step, q.step);
        EXPECT_EQ(p.start, q.start);
    }
}

TEST(Ephemeris, FailedSpacingConversionPoisonsBothLocks) {
    const Ephemeris e = Ephemeris::make("A", std::nullopt, state_at(kStart, 1.0, TimeSystem::UT1));
    EXPECT_THROW(e.add_state(state_at(kStart + 0.01, 2.0, TimeSystem::UTC)), InternalFailure);
    EXPECT_FALSE(e.get_state_at_epoch({kStart}));
    EXPECT_FALSE(e.get_epoch_bounds());
    EXPECT_FALSE(e.covers_epoch(kStart));
    EXPECT_THROW(e.get_number_of_states(), InternalFailure);
    EXPECT_THROW(e.add_state(state_at(kStart + 0.02, 2.0)), InternalFailure);
}

TEST(Ephemeris, InterpolationOfTwoStatesTooCloseGivesTheFirst) {
    const CartesianState a = state_at(kStart, 1.0, TimeSystem::TAI);
    const CartesianState b = state_at(kStart + 1e-17, 2.0);
    const CartesianState r = hermite_interpolate(a, b, kStart + 0.5, TimeSystem::UTC);
    EXPECT_EQ(r.epoch, a.epoch);
    EXPECT_EQ(r.position.x, 1.0);
}

// A jump belongs to the step whose states lie on its two sides, also where its last instant before is a state or
// its first after is; a jump before the first state or after the last is in no step. The spans that look-ups bridge
// reach from state to state, a tolerance beyond, or from the jump where no state lies on its side.
TEST(Ephemeris, StepsThatHoldTheModelsJumps) {
    const double tolerance = kEpochTolerance;
    std::vector<CartesianState> states;
    for (int k = 0; k < 4; ++k) states.push_back(state_at(kStart + k, 7000.0));
    auto just_after = [](double t) { return std::nextafter(t, 1e9); };
    auto just_before = [](double t) { return std::nextafter(t, -1e9); };
    const std::vector<ModelJump> jumps = {
        {kStart + 0.5, just_after(kStart + 0.5)},      // step 0
        {kStart + 1.0, just_after(kStart + 1.0)},      // step 1, from its first state
        {just_before(kStart + 2.0), kStart + 2.0},     // step 1 again, to its last state
        {just_before(kStart), kStart},                 // before the table
        {kStart + 3.0, just_after(kStart + 3.0)},      // after it
        {kStart + 2.25, just_after(kStart + 2.25)},    // step 2
    };
    EXPECT_EQ(steps_holding(states, jumps), (std::vector<std::size_t>{0, 1, 2}));
    using Span = std::pair<double, double>;
    const std::vector<Span> bridged = bridged_spans(states, jumps);
    const std::vector<Span> expected = {
        {just_before(kStart) - tolerance, kStart + tolerance},
        {kStart - tolerance, kStart + 1.0 + tolerance},
        {kStart + 1.0 - tolerance, kStart + 2.0 + tolerance},
        {kStart + 1.0 - tolerance, kStart + 2.0 + tolerance},
        {kStart + 2.0 - tolerance, kStart + 3.0 + tolerance},
        {kStart + 3.0 - tolerance, just_after(kStart + 3.0) + tolerance},
    };
    EXPECT_EQ(bridged, expected);
}

// Readers of one table on many threads while copies come and go.
TEST(EphemerisThreads, ConcurrentReaders) {
    const Ephemeris e = tabulate(iss(), kStart, TimeSpan::from_minutes(1.0).days, 100);
    std::vector<std::thread> threads;
    std::atomic<int> missing{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 2000; ++i) {
                const Ephemeris copy = e;
                if (!copy.get_state_at_epoch({kStart + 0.0001 * (i + k)})) ++missing;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(e.use_count(), 1);
}

}  // namespace
