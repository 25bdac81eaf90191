#include "bodies/constellation.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "../support/failing_allocation.h"
#include "../support/fleet.h"
#include "bodies/constellation_reports.h"
#include "bodies/fleet_ephemerides.h"
#include "elements/ephemeris_walk.h"
#include "events/searches.h"

namespace {

using namespace orvantis;
using orvantis::testing::fail_allocation_of;
using orvantis::testing::fleet;
using orvantis::testing::fleet_member;
using orvantis::testing::iss;
using orvantis::testing::leo;

const double kStart = 21450.0;
const Epoch kT0{kStart};
const Epoch kT1{kStart + 1.0};
const TimeSpan kTenMinutes{0.006944444444444445};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Satellite decaying() { return Satellite::from_tle(orvantis::testing::decaying("D", kStart)); }

std::set<std::string> key_set(const Constellation& c) {
    const auto keys = c.keys();
    return {keys.begin(), keys.end()};
}

TEST(Constellation, StoreKeepsCopiesUnderTheirKeys) {
    Constellation c;
    const Satellite s = Satellite::from_tle(iss());
    c.add("station", s);
    c.add("station", s);
    EXPECT_EQ(c.count(), 1u);
    c.add("again", s);
    EXPECT_EQ(c.count(), 2u);
    EXPECT_EQ(key_set(c), (std::set<std::string>{"station", "again"}));
    EXPECT_FALSE(c.get(s.id));  // found under its key only, not its id

    auto copy = c.get("station");
    ASSERT_TRUE(copy);
    copy->name = "changed";
    copy->norad_id = 1;
    EXPECT_FALSE(c.get("station")->name);
    EXPECT_EQ(c.get("station")->norad_id, 25544);

    // A copy shares the stored satellite's cached ephemeris and library key.
    ASSERT_TRUE(expect_ok(c.satellites.at("station").get_ephemeris(kT0, kT1, kTenMinutes)));
    const auto shared = c.get("station");
    EXPECT_TRUE(shared->ephemeris_cache->shares_table_with(*c.satellites.at("station").ephemeris_cache));
    EXPECT_EQ(shared->propagator->tle()->key(), c.satellites.at("station").propagator->tle()->key());

    c.remove("absent");
    EXPECT_EQ(c.count(), 2u);
    c.remove("again");
    EXPECT_EQ(c.keys(), std::vector<std::string>{"station"});
    c.clear();
    EXPECT_EQ(c.count(), 0u);
}

TEST(Constellation, StatesOfEverySatellite) {
    Constellation c = fleet(3, kStart);
    c.add("blank", Satellite::make());
    c.add("decaying", decaying());
    const Epoch late{kStart + 0.5};
    const auto at = c.get_states_at_epoch(late);
    ASSERT_EQ(at.size(), 5u);
    EXPECT_FALSE(at.at("blank"));
    EXPECT_FALSE(at.at("decaying"));
    // The fleet's states come from the library's vector path: the single propagation's up to rounding.
    EXPECT_NEAR(at.at("k1")->position.x, c.satellites.at("k1").get_state_at_epoch(late)->position.x, 1e-9);
    EXPECT_EQ(at.at("k1")->epoch, late);

    // A failed propagation leaves later epochs to be tried.
    const std::vector<Epoch> epochs{late, kT0, Epoch{kStart + 0.01, TimeSystem::TAI}};
    const auto many = c.get_states_at_epochs(epochs);
    ASSERT_EQ(many.size(), 5u);
    ASSERT_EQ(many.at("blank").size(), 3u);
    for (const auto& state : many.at("blank")) EXPECT_FALSE(state);
    ASSERT_EQ(many.at("decaying").size(), 3u);
    EXPECT_FALSE(many.at("decaying")[0]);
    EXPECT_TRUE(many.at("decaying")[1] && many.at("decaying")[2]);
    for (std::size_t k = 0; k < epochs.size(); ++k) {
        EXPECT_EQ(many.at("k2")[k]->epoch, epochs[k]);
        EXPECT_NEAR(many.at("k2")[k]->position.y, c.satellites.at("k2").get_state_at_epoch(epochs[k])->position.y,
                    1e-9);
    }
    for (const auto& [key, list] : c.get_states_at_epochs({})) EXPECT_TRUE(list.empty()) << key;
    EXPECT_FALSE(c.satellites.at("k0").ephemeris_cache);  // the states never touch the caches

    const Constellation empty;
    EXPECT_TRUE(empty.get_states_at_epoch(kT0).empty());
    EXPECT_TRUE(empty.get_states_at_epochs(epochs).empty());
    EXPECT_TRUE(expect_ok(empty.get_batch_ephemeris(kT0, kT1, kTenMinutes)).empty());
}

struct GridCase {
    const char* name;
    Epoch start;
    Epoch end;
    double step;
    std::size_t count;
};

// The grid is start, then start + k·step, up to the end within 1e-10 day.
TEST(Constellation, BatchEphemerisGrid) {
    const double minute = TimeSpan::kDaysPerMinute;
    const std::vector<GridCase> cases = {
        {"start after end", kT1, kT0, 0.25, 1},
        {"partial step left out", kT0, Epoch{kStart + 60.0 * minute}, 25.0 * minute, 3},
        {"end overshot within the tolerance", kT0, Epoch{kStart + 0.75}, 0.25 + 3e-11, 4},
        {"end overshot by more than the tolerance", kT0, Epoch{kStart + 0.75}, 0.25 + 1e-10, 3},
        {"step not a number", kT0, kT1, kNaN, 1},
        {"zero span", kT0, kT0, 0.25, 1},
    };
    for (const GridCase& g : cases) {
        const auto grid = batch_ephemeris_epochs(g.start, g.end, TimeSpan{g.step});
        ASSERT_TRUE(grid.ok()) << g.name;
        ASSERT_EQ(grid->size(), g.count) << g.name;
        EXPECT_EQ(grid->front(), g.start) << g.name;
        for (std::size_t k = 1; k < g.count; ++k)
            EXPECT_EQ(grid.value()[k].days_since_1950, g.start.days_since_1950 + static_cast<double>(k) * g.step)
                << g.name;
    }
    // Each epoch carries the start's time system; the end's day count is compared unconverted.
    const auto tai =
        expect_ok(batch_ephemeris_epochs(Epoch{kStart, TimeSystem::TAI}, Epoch{kStart + 0.5}, TimeSpan{0.25}));
    ASSERT_EQ(tai.size(), 3u);
    for (const Epoch& e : tai) EXPECT_EQ(e.time_system, TimeSystem::TAI);
    // 144 ten-minute steps from day 21450 end the day (added one by one they would land past its end by more
    // than 1e-10 day).
    EXPECT_EQ(expect_ok(batch_ephemeris_epochs(kT0, kT1, kTenMinutes)).size(), 145u);
    // Steps that would never reach a later end.
    for (double step : {0.0, -0.25})
        EXPECT_EQ(batch_ephemeris_epochs(kT0, kT1, TimeSpan{step}).error(), "Step must be positive") << step;
    EXPECT_EQ(batch_ephemeris_epochs(kT1, kT0, TimeSpan{-0.25}).error(), "Step must be positive");
    EXPECT_EQ(batch_ephemeris_epochs(kT0, kT1, TimeSpan{1e-20}).error(), kStepDoesNotAdvance);
    EXPECT_EQ(batch_ephemeris_epochs(kT0, Epoch{kInfinity}, TimeSpan{0.25}).error(), "Start and end must be finite");

    Constellation c = fleet(2, kStart);
    const auto states = expect_ok(c.get_batch_ephemeris(kT0, Epoch{kStart + 60.0 * minute}, TimeSpan{25.0 * minute}));
    ASSERT_EQ(states.at("k0").size(), 3u);
    EXPECT_EQ(states.at("k0")[2]->epoch.days_since_1950, kStart + 2.0 * (25.0 * minute));
}

// Steps and spans that would never end, or end at once, are refused before any cache changes.
TEST(Constellation, EphemerisRequestsThatCannotEndAreRefused) {
    struct Refusal {
        Epoch start;
        Epoch end;
        double step;
        const char* text;
    };
    const std::vector<Refusal> refusals = {
        {kT0, kT1, 0.0, "Step must be positive"},
        {kT0, kT1, -0.1, "Step must be positive"},
        {kT0, kT1, kNaN, "Step must be positive"},
        {kT0, kT0, 0.1, "End must be after start"},
        {kT1, kT0, 0.1, "End must be after start"},
        // A TAI end with a later day count is 33 s before a UTC start.
        {kT0, Epoch{kStart + 1e-6, TimeSystem::TAI}, 0.1, "End must be after start"},
        {kT0, kT1, 1e-20, kStepDoesNotAdvance},
        {kT0, Epoch{kInfinity}, 0.1, "Start and end must be finite"},
        {Epoch{-kInfinity}, kT1, 0.1, "Start and end must be finite"},
        // A start that cannot be read in the end's time system leaves the span without a length.
        {Epoch{kStart, TimeSystem::TT}, kT1, 0.1, "Conversion from TT to UTC not implemented"},
        {Epoch{kStart, TimeSystem::TAI}, Epoch{kStart + 1.0, TimeSystem::TT}, 0.1,
         "Conversion from TAI to TT not implemented"},
        {Epoch{kStart, TimeSystem::UT1}, kT1, 0.1, "Conversion from UT1 to UTC not implemented"},
    };
    for (const Refusal& r : refusals) {
        Constellation c = fleet(2, kStart);
        const auto built = c.get_ephemeris(r.start, r.end, TimeSpan{r.step});
        ASSERT_FALSE(built.ok()) << r.text << " " << r.step;
        EXPECT_EQ(built.error(), r.text);
        EXPECT_EQ(c.cache_ephemeris(r.start, r.end, TimeSpan{r.step}).error(), r.text);
        for (const auto& [key, s] : c.satellites) EXPECT_FALSE(s.ephemeris_cache) << key;
    }
    const Constellation c = fleet(1, kStart);
    for (double step : {0.0, -1.0, kNaN})
        EXPECT_EQ(c.get_plot_data(kT0, kT1, TimeSpan{step}).error(), "Step must be positive");
    EXPECT_EQ(c.get_plot_data(kT0, kT1, TimeSpan{1e-20}).error(), kStepDoesNotAdvance);
    EXPECT_EQ(c.get_plot_data(kT0, Epoch{kInfinity}, TimeSpan{0.25}).error(), "Start and end must be finite");
    EXPECT_EQ(expect_ok(c.get_plot_data(kT1, kT0, TimeSpan{0.25})).at("k0").epochs.size(), 1u);
}

TEST(Constellation, EphemeridesAreCachedAndReused) {
    Constellation c = fleet(3, kStart);
    c.add("blank", Satellite::make());
    const auto first = expect_ok(c.get_ephemeris(kT0, kT1, TimeSpan{0.125}));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_FALSE(first.at("blank"));
    for (const char* key : {"k0", "k1", "k2"}) {
        const Satellite& s = c.satellites.at(key);
        ASSERT_TRUE(first.at(key)) << key;
        EXPECT_EQ(first.at(key)->get_number_of_states(), 9);
        EXPECT_EQ(first.at(key)->satellite_id(), s.id);
        EXPECT_TRUE(s.ephemeris_cache->shares_table_with(*first.at(key)));
    }
    // The span is a whole number of steps: the second call answers from the caches, whatever the step.
    const auto second = expect_ok(c.get_ephemeris(kT0, kT1, TimeSpan{0.01}));
    for (const char* key : {"k0", "k1", "k2"}) EXPECT_TRUE(second.at(key)->shares_table_with(*first.at(key)));

    // A span the caches do not cover is built anew; a satellite whose propagation fails keeps its cache.
    c.add("decaying", decaying());
    ASSERT_TRUE(c.cache_ephemeris(kT0, Epoch{kStart + 0.02}, TimeSpan{0.005}).ok());
    EXPECT_TRUE(c.satellites.at("k0").ephemeris_cache->shares_table_with(*first.at("k0")));
    const Ephemeris kept = *c.satellites.at("decaying").ephemeris_cache;
    ASSERT_TRUE(c.cache_ephemeris(Epoch{kStart + 0.5}, Epoch{kStart + 1.5}, TimeSpan{0.125}).ok());
    EXPECT_TRUE(c.satellites.at("decaying").ephemeris_cache->shares_table_with(kept));
    EXPECT_FALSE(c.satellites.at("k0").ephemeris_cache->shares_table_with(*first.at("k0")));
    EXPECT_FALSE(c.satellites.at("blank").ephemeris_cache);
}

// Memory that runs out for the last table of a fleet, after the others are built (each build takes again the room
// that the fleet held for it): the call fails and every satellite keeps the table it held.
TEST(Constellation, AFleetBuildThatFailsLeavesEveryCacheAsItWas) {
    Constellation c = fleet(3, kStart);
    ASSERT_TRUE(c.cache_ephemeris(kT0, Epoch{kStart + 0.1}, TimeSpan{0.05}).ok());
    std::map<std::string, Ephemeris> held;
    for (const auto& [key, s] : c.satellites) held.emplace(key, *s.ephemeris_cache);
    const TimeSpan step{1e-4};
    const std::size_t table_bytes = expect_ok(table_room(kT0, kT1, step)).states * sizeof(CartesianState);
    auto keeps_its_tables = [&] {
        for (const auto& [key, s] : c.satellites) EXPECT_TRUE(s.ephemeris_cache->shares_table_with(held.at(key))) << key;
    };
    {
        const auto armed = fail_allocation_of(table_bytes, 5);  // three held, two built
        EXPECT_THROW((void)c.get_ephemeris(kT0, kT1, step), std::bad_alloc);
    }
    keeps_its_tables();
    {
        const auto armed = fail_allocation_of(table_bytes, 5);
        EXPECT_THROW((void)c.cache_ephemeris(kT0, kT1, step), std::bad_alloc);
    }
    keeps_its_tables();
    // Without a failure, every satellite holds its new table.
    ASSERT_TRUE(c.cache_ephemeris(kT0, kT1, step).ok());
    for (const auto& [key, s] : c.satellites) EXPECT_EQ(s.ephemeris_cache->get_number_of_states(), 10001) << key;
}

// A table cached over [start, end] covers [start, end] whatever its step: a span that is no whole number of
// steps, and one-minute steps whose sum falls 2e-9 day short of a day's end, included. Asking for the same span
// again hands out the cached tables, and a screening report over it keeps every table at least as fine as
// its ten-minute grid (a coarser one it replaces by its own).
TEST(Constellation, CachedTablesCoverTheirOwnSpan) {
    const double second = TimeSpan::kDaysPerSecond, minute = TimeSpan::kDaysPerMinute;
    const struct {
        double step;   // days
        double start;  // day count
        double span;   // days
    } cases[] = {
        {second, kStart + 0.3, 0.25},       {7.0 * second, kStart, 1.0},     {minute, kStart, 0.25},
        {minute, kStart, 1.0},              {minute, kStart + 0.3, 30.0},    {90.0 * second, kStart, 7.0},
        {7.0 * minute, kStart + 0.3, 30.0}, {7.0 * minute, kStart, 0.25},    {TimeSpan::kDaysPerHour, kStart, 30.0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.step / second) + " s over " + std::to_string(c.span) + " days";
        const Epoch start{c.start}, end{c.start + c.span};
        Constellation fleet;
        fleet.add("a", Satellite::from_tle(leo("A", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)));
        fleet.add("b", Satellite::from_tle(leo("B", kStart, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.5)));
        ASSERT_TRUE(fleet.cache_ephemeris(start, end, TimeSpan{c.step}).ok()) << name;
        std::map<std::string, Ephemeris> cached;
        for (const auto& [key, s] : fleet.satellites) {
            cached.emplace(key, *s.ephemeris_cache);
            const Satellite* const stored = &s;
            const auto bounds = stored->ephemeris_cache->get_epoch_bounds();
            EXPECT_LE(bounds->first.days_since_1950, c.start) << name;
            EXPECT_LT(bounds->second.days_since_1950 - end.days_since_1950, c.step) << name;  // one step past at most
        }
        const auto again = expect_ok(fleet.get_ephemeris(start, end, TimeSpan{c.step}));
        ASSERT_EQ(again.size(), 2u);
        for (const auto& [key, table] : again) EXPECT_TRUE(table->shares_table_with(cached.at(key))) << name << key;
        ASSERT_TRUE(get_ca_report_vs_many(fleet, start, end, 10.0).ok()) << name;
        for (const auto& [key, s] : fleet.satellites)
            EXPECT_EQ(s.ephemeris_cache->shares_table_with(cached.at(key)), c.step <= kScreeningStep) << name << key;
    }
}

TEST(Constellation, PlotDataOfSatellitesThatYieldIt) {
    Constellation c = fleet(2, kStart);
    c.add("blank", Satellite::make());
    c.add("decaying", decaying());
    const auto plots = expect_ok(c.get_plot_data(kT0, kT1, TimeSpan{0.25}));
    EXPECT_EQ(plots.size(), 2u);
    ASSERT_TRUE(plots.contains("k1"));
    EXPECT_EQ(plots.at("k1").satellite_id, "S1");
    EXPECT_EQ(plots.at("k1").epochs.size(), 5u);
    EXPECT_FALSE(c.satellites.at("k1").ephemeris_cache);
}

// Stepped satellites keep their id, name and cached ephemeris; those that cannot be stepped stay behind.
TEST(Constellation, StepToEpoch) {
    Constellation c = fleet(2, kStart);
    c.name = "fleet";
    c.satellites.at("k0").name = "first";
    c.add("blank", Satellite::make());
    ASSERT_TRUE(c.cache_ephemeris(kT0, kT1, TimeSpan{0.25}).ok());
    const Ephemeris cached = *c.satellites.at("k0").ephemeris_cache;
    const std::int64_t old_key = c.satellites.at("k0").propagator->tle()->key();

    const Epoch later{kStart + 2.0};
    Constellation stepped = c.step_to_epoch(later);
    EXPECT_EQ(stepped.name, "fleet");
    EXPECT_EQ(key_set(stepped), (std::set<std::string>{"k0", "k1"}));
    for (Constellation* side : {&c, &stepped}) {
        const Satellite& s = side->satellites.at("k0");
        EXPECT_EQ(s.id, "S0");
        EXPECT_EQ(s.name, "first");
        EXPECT_NEAR(s.propagator->tle()->keplerian_state.epoch.days_since_1950, later.days_since_1950, 1e-8);
        EXPECT_EQ(s.keplerian_state->epoch, s.propagator->tle()->keplerian_state.epoch);
        EXPECT_NE(s.propagator->tle()->key(), old_key);
        EXPECT_TRUE(s.ephemeris_cache->shares_table_with(cached));
    }
    EXPECT_FALSE(c.satellites.at("blank").propagator);
    EXPECT_TRUE(Constellation{}.step_to_epoch(later).satellites.empty());
}

// Copies of one satellite (one library key) are built by one task, one after the other, in input order.
TEST(FleetEphemerides, TasksGroupSatellitesSharingALibraryKey) {
    Satellite a = Satellite::from_tle(iss());
    Satellite a_copy = a;
    Satellite b = Satellite::from_tle(iss());  // the same elements under a key of its own
    Satellite blank = Satellite::make();
    Satellite blank_too = Satellite::make();
    Satellite a_third = a;
    const std::vector<Satellite*> satellites{&a, &blank, &b, &a_copy, &blank_too, &a_third};
    const auto tasks = tasks_by_key(satellites);
    EXPECT_EQ(tasks, (std::vector<std::vector<std::size_t>>{{0, 3, 5}, {1}, {2}, {4}}));
}

// Many copies of one satellite among others, built on all threads: every one gets the ephemeris a lone build
// gives.
TEST(ConstellationThreads, CopiesSharingAKeyAmongOthers) {
    Constellation c = fleet(16, kStart);
    const Satellite station = Satellite::from_tle(iss());
    for (int k = 0; k < 16; ++k) c.add("station" + std::to_string(k), station);
    ASSERT_TRUE(c.cache_ephemeris(kT0, kT1, kTenMinutes).ok());

    Satellite alone = Satellite::from_tle(iss());
    const Ephemeris reference = *expect_ok(alone.get_ephemeris(kT0, kT1, kTenMinutes));
    const Epoch probe{kStart + 0.4321};
    const CartesianState expected = *reference.get_state_at_epoch(probe);
    for (int k = 0; k < 16; ++k) {
        const Satellite& s = c.satellites.at("station" + std::to_string(k));
        ASSERT_TRUE(s.ephemeris_cache) << k;
        EXPECT_EQ(s.ephemeris_cache->get_number_of_states(), 145);
        EXPECT_EQ(s.ephemeris_cache->get_state_at_epoch(probe)->position.x, expected.position.x) << k;
    }
    for (int k = 0; k < 16; ++k) {
        const Satellite& s = c.satellites.at("k" + std::to_string(k));
        Satellite fresh = fleet_member(k, kStart);
        const Ephemeris lone = *expect_ok(fresh.get_ephemeris(kT0, kT1, kTenMinutes));
        EXPECT_EQ(s.ephemeris_cache->get_state_at_epoch(probe)->position.z, lone.get_state_at_epoch(probe)->position.z);
    }
}

}  // namespace
