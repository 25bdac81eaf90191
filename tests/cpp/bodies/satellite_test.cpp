#include "bodies/satellite.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "elements/ephemeris_walk.h"
#include "elements/orbit_plot.h"
#include "events/searches.h"

namespace {

using namespace orvantis;
using orvantis::testing::distance;
using orvantis::testing::iss;
using orvantis::testing::leo;

const double kStart = 21450.0;
const Epoch kT0{kStart};
const Epoch kT1{kStart + 1.0};

std::optional<Ephemeris> ephemeris(Satellite& s, const Epoch& a, const Epoch& b, double step_days) {
    return expect_ok(s.get_ephemeris(a, b, TimeSpan{step_days}));
}

TEST(Satellite, FromTleAndBack) {
    const TLE tle = iss();
    const Satellite s = Satellite::from_tle(tle);
    EXPECT_EQ(s.id, tle.satellite_id);
    EXPECT_EQ(s.norad_id, 25544);
    EXPECT_EQ(s.keplerian_state->elements.inclination, tle.keplerian_state.elements.inclination);
    const Epoch at{kStart + 0.3};
    EXPECT_EQ(s.get_state_at_epoch(at)->position.x, expect_ok(tle.get_state_at_epoch(at)).position.x);

    const TLE back = s.to_tle();
    EXPECT_NE(back.key(), tle.key());
    EXPECT_EQ(back.satellite_id, s.id);
    EXPECT_EQ(back.designator, "");
    EXPECT_EQ(expect_ok(back.get_lines()).second, expect_ok(tle.get_lines()).second);
    EXPECT_LT(distance(expect_ok(back.get_state_at_epoch(at)), expect_ok(tle.get_state_at_epoch(at))), 1e-6);

    const Satellite blank = Satellite::make();
    EXPECT_EQ(blank.id.size(), 36u);
    EXPECT_NE(blank.id, Satellite::make().id);
    EXPECT_THROW(blank.to_tle(), InternalFailure);
    EXPECT_FALSE(blank.get_state_at_epoch(at));
    EXPECT_FALSE(blank.get_geodetic_position());
}

// The re-epoched element set flies the same orbit within tens of metres near its new epoch.
TEST(Satellite, ReepochingKeepsTheOrbit) {
    const TLE tle = iss();
    Satellite s = Satellite::from_tle(tle);
    s.name = "station";
    const Epoch new_epoch{kStart + 1.0};
    ASSERT_TRUE(s.step_to_epoch(new_epoch).ok());
    const TLE& inner = *s.propagator->tle();
    EXPECT_NEAR(inner.keplerian_state.epoch.days_since_1950, new_epoch.days_since_1950, 1e-8);
    EXPECT_NE(inner.satellite_id, s.id);  // a new element set with a new id and no name ...
    EXPECT_FALSE(inner.name);
    EXPECT_EQ(s.id, tle.satellite_id);  // ... while the satellite keeps its own
    EXPECT_EQ(s.name, "station");
    EXPECT_EQ(s.keplerian_state->epoch.days_since_1950, inner.keplerian_state.epoch.days_since_1950);
    for (double dt : {-0.1, 0.0, 0.1}) {
        const Epoch at{new_epoch.days_since_1950 + dt};
        EXPECT_LT(distance(*s.get_state_at_epoch(at), expect_ok(tle.get_state_at_epoch(at))), 0.05) << dt;
    }
    EXPECT_EQ(Satellite::make().step_to_epoch(new_epoch).error(), "Inertial propagator is not set");
}

TEST(Satellite, EphemerisStepsAndCache) {
    Satellite s = Satellite::from_tle(iss());
    // The step is clamped to a quarter of the span.
    const auto quarter = ephemeris(s, kT0, kT1, 1.0);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->get_number_of_states(), 5);
    EXPECT_EQ(quarter->get_state_at_epoch({kStart + 0.5})->epoch, (Epoch{kStart + 0.25 + 0.25}));
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*quarter));
    // Inside the cached span the cache answers, whatever the step.
    EXPECT_TRUE(ephemeris(s, kT0, kT1, 0.1)->shares_table_with(*quarter));
    EXPECT_TRUE(ephemeris(s, Epoch{kStart + 0.2}, Epoch{kStart + 0.3}, 0.01)->shares_table_with(*quarter));
    // Reaching past it builds and caches a new one, which goes on to the grid point after its end.
    const auto wider = ephemeris(s, kT0, Epoch{kStart + 1.0 + 1e-9}, 0.1);
    EXPECT_FALSE(wider->shares_table_with(*quarter));
    EXPECT_EQ(wider->get_number_of_states(), 12);
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*wider));
    // An end before the start: the start state alone, cached.
    Satellite t = Satellite::from_tle(iss());
    const auto backwards = ephemeris(t, kT1, kT0, 0.1);
    EXPECT_EQ(backwards->get_number_of_states(), 1);
    EXPECT_TRUE(t.ephemeris_cache->shares_table_with(*backwards));
    EXPECT_FALSE(ephemeris(*std::make_unique<Satellite>(Satellite::make()), kT0, kT1, 0.1));
}

// Repeated additions of ten minutes from day 21450 land past the day's end by more than 1e-10 day; the
// last state is still the end's, so the ephemeris covers its own request and is reused for it.
TEST(Satellite, TenMinuteStepsReachTheEndOfTheDay) {
    Satellite s = Satellite::from_tle(iss());
    const TimeSpan ten_minutes{0.006944444444444445};
    double t = kStart;
    for (int k = 0; k < 144; ++k) t += ten_minutes.days;
    ASSERT_GT(t - kT1.days_since_1950, 1e-10);
    const auto day = ephemeris(s, kT0, kT1, ten_minutes.days);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->get_number_of_states(), 145);
    EXPECT_TRUE(ephemeris(s, kT0, kT1, ten_minutes.days)->shares_table_with(*day));
}

// A table reaches its end: a day of one-day steps (clamped to a quarter) in five states and of 0.1-day steps in
// eleven, and two hours of one-second steps (7,200 of them, which added one by one would fall short of the end by
// 6e-9 day) in 7,201, the last within the tolerance of the end; from a cache of the last, the states there are
// SGP4's.
TEST(Satellite, TablesReachTheirEnd) {
    const struct {
        double days, step;
        int states;
    } cases[] = {{1.0, 1.0, 5}, {1.0, 0.1, 11}, {2.0 / 24.0, TimeSpan::kDaysPerSecond, 7201}};
    for (const auto& c : cases) {
        Satellite s = Satellite::from_tle(iss());
        const Epoch end{kStart + c.days};
        const auto table = ephemeris(s, kT0, end, c.step);
        ASSERT_TRUE(table) << c.step;
        EXPECT_EQ(table->get_number_of_states(), c.states) << c.step;
        EXPECT_LT(std::abs(table->get_epoch_bounds()->second.days_since_1950 - end.days_since_1950), kEpochTolerance)
            << c.step;
    }
    Satellite s = Satellite::from_tle(iss());
    const Epoch end{kStart + 2.0 / 24.0};
    ASSERT_TRUE(ephemeris(s, kT0, end, TimeSpan::kDaysPerSecond));
    const StateSource source(s);
    for (const double seconds : {-0.05, 0.0}) {
        const Epoch at{end.days_since_1950 + seconds * TimeSpan::kDaysPerSecond};
        ASSERT_TRUE(source.serves(at)) << seconds;
        EXPECT_LT(std::abs(source.at(at)->epoch.days_since_1950 - at.days_since_1950), kEpochTolerance) << seconds;
        EXPECT_LT(distance(*source.at(at), *s.get_state_at_epoch(at)), 1e-6) << seconds;
    }
}

// No request loops for ever: a zero span gives the start state; a step that cannot reach a later end is
// refused with a clear error.
TEST(Satellite, StepsThatCannotAdvance) {
    Satellite s = Satellite::from_tle(iss());
    const auto zero = s.get_ephemeris(kT0, kT0, TimeSpan{0.1});
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero.value()->get_number_of_states(), 1);
    const auto tiny_span = s.get_ephemeris(kT1, Epoch{kStart + 1.0 + 1e-13}, TimeSpan{0.1});
    EXPECT_EQ(tiny_span.value()->get_number_of_states(), 1);
    // 1e-11 day advances the day count but less than the tolerance: ten billion states, each replacing the last.
    for (double step : {0.0, -0.1, 1e-20, 1e-11}) {
        Satellite fresh = Satellite::from_tle(iss());
        const auto refused = fresh.get_ephemeris(kT0, kT1, TimeSpan{step});
        ASSERT_FALSE(refused.ok()) << step;
        EXPECT_EQ(refused.error(), "Step must be positive and large enough to advance the epoch");
        EXPECT_FALSE(fresh.ephemeris_cache);
        EXPECT_FALSE(s.get_plot_data(kT0, kT1, TimeSpan{step}).ok()) << step;
    }
    EXPECT_EQ(s.get_plot_data(kT0, kT0, TimeSpan{0.0}).value()->epochs.size(), 1u);
    EXPECT_EQ(s.get_plot_data(kT1, kT0, TimeSpan{0.25}).value()->epochs.size(), 1u);
}

// Drag brings this element set down: SGP4 gives up on it about half an hour after its epoch.
TLE decaying() {
    ForceProperties forces;
    forces.drag_coefficient = 6.0;
    const KeplerianState state{
        {6600.0, 0.001, 50.0, 0.0, 0.0, 0.0}, kT0, KeplerianType::MeanKozaiGP, ReferenceFrame::TEME};
    return expect_ok(TLE::make("D", 90001, std::nullopt, Classification::Unclassified, "", state, forces));
}

// A failed propagation, at the start or at a later step, gives none and leaves the cache as it was; plot
// data drops the samples gathered before the failure.
TEST(Satellite, FailedPropagations) {
    Satellite s = Satellite::from_tle(decaying());
    ASSERT_TRUE(s.get_state_at_epoch(Epoch{kStart + 0.02}));
    ASSERT_FALSE(s.get_state_at_epoch(Epoch{kStart + 0.1}));
    const auto early = ephemeris(s, kT0, Epoch{kStart + 0.02}, 0.005);
    ASSERT_TRUE(early);
    EXPECT_FALSE(ephemeris(s, Epoch{kStart + 0.1}, Epoch{kStart + 0.2}, 0.01));
    EXPECT_FALSE(ephemeris(s, kT0, Epoch{kStart + 0.2}, 0.005));
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*early));

    EXPECT_EQ(s.get_plot_data(kT0, Epoch{kStart + 0.02}, TimeSpan{0.008}).value()->epochs.size(), 3u);
    EXPECT_FALSE(s.get_plot_data(kT0, kT1, TimeSpan{0.008}).value());  // fails at the third step

    const Satellite without_propagator = Satellite::make();
    const Satellite* fleet[] = {&s, &without_propagator};
    const Epoch epochs[] = {kT0, Epoch{kStart + 0.1}};
    const auto states = satellite_states_at_epochs(fleet, epochs);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(states[0].size(), 2u);
    ASSERT_EQ(states[1].size(), 2u);
    EXPECT_TRUE(states[0][0]);
    EXPECT_FALSE(states[0][1] || states[1][0] || states[1][1]);
}

// A screening table of an object that SGP4 loses inside the window holds its grid's states up to the loss and,
// last, the state at the last instant that SGP4 propagates, within a second of the loss; it is cached: a caller
// and an access search still get none, a later screening that it reaches reuses it, and a cached table that ends
// early only because it was built for a shorter span is built anew.
TEST(Satellite, ScreeningTableEndsAtTheLastPropagatedInstant) {
    const double minute = TimeSpan::kDaysPerMinute;
    const Epoch end{kStart + 0.1};  // SGP4 gives up 31.6 minutes after kStart
    auto screening = [](Satellite& s, const Epoch& a, const Epoch& b, EphemerisUse use = EphemerisUse::Screening) {
        return expect_ok(s.get_ephemeris(a, b, TimeSpan{kScreeningStep}, use));
    };
    // Whether SGP4 propagates at day count t and fails a second later.
    auto lost_after = [](const Satellite& s, double t) {
        return s.get_state_at_epoch(Epoch{t}) && !s.get_state_at_epoch(Epoch{t + TimeSpan::kDaysPerSecond});
    };
    Satellite s = Satellite::from_tle(decaying());
    const auto table = screening(s, kT0, end);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->get_number_of_states(), 5);  // 0, 10, 20 and 30 minutes on, then the loss
    for (std::size_t k = 0; k < 4; ++k) {
        const double t = walk_point(kStart, kScreeningStep, k);  // the grid's epochs
        const auto stored = table->get_state_at_epoch(Epoch{t});
        const auto single = s.get_state_at_epoch(Epoch{t});
        ASSERT_TRUE(stored && single) << k;
        EXPECT_EQ(stored->epoch, single->epoch) << k;
        EXPECT_LT(distance(*stored, *single), 1e-9) << k;
    }
    const double last = table->get_epoch_bounds()->second.days_since_1950;
    EXPECT_GT(last, walk_point(kStart, kScreeningStep, 3) + minute);
    EXPECT_LT(last, walk_point(kStart, kScreeningStep, 4));
    EXPECT_TRUE(lost_after(s, last));
    EXPECT_LT(distance(*table->get_state_at_epoch(Epoch{last}), *s.get_state_at_epoch(Epoch{last})), 1e-9);
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*table));

    EXPECT_FALSE(ephemeris(s, kT0, end, kScreeningStep));
    EXPECT_FALSE(screening(s, kT0, end, EphemerisUse::HorizonAccess));
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*table));
    EXPECT_TRUE(screening(s, kT0, end)->shares_table_with(*table));
    EXPECT_TRUE(screening(s, Epoch{kStart + 5.0 * minute}, kT1)->shares_table_with(*table));
    // A span that the table covers, for any use.
    EXPECT_TRUE(ephemeris(s, kT0, Epoch{kStart + 31.0 * minute}, kScreeningStep)->shares_table_with(*table));
    // A start after the last state: SGP4 fails there, so nothing, and the cache stays.
    EXPECT_FALSE(screening(s, Epoch{kStart + 35.0 * minute}, end));
    EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*table));
    // A start that SGP4 reaches with no grid point after it that it does: the start state and the loss.
    Satellite late = Satellite::from_tle(decaying());
    const auto from_late = screening(late, Epoch{kStart + 25.0 * minute}, end);
    EXPECT_EQ(from_late->get_number_of_states(), 2);
    EXPECT_TRUE(lost_after(late, from_late->get_epoch_bounds()->second.days_since_1950));

    Satellite fresh = Satellite::from_tle(decaying());
    const auto shorter = screening(fresh, kT0, Epoch{kStart + 15.0 * minute});  // a 3.75-minute grid
    ASSERT_EQ(shorter->get_number_of_states(), 5);
    const auto rebuilt = screening(fresh, kT0, end);
    EXPECT_FALSE(rebuilt->shares_table_with(*shorter));
    EXPECT_EQ(rebuilt->get_number_of_states(), 5);
    // A table built by another use, which ends short of the loss (on a 7.75-minute grid), is built anew.
    Satellite general = Satellite::from_tle(decaying());
    const auto window = ephemeris(general, kT0, Epoch{kStart + 31.0 * minute}, kScreeningStep);
    ASSERT_LT(window->get_epoch_bounds()->second.days_since_1950, last);
    const auto screened = screening(general, kT0, end);
    EXPECT_FALSE(screened->shares_table_with(*window));
    EXPECT_EQ(screened->get_epoch_bounds()->second.days_since_1950, last);
}

// An ephemeris of more states than one library call propagates holds the single propagation's state at each of
// its epochs.
TEST(Satellite, LongEphemerisHoldsTheSinglePropagationsStates) {
    Satellite s = Satellite::from_tle(iss());
    const double step = TimeSpan::kDaysPerMinute;
    const auto built = ephemeris(s, kT0, Epoch{kStart + 3.0}, step);
    ASSERT_TRUE(built);
    ASSERT_EQ(built->get_number_of_states(), 3 * 1440 + 1);
    for (int k = 0; k <= 3 * 1440; ++k) {
        if (k % 97 != 0) continue;
        const double t = kStart + k * step;  // the grid's epochs
        const auto stored = built->get_state_at_epoch(Epoch{t});
        const auto single = s.get_state_at_epoch(Epoch{t});
        ASSERT_TRUE(stored && single) << k;
        EXPECT_NEAR(stored->position.x, single->position.x, 1e-9) << k;
        EXPECT_NEAR(stored->velocity.y, single->velocity.y, 1e-12) << k;
    }
}

// A corrected orbit never answers with the ephemeris of the old one.
TEST(Satellite, CacheClearedWhenTheElementsChange) {
    const TLE tle = iss();
    auto cached = [&] {
        Satellite s = Satellite::from_tle(tle);
        EXPECT_TRUE(ephemeris(s, kT0, kT1, 0.01));
        return s;
    };
    Satellite plain = cached();
    const Satellite copy = plain;
    EXPECT_TRUE(copy.ephemeris_cache->shares_table_with(*plain.ephemeris_cache));

    Satellite a = cached();
    ForceProperties heavier = a.force_properties;
    heavier.drag_coefficient = 0.5;
    a.set_force_properties(heavier);
    EXPECT_FALSE(a.ephemeris_cache);
    EXPECT_EQ(a.propagator->tle()->force_properties.drag_coefficient, 0.5);

    Satellite b = cached();
    KeplerianState raised = *b.keplerian_state;
    raised.elements.semi_major_axis += 10.0;
    ASSERT_TRUE(b.set_keplerian_state(raised).ok());
    EXPECT_FALSE(b.ephemeris_cache);
    const auto rebuilt = ephemeris(b, kT0, kT1, 0.01);
    EXPECT_GT(distance(*rebuilt->get_state_at_epoch({kStart + 0.5}), *b.get_state_at_epoch({kStart + 0.5})), -1.0);
    EXPECT_LT(distance(*rebuilt->get_state_at_epoch({kStart + 0.5}), *b.get_state_at_epoch({kStart + 0.5})), 0.01);

    Satellite c = cached();
    ASSERT_TRUE(c.step_to_epoch(kT1).ok());
    EXPECT_FALSE(c.ephemeris_cache);

    const Satellite d = cached();
    EXPECT_FALSE(expect_ok(d.clone_at_epoch(kT1)).ephemeris_cache);
    EXPECT_FALSE(expect_ok(d.with_state_correction(std::vector<double>(6, 0.0), false, false)).ephemeris_cache);
    for (const PerturbedSatellite& p : expect_ok(d.get_perturbed_satellites(true, true)))
        EXPECT_FALSE(p.satellite.ephemeris_cache);
    EXPECT_TRUE(d.ephemeris_cache);
}

// The library refuses the element set: the satellite keeps its state and element set.
TEST(Satellite, RefusedElementsChangeNothing) {
    Satellite s = Satellite::from_tle(iss());
    ASSERT_TRUE(ephemeris(s, kT0, kT1, 0.01));
    const std::int64_t key = s.propagator->tle()->key();
    const KeplerianState before = *s.keplerian_state;
    KeplerianState hyperbolic = before;
    hyperbolic.elements.eccentricity = 1.5;
    EXPECT_THROW((void)s.set_keplerian_state(hyperbolic), InternalFailure);
    EXPECT_EQ(s.keplerian_state->elements.eccentricity, before.elements.eccentricity);
    EXPECT_EQ(s.propagator->tle()->key(), key);
    EXPECT_TRUE(s.ephemeris_cache);

    KeplerianState osculating = before;
    osculating.keplerian_type = KeplerianType::Osculating;
    EXPECT_EQ(s.set_keplerian_state(osculating).error(), "Cannot set osculating elements directly; use TLE instead");
    EXPECT_EQ(s.keplerian_state->keplerian_type, before.keplerian_type);

    // No mass: an infinite B*, which the library refuses; the force properties stay as they were.
    ForceProperties massless = s.force_properties;
    massless.mass = 0.0;
    EXPECT_THROW(s.set_force_properties(massless), InternalFailure);
    const Result<void> refused = s.update_force_properties(massless);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not a finite number"), std::string::npos) << refused.error();
    EXPECT_EQ(s.force_properties.mass, 1.0);
    EXPECT_EQ(s.propagator->tle()->key(), key);
    EXPECT_TRUE(s.ephemeris_cache);
    Satellite written = s;
    written.force_properties = massless;
    const Result<TLE> made = written.make_tle();
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().find("not a finite number"), std::string::npos) << made.error();
    EXPECT_THROW(written.to_tle(), InternalFailure);

    Satellite bare = Satellite::make();
    ForceProperties f;
    f.mass = 3.0;
    bare.set_force_properties(f);
    EXPECT_EQ(bare.force_properties.mass, 3.0);
    EXPECT_FALSE(bare.propagator);
}

// Caches answer state look-ups (StateSource) in place of SGP4 only where they interpolate the orbit within
// kStateLookupError: for every family of orbits and steps from 30 s to 6 h, over a day or less, a cache that serves
// lies within it of SGP4 at every mid-step, at the quarter points and where the error of a velocity that is not
// quite the derivative of the positions peaks (s = 1/2 ± √3/6), and the caches that circular orbits are read from
// today serve. Eccentric orbits, whose error gathers at perigee, and orbits in deep space, where SGP4's
// velocities stray by metres per second, serve only at short steps or not at all.
TEST(Satellite, CachesServeLookupsOnlyWhereTheyInterpolateTheOrbitClosely) {
    const double minute = TimeSpan::kDaysPerMinute;
    const struct {
        TLE tle;
        double days = 1.0;  // the span of the tables
    } orbits[] = {
        {iss()},
        // At three minutes 12 m off at mid-step, half that where the velocity's part peaks.
        {leo("low, 1800 km up", kStart, 8166.0, 0.0001, 81.0, 53.6, 248.5, 168.7)},
        {leo("navigation", kStart, 26560.0, 0.01, 55.0, 10.0, 0.0, 30.0)},
        {leo("geostationary", kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 0.0)},
        {leo("molniya", kStart, 26600.0, 0.72, 63.4, 40.0, 270.0, 0.0)},
        {leo("transfer", kStart, 24400.0, 0.73, 7.0, 30.0, 180.0, 0.0)},
        {leo("e=0.90", kStart, 70000.0, 0.90, 63.4, 20.0, 270.0, 0.0)},
        {leo("e=0.92", kStart, 87500.0, 0.92, 63.4, 20.0, 270.0, 0.0)},
        {leo("e=0.95", kStart, 140000.0, 0.95, 63.4, 20.0, 270.0, 0.0)},
        {leo("lunar distance", kStart, 400000.0, 0.05, 20.0, 0.0, 0.0, 0.0)},
        // At twenty minutes 10.1 m off, the check's finding short of that by a tenth.
        {leo("eccentric geosynchronous", kStart, 42164.0, 0.05, 15.0, 10.0, 100.0, 0.0)},
        // Perigee at 2,250 km, near which SGP4's velocity strays by a metre per second; over 16 hours the steps
        // spread over the angle swept pass by the instants where that shows most.
        {leo("eccentric low", kStart, 11362.204, 0.240336, 86.9591, 278.939, 55.8522, 311.0415), 0.65802},
    };
    const double steps[] = {0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 360.0};  // minutes
    // Verdicts the rule must give: today's steps of circular orbits serve; an eccentric orbit at a step between a
    // minute and ten does not, nor does the far orbit's six-hour cache, 30 km off between its states.
    const std::map<std::pair<std::string, double>, bool> verdicts = {
        {{iss().satellite_id, 1.0}, true},    {{"geostationary", 10.0}, true},  {{"navigation", 10.0}, true},
        {{"molniya", 2.0}, false},            {{"molniya", 5.0}, false},        {{"transfer", 2.0}, false},
        {{"eccentric low", 2.0}, false},      {{"lunar distance", 360.0}, false},
    };
    const double peak = std::sqrt(3.0) / 6.0;
    for (const auto& [tle, days] : orbits) {
        for (const double step : steps) {
            const std::string name = tle.satellite_id + " " + std::to_string(step) + " min";
            Satellite s = Satellite::from_tle(tle);
            const auto table = ephemeris(s, kT0, Epoch{kStart + days}, step * minute);
            ASSERT_TRUE(table) << name;
            const StateSource source(s);
            const double h = std::min(step * minute, 0.25 * days);
            const bool serves = source.serves(Epoch{kStart + 0.5 * h});
            if (const auto v = verdicts.find({tle.satellite_id, step}); v != verdicts.end()) {
                EXPECT_EQ(serves, v->second) << name;
            }
            if (!serves) continue;
            double worst = 0.0;
            for (int k = 0; k + 1 < table->get_number_of_states(); ++k)
                for (const double f : {0.5 - peak, 0.25, 0.5, 0.75, 0.5 + peak}) {
                    const Epoch at{kStart + (k + f) * h};
                    worst = std::max(worst, distance(*source.at(at), *s.get_state_at_epoch(at)));
                }
            EXPECT_LT(worst, kStateLookupError) << name;
        }
    }
}

// Near the largest step whose cache still serves, the check finds the largest error. On eccentric orbits of 12 to 24
// hours (deep space for SGP4) the error gathers before and after perigee, where SGP4's velocity strays most; over a
// sweep of steps 2.5% apart across that step some caches serve and some do not, and each that serves lies within
// kStateLookupError of SGP4 at every 1/64 of every step. The first orbit's cache of 417.5-s steps is 10.9 m off
// ten steps before its second perigee.
TEST(Satellite, CachesNearTheLargestServedStepOfEccentricOrbitsInterpolateClosely) {
    const struct {
        std::string name;
        TLE tle;
        double start, days;
        double largest;  // seconds: the first step of the sweep, each next one 2.5% shorter
        int steps;
    } orbits[] = {
        {"e=0.47, 24 hours",
         expect_ok(TLE::from_lines("1 00062U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                                   "2 00062  61.8255   8.9161 4721039 253.4310 255.6030  1.00272827    06")),
         21451.326053207187, 2.1959559707795457, 417.5, 16},
        {"e=0.40, 12 hours", leo("", kStart, 26610.2, 0.40, 63.4, 40.0, 270.0, 0.0), kStart + 0.3, 1.5, 332.0, 6},
        {"e=0.55, 16 hours", leo("", kStart, 32236.0, 0.55, 28.5, 120.0, 200.0, 90.0), kStart + 0.7, 1.0, 217.5, 5},
        {"e=0.65, 20 hours", leo("", kStart, 37406.6, 0.65, 63.4, 250.0, 90.0, 180.0), kStart + 1.1, 1.0, 127.0, 5},
        {"e=0.75, 24 hours", leo("", kStart, 42241.1, 0.75, 10.0, 330.0, 45.0, 300.0), kStart, 1.0, 111.5, 5},
    };
    for (const auto& o : orbits) {
        int served = 0;
        for (int k = 0; k < o.steps; ++k) {
            const double step = o.largest * std::pow(1.025, -k) / 86400.0;
            const std::string name = o.name + " " + std::to_string(step * 86400.0) + " s";
            Satellite s = Satellite::from_tle(o.tle);
            const auto table = ephemeris(s, Epoch{o.start}, Epoch{o.start + o.days}, step);
            ASSERT_TRUE(table) << name;
            const StateSource source(s);
            if (!source.serves(Epoch{o.start})) continue;
            ++served;
            double worst = 0.0;
            for (int i = 0; i + 1 < table->get_number_of_states(); ++i)
                for (int j = 1; j < 64; ++j) {
                    const Epoch at{o.start + (i + j / 64.0) * step};
                    worst = std::max(worst, distance(*source.at(at), *s.get_state_at_epoch(at)));
                }
            EXPECT_LT(worst, kStateLookupError) << name;
        }
        EXPECT_GT(served, 0) << o.name;
        EXPECT_LT(served, o.steps) << o.name;
    }
}

// A satellite without a Keplerian state has no orbit to check its cache against: a uniform table serves when its
// step is no coarser than ten minutes.
TEST(Satellite, CachesOfSatellitesWithoutElementsServeUpToTenMinutes) {
    for (const double minutes : {1.0, 10.0, 20.0}) {
        Satellite built = Satellite::from_tle(iss());
        ASSERT_TRUE(ephemeris(built, kT0, kT1, minutes * TimeSpan::kDaysPerMinute));
        Satellite blank = Satellite::make();
        blank.ephemeris_cache = built.ephemeris_cache;
        const Epoch inside{kStart + 0.123};
        const StateSource source(blank);
        EXPECT_EQ(source.serves(inside), minutes <= 10.0) << minutes;
        EXPECT_EQ(source.at(inside).has_value(), minutes <= 10.0) << minutes;
        EXPECT_FALSE(source.serves(Epoch{kStart + 1.1})) << minutes;
    }
}

// A cache serves only epochs that two of its states enclose, or that lie within 1e-10 day of one; the verdict on a
// table is reached once and kept with it, for the copies that share it, until states are added.
TEST(Satellite, CachesServeOnlyTheirSpanAndKeepTheirVerdict) {
    Satellite s = Satellite::from_tle(iss());
    ASSERT_TRUE(ephemeris(s, kT0, kT1, TimeSpan::kDaysPerMinute));
    const Ephemeris& cache = *s.ephemeris_cache;
    const saal::TleFieldArray fields = s.propagator->tle()->to_field_array();
    EXPECT_FALSE(cache.lookup_verdict(fields));
    const Satellite copy = s;
    {
        const StateSource source(s);
        EXPECT_TRUE(source.serves(kT0));
        EXPECT_TRUE(source.serves(Epoch{kStart + 1.0 + 0.9e-10}));
        EXPECT_FALSE(source.serves(Epoch{kStart + 1.0 + 1.1e-10}));
        EXPECT_FALSE(source.serves(Epoch{kStart - 1.1e-10}));
        // Beyond the span: SGP4's state at the epoch asked, not the end state.
        const Epoch beyond{kStart + 1.0 + 0.2 * TimeSpan::kDaysPerSecond};
        EXPECT_EQ(source.at(beyond)->epoch, beyond);
        EXPECT_EQ(distance(*source.at(beyond), *s.get_state_at_epoch(beyond)), 0.0);
    }
    EXPECT_EQ(cache.lookup_verdict(fields), true);
    // A kept verdict is taken as it is, by every satellite sharing the table.
    cache.keep_lookup_verdict(fields, false);
    EXPECT_FALSE(StateSource(copy).serves(Epoch{kStart + 0.5}));
    cache.keep_lookup_verdict(fields, true);
    EXPECT_TRUE(StateSource(copy).serves(Epoch{kStart + 0.5}));
    // A state added to the table calls for a new verdict.
    cache.add_state(*s.get_state_at_epoch(Epoch{kStart + 1.0 + 0.5}));
    EXPECT_FALSE(cache.lookup_verdict(fields));
    EXPECT_FALSE(StateSource(s).serves(Epoch{kStart + 0.5}));  // a 12-hour step now ends it
    EXPECT_EQ(cache.lookup_verdict(fields), false);
}

// Where SGP4's position jumps, a cache's cubic bridges the jump kilometres off: look-ups from 1 s to 10 minutes
// either side of it propagate where the cubic would answer and lie within kStateLookupError of SGP4, on every
// family of deep-space orbits. The cache records the jump and still serves away from it, also where the jump lies in
// its first step, which the check of its verdict always samples; a satellite without an element set that shares the
// cache goes by what it recorded.
TEST(Satellite, LookUpsAcrossAJumpOfTheModelAreSgp4s) {
    for (const auto& set : orvantis::testing::kJumpingSets) {
        SCOPED_TRACE(set.family);
        const TLE tle = expect_ok(TLE::from_lines(set.line1, set.line2));
        const double epoch = tle.keplerian_state.epoch.days_since_1950;
        const auto jumps = expect_ok(tle.get_model_jumps(epoch, epoch + 30.0));
        ASSERT_FALSE(jumps.empty());
        const ModelJump jump = jumps.front();
        // Half a day's cache whose grid puts the jump a third of the way into a step.
        const double step = set.step_minutes * TimeSpan::kDaysPerMinute;
        const double start = jump.before - (std::floor(0.25 / step) + 1.0 / 3.0) * step;
        Satellite s = Satellite::from_tle(tle);
        const auto table = ephemeris(s, Epoch{start}, Epoch{start + 0.5}, step);
        ASSERT_TRUE(table);
        {
            const auto lock = EphemerisReadLock::take(*table);
            const std::span<const ModelJump> recorded = lock->primary().jumps;
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0].before, jump.before);
            EXPECT_EQ(recorded[0].after, jump.after);
        }
        const StateSource source(s);
        EXPECT_TRUE(source.serves(Epoch{start + 0.5 * step}));
        int propagated = 0;
        for (const double seconds : {1.0, 5.0, 60.0, 200.0, 600.0}) {
            for (const double at : {jump.before - seconds / 86400.0, jump.after + seconds / 86400.0}) {
                const Epoch instant{at};
                const auto looked_up = source.at(instant);
                ASSERT_TRUE(looked_up);
                EXPECT_LT(distance(*looked_up, *s.get_state_at_epoch(instant)), kStateLookupError)
                    << seconds << " s from the jump";
                propagated += !source.serves(instant);
            }
        }
        EXPECT_GE(propagated, 4);
        Satellite blank = Satellite::make();
        blank.ephemeris_cache = s.ephemeris_cache;
        const StateSource by_record(blank);
        EXPECT_FALSE(by_record.serves(Epoch{jump.before - 5.0 / 86400.0}));
        // Without an element set, the rule of a step no coarser than ten minutes, which every set's step keeps.
        EXPECT_TRUE(by_record.serves(Epoch{start + 0.5 * step}));

        const double first_step_start = jump.before - step / 3.0;
        ASSERT_TRUE(ephemeris(s, Epoch{first_step_start}, Epoch{first_step_start + 0.5}, step));
        const StateSource from_jump(s);
        EXPECT_FALSE(from_jump.serves(Epoch{jump.after + 1.0 / 86400.0}));
        EXPECT_TRUE(from_jump.serves(Epoch{first_step_start + 2.5 * step}));

        // A table built short of the jump records none; extended across it by hand, its record no longer covers
        // its span, so the look-ups find the jump anew.
        const double short_end = jump.before - 2.5 * step;
        ASSERT_TRUE(ephemeris(s, Epoch{short_end - 0.25}, Epoch{short_end}, step));
        const Ephemeris& cache = *s.ephemeris_cache;
        for (double t = cache.get_epoch_bounds()->second.days_since_1950 + step; t < jump.after + 2.0 * step; t += step)
            cache.add_state(*s.get_state_at_epoch(Epoch{t}));
        const StateSource extended(s);
        EXPECT_FALSE(extended.serves(Epoch{jump.before - 5.0 / 86400.0}));
        EXPECT_TRUE(extended.serves(Epoch{short_end - 0.125}));
    }
}

TEST(Satellite, GeometryAgainstAnotherSatellite) {
    const Satellite a = Satellite::from_tle(iss());
    const Epoch at{kStart + 0.2};
    const auto same = a.get_body_angles_at_epoch(a, at);
    EXPECT_EQ(same->earth_angle, 0.0);
    EXPECT_EQ(same->sun_angle, 0.0);
    EXPECT_EQ(same->moon_angle, 0.0);
    const Satellite b = Satellite::from_tle(leo("B", kStart, 7000.0, 0.001, 51.6, 247.0, 130.0, 330.0));
    const auto angles = a.get_body_angles_at_epoch(b, at);
    EXPECT_GT(angles->earth_angle, 0.0);
    EXPECT_LE(angles->sun_angle, 180.0);
    const auto relative = b.get_relative_state_at_epoch(a, at);
    EXPECT_EQ(relative->origin_satellite_id, a.id);
    EXPECT_EQ(relative->secondary_satellite_id, "B");
    const double range = std::hypot(relative->position.x, relative->position.y, relative->position.z);
    EXPECT_NEAR(range, distance(*a.get_state_at_epoch(at), *b.get_state_at_epoch(at)), 1e-6);
    EXPECT_FALSE(b.get_relative_state_at_epoch(Satellite::make(), at));
    EXPECT_TRUE(a.get_geodetic_position());
}

TEST(Satellite, PlotData) {
    const Satellite s = Satellite::from_tle(iss());
    const auto plot = s.get_plot_data(kT0, kT1, TimeSpan{0.25}).value();
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->satellite_id, s.id);
    EXPECT_EQ(plot->epochs.size(), 5u);
    EXPECT_EQ(plot->radii.size(), 5u);
    EXPECT_EQ(plot->epochs[0], kT0.to_iso());
    EXPECT_EQ(plot->epochs[4], kT1.to_iso());
    EXPECT_EQ(s.get_plot_data(kT0, kT1, TimeSpan{1.0}).value()->epochs.size(), 2u);
    EXPECT_EQ(s.get_plot_data(kT0, kT1, TimeSpan{2.0}).value()->epochs.size(), 1u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(plot->altitudes[k], 350.0, 30.0);
        EXPECT_EQ(plot->apogee_radii[k], plot->semi_major_axes[k] * (1.0 + plot->eccentricities[k]));
    }
    EXPECT_FALSE(Satellite::make().get_plot_data(kT0, kT1, TimeSpan{0.25}).value());
}

// Two satellites screened through their ten-minute ephemerides: the approach a dense direct scan finds.
TEST(SatelliteScreening, CloseApproachOfTwoElementSets) {
    const TLE ta = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE tb = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
    Satellite a = Satellite::from_tle(ta);
    Satellite b = Satellite::from_tle(tb);
    double best = 1e300, best_t = 0.0;
    for (double t = kStart; t <= kStart + 1.0; t += TimeSpan::kDaysPerSecond / 10.0) {
        const double d = distance(expect_ok(ta.get_state_at_epoch({t})), expect_ok(tb.get_state_at_epoch({t})));
        if (d < best) best = d, best_t = t;
    }
    const auto ca = a.get_close_approach(b, kT0, kT1, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_NEAR(ca->distance, best, 0.05);
    EXPECT_NEAR((ca->epoch.days_since_1950 - best_t) * 86400.0, 0.0, 0.5);
    EXPECT_TRUE(a.ephemeris_cache && b.ephemeris_cache);

    // Perigee and apogee bands farther apart than the threshold: nothing, and no cache is filled.
    Satellite high = Satellite::from_tle(leo("H", kStart, 42164.0, 0.0, 0.0, 0.0, 0.0, 0.0));
    Satellite fresh = Satellite::from_tle(ta);
    EXPECT_FALSE(fresh.get_close_approach(high, kT0, kT1, 100.0));
    EXPECT_FALSE(fresh.ephemeris_cache || high.ephemeris_cache);
}

// A cache is reused for screening only when its grid is at least as fine as the screening step, and only
// the requested span is scanned.
// A pair that the radial bands rule out leaves the caches that both satellites held before the call in place, whether
// the screening could read them (a one-minute and a five-minute cache of the window) or had to build its own (the
// same caches of the day before).
TEST(SatelliteScreening, APairRuledOutKeepsBothCaches) {
    const TLE low = leo("L", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE high = leo("H", kStart, 42164.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    for (const double from : {kStart, kStart - 1.0}) {
        Satellite a = Satellite::from_tle(low), b = Satellite::from_tle(high);
        const auto minutely = ephemeris(a, Epoch{from}, Epoch{from + 1.0}, TimeSpan::kDaysPerMinute);
        const auto five = ephemeris(b, Epoch{from}, Epoch{from + 1.0}, 5.0 * TimeSpan::kDaysPerMinute);
        ASSERT_TRUE(minutely && five);
        EXPECT_FALSE(a.get_close_approach(b, kT0, kT1, 100.0)) << from;
        ASSERT_TRUE(a.ephemeris_cache && b.ephemeris_cache) << from;
        EXPECT_TRUE(a.ephemeris_cache->shares_table_with(*minutely)) << from;
        EXPECT_TRUE(b.ephemeris_cache->shares_table_with(*five)) << from;
    }
}

TEST(SatelliteScreening, CacheReuse) {
    const TLE ta = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE tb = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
    Satellite ref_a = Satellite::from_tle(ta), ref_b = Satellite::from_tle(tb);
    const auto reference = ref_a.get_close_approach(ref_b, kT0, kT1, 1e6);

    Satellite coarse = Satellite::from_tle(ta), b = Satellite::from_tle(tb);
    const auto hourly = ephemeris(coarse, Epoch{kStart - 1.0}, Epoch{kStart + 2.0}, 1.0 / 24.0);
    const auto ca = coarse.get_close_approach(b, kT0, kT1, 1e6);
    EXPECT_FALSE(coarse.ephemeris_cache->shares_table_with(*hourly));  // rebuilt on the ten-minute grid
    EXPECT_EQ(ca->epoch, reference->epoch);
    EXPECT_EQ(ca->distance, reference->distance);

    // A finer cache on another grid, wider than the request, is reused; the answer stays in the window.
    Satellite fine = Satellite::from_tle(ta), c = Satellite::from_tle(tb);
    const Epoch wide_start{kStart - 1.0 + 0.3 * TimeSpan::kDaysPerMinute};
    const auto minutely = ephemeris(fine, wide_start, Epoch{kStart + 2.0}, TimeSpan::kDaysPerMinute);
    const Epoch window_start{reference->epoch.days_since_1950 - 0.2};
    const Epoch window_end{reference->epoch.days_since_1950 + 0.2};
    const auto reused = fine.get_close_approach(c, window_start, window_end, 1e6);
    EXPECT_TRUE(fine.ephemeris_cache->shares_table_with(*minutely));
    ASSERT_TRUE(reused);
    EXPECT_NEAR(reused->distance, reference->distance, 5.0);
    EXPECT_NEAR((reused->epoch.days_since_1950 - reference->epoch.days_since_1950) * 86400.0, 0.0, 5.0);
    const auto narrow = fine.get_close_approach(c, kT0, window_start, 1e6);
    if (narrow) {
        EXPECT_LE(narrow->epoch.days_since_1950, window_start.days_since_1950 + 1e-10);
    }
}

// An approach two minutes after the last whole ten-minute step of a 55-minute window: the screening tables
// go on to the next grid point, so the scan reaches the end of the window. A table asked for by a caller
// goes on to the same grid point: it covers its span too.
TEST(SatelliteScreening, TheLastPartStepIsScreened) {
    const TLE ta = leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0);
    const TLE tb = leo("B", kStart, 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0);
    Satellite ref_a = Satellite::from_tle(ta), ref_b = Satellite::from_tle(tb);
    const auto reference = ref_a.get_close_approach(ref_b, kT0, kT1, 1e6);
    ASSERT_TRUE(reference);
    const double minute = TimeSpan::kDaysPerMinute;
    const Epoch start{reference->epoch.days_since_1950 - 52.0 * minute};
    const Epoch end{reference->epoch.days_since_1950 + 3.0 * minute};

    Satellite a = Satellite::from_tle(ta), b = Satellite::from_tle(tb);
    const auto ca = a.get_close_approach(b, start, end, 1e6);
    ASSERT_TRUE(ca);
    EXPECT_NEAR((ca->epoch.days_since_1950 - reference->epoch.days_since_1950) * 86400.0, 0.0, 0.5);
    EXPECT_NEAR(ca->distance, reference->distance, 0.05);
    const auto screened = a.ephemeris_cache->get_epoch_bounds()->second.days_since_1950;
    EXPECT_NEAR((screened - start.days_since_1950) / kScreeningStep, 6.0, 1e-9);
    // The same window again reuses both tables.
    const Ephemeris table = *a.ephemeris_cache;
    EXPECT_TRUE(a.get_close_approach(b, start, end, 1e6));
    EXPECT_TRUE(a.ephemeris_cache->shares_table_with(table));

    Satellite plain = Satellite::from_tle(ta);
    const auto own = ephemeris(plain, start, end, kScreeningStep);
    EXPECT_NEAR((own->get_epoch_bounds()->second.days_since_1950 - start.days_since_1950) / kScreeningStep, 6.0, 1e-9);
    EXPECT_TRUE(ephemeris(plain, start, end, kScreeningStep)->shares_table_with(*own));
}

TEST(SatelliteScreening, ProximityAndManeuverNeedKeplerianStates) {
    Satellite a = Satellite::from_tle(iss());
    Satellite b = Satellite::from_tle(iss());
    Satellite blank = Satellite::make();
    EXPECT_FALSE(a.get_proximity_report(blank, kT0, kT1, 10.0));
    EXPECT_FALSE(a.get_maneuver_event(blank, kT0, kT1, 10.0, 1.0));
    const auto report = a.get_proximity_report(b, kT0, kT1, 1.0);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->events.size(), 1u);
    EXPECT_EQ(report->events[0].maximum_distance, 0.0);
    EXPECT_EQ(report->start, kT0);
    const auto none = Satellite::from_tle(leo("X", kStart, 7000.0, 0.001, 10.0, 0.0, 0.0, 0.0))
                          .get_proximity_report(b, kT0, kT1, 1.0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->events.empty());
}

// Rebuilding an ephemeris re-registers the element set; copies propagating meanwhile never fail.
TEST(SatelliteScreeningThreads, ReloadDoesNotDisturbCopies) {
    const TLE tle = iss();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        const TLE copy = tle;
        while (!done.load())
            if (!copy.get_state_at_epoch({kStart + 0.1}).ok()) ++failures;
    });
    for (int k = 0; k < 200; ++k) {
        Satellite s = Satellite::from_tle(tle);
        ASSERT_TRUE(ephemeris(s, kT0, Epoch{kStart + 0.01}, 0.005));
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

// What a StateSource of a satellite answers at an epoch: whether its cache serves, and how far the state lies from
// the satellite's SGP4 state (km).
struct LookUp {
    bool served = false;
    double off = -1.0;
};

// The look-up of each satellite at `at`, each on a thread of its own, all at once.
std::vector<LookUp> look_up_on_threads(const std::vector<Satellite>& satellites, const Epoch& at) {
    std::vector<LookUp> answers(satellites.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < satellites.size(); ++i)
        threads.emplace_back([&, i] {
            const StateSource source(satellites[i]);
            answers[i] = {source.serves(at), distance(*source.at(at), *satellites[i].get_state_at_epoch(at))};
        });
    for (auto& t : threads) t.join();
    return answers;
}

// Copies of a satellite on several threads judge their shared cache at once: each reads the same states, and the
// table keeps the one verdict.
TEST(SatelliteThreads, OneVerdictPerSharedCache) {
    for (const double minutes : {1.0, 10.0}) {
        Satellite s = Satellite::from_tle(iss());
        ASSERT_TRUE(ephemeris(s, kT0, kT1, minutes * TimeSpan::kDaysPerMinute));
        const Epoch at{kStart + 0.37};
        constexpr int kThreads = 8;
        const std::vector<LookUp> answers = look_up_on_threads(std::vector<Satellite>(kThreads, s), at);
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(answers[i].served, minutes == 1.0) << minutes << " " << i;
            EXPECT_EQ(answers[i].off, answers[0].off) << minutes << " " << i;
            EXPECT_LT(answers[i].off, kStateLookupError) << minutes << " " << i;
        }
        EXPECT_EQ(s.ephemeris_cache->lookup_verdict(s.propagator->tle()->to_field_array()), minutes == 1.0)
            << minutes;
    }
}

// A cache kept through a step to a new epoch (as a constellation's step keeps it) is shared by copies of the
// satellite before and after the step, which judge it on several threads at once, each against its own element set:
// the table of 30-s steps serves the set it was built from, and lies 493 m from the re-epoched one.
TEST(SatelliteThreads, EachElementSetGetsItsOwnVerdictOnASharedCache) {
    Satellite before = Satellite::from_tle(
        expect_ok(TLE::from_lines("1 00041U          08266.00000000  .00000000  00000-0  10000-2 0    03",
                                  "2 00041  51.6000  30.0000 0006000  40.0000  50.0000 15.55964880    08")));
    ASSERT_TRUE(ephemeris(before, Epoch{21455.0}, Epoch{21456.0}, 30.0 * TimeSpan::kDaysPerSecond));
    Satellite after = before;
    ASSERT_TRUE(after.propagator->step_to_epoch(Epoch{21455.0}).ok());
    after.keplerian_state = after.propagator->tle()->keplerian_state;
    const Epoch at{21455.9 + 0.37 * TimeSpan::kDaysPerSecond};
    std::vector<Satellite> copies;
    for (int i = 0; i < 4; ++i) {
        copies.push_back(before);
        copies.push_back(after);
    }
    for (int round = 0; round < 4; ++round) {
        const std::vector<LookUp> answers = look_up_on_threads(copies, at);
        for (std::size_t i = 0; i < copies.size(); i += 2) {
            EXPECT_TRUE(answers[i].served) << round << " " << i;
            EXPECT_GT(answers[i].off, 0.0) << round << " " << i;
            EXPECT_LT(answers[i].off, kStateLookupError) << round << " " << i;
            EXPECT_FALSE(answers[i + 1].served) << round << " " << i + 1;
            EXPECT_EQ(answers[i + 1].off, 0.0) << round << " " << i + 1;
        }
    }
}

}  // namespace
