#include "estimation/association.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "bodies/observatory.h"
#include "common/angles.h"
#include "events/searches.h"

namespace {

using namespace orvantis;
using orvantis::testing::distance;
using orvantis::testing::iss;
using orvantis::testing::leo;
using Confidence = AssociationConfidence;

constexpr double kStart = 21450.0;
const Epoch kEpoch{kStart + 0.25};

// ---- A scene drawn to scale: an observer on the equator looking straight up ----
//
// Every observation looks at the zenith, so a collection of them sees 1 degree around it (about 17 km at
// the satellites' height). Satellites sit (x, y) km beside the zenith line, kHeight km up. A residual puts
// the stored direction, taken as it is, at the satellite's distance from the observer; an observation
// "aiming" at (x, y) stores the direction (x, y, kHeight) / kHeight, which puts that point kHeight up and
// (x, y) aside for a satellite on the zenith line: its residual is then exactly |(x, y)|.
const CartesianVector kObserver{6378.0, 0.0, 0.0};
constexpr double kHeight = 1024.0;

CartesianVector above(double x, double y) { return kObserver + CartesianVector{x, y, kHeight}; }

Observation aiming_at(const std::string& id, double x, double y, const Epoch& epoch = kEpoch,
                      const CartesianVector& observer = kObserver) {
    Sensor sensor = Sensor::make(0.01);
    sensor.id = "zenith";
    Observation o = Observation::make(sensor, epoch, TopocentricElements::from_angles(0.0, 90.0), observer);
    o.id = id;
    o.observed_teme_topocentric.observed_direction = {x / kHeight, y / kHeight, 1.0};
    return o;
}

// An ephemeris holding `position` at `first` and moving on at 7.5 km/s, a second state `step` minutes later.
Ephemeris passing(const std::string& id, const CartesianVector& position, const Epoch& first, double step) {
    const CartesianVector v{0.0, 7.5, 0.0};
    const double dt = step * TimeSpan::kDaysPerMinute;
    Ephemeris e = Ephemeris::make(id, std::nullopt, {position, v, first, ReferenceFrame::TEME});
    const CartesianVector later = position + CartesianVector{0.0, 7.5 * dt * 86400.0, 0.0};
    e.add_state({later, v, Epoch{first.days_since_1950 + dt}, ReferenceFrame::TEME});
    return e;
}

// A satellite without an element set whose one-minute cache holds `position` at kEpoch.
Satellite placed(const std::string& id, const CartesianVector& position) {
    Satellite s = Satellite::make();
    s.id = id;
    s.ephemeris_cache = passing(id, position, kEpoch, 1.0);
    return s;
}

Constellation constellation_of(const std::vector<std::pair<std::string, Satellite>>& entries) {
    Constellation c;
    for (const auto& [key, satellite] : entries) c.satellites.emplace(key, satellite);
    return c;
}

ObservationCollection collection_of(std::vector<Observation> observations) {
    return expect_ok(ObservationCollection::make(std::move(observations)));
}

std::vector<std::string> ids_of(const std::vector<Observation>& observations) {
    std::vector<std::string> ids;
    for (const auto& o : observations) ids.push_back(o.id);
    return ids;
}

// (observation id, satellite id, confidence) of each association, in order.
using Pairing = std::tuple<std::string, std::string, Confidence>;
std::vector<Pairing> pairings(const std::vector<ObservationAssociation>& associations) {
    std::vector<Pairing> out;
    for (const auto& a : associations) out.emplace_back(a.observation_id, a.satellite_id, a.confidence);
    return out;
}

std::set<std::string> as_set(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

std::vector<Pairing> sorted(std::vector<Pairing> pairs) {
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST(ConfidenceBands, Table) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const ConfidenceBands& bands;
        double range;
        std::optional<Confidence> grade;
    } cases[] = {
        {kCollectionBands, 0.0, Confidence::High},    {kCollectionBands, 4.999, Confidence::High},
        {kCollectionBands, 5.0, Confidence::Medium},  {kCollectionBands, 49.999, Confidence::Medium},
        {kCollectionBands, 50.0, Confidence::Low},    {kCollectionBands, 499.999, Confidence::Low},
        {kCollectionBands, 500.0, std::nullopt},      {kCollectionBands, nan, std::nullopt},
        {kConstellationBands, 0.5, Confidence::High}, {kConstellationBands, 1.0, Confidence::Medium},
        {kConstellationBands, 10.0, Confidence::Low}, {kConstellationBands, 99.0, Confidence::Low},
        {kConstellationBands, 100.0, std::nullopt},   {kConstellationBands, nan, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bands.grade(c.range), c.grade) << c.range;
}

TEST(AssociationReport, BandsAtTheirBounds) {
    const Satellite overhead = placed("sat", above(0.0, 0.0));
    const Constellation constellation = constellation_of({{"key", overhead}});
    const struct {
        double offset;
        std::optional<Confidence> grade;
        bool moving;
    } cases[] = {
        {4.5, Confidence::High, false}, {5.0, Confidence::Medium, true}, {49.5, Confidence::Medium, true},
        {50.0, Confidence::Low, true},  {499.0, Confidence::Low, true},  {500.0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const ObservationCollection collection = collection_of({aiming_at("o", c.offset, 0.0)});
        const CollectionAssociationReport report = get_association_report(collection, constellation);
        EXPECT_EQ(report.collection_id, collection.identifier());
        if (c.grade) {
            ASSERT_EQ(report.associations.size(), 1u) << c.offset;
            EXPECT_EQ(report.associations[0].residual.range, c.offset);
            EXPECT_EQ(pairings(report.associations), (std::vector<Pairing>{{"o", "key", *c.grade}}));
            EXPECT_TRUE(report.orphan_observations.empty());
        } else {
            EXPECT_TRUE(report.associations.empty()) << c.offset;
            EXPECT_EQ(ids_of(report.orphan_observations), std::vector<std::string>{"o"});
        }
        EXPECT_EQ(report.moving_satellite_ids, c.moving ? std::vector<std::string>{"key"} : std::vector<std::string>{});
    }
}

TEST(AssociationReport, OneToOneAssignment) {
    const Satellite x = placed("X", above(3.0, 0.0));
    const struct {
        const char* name;
        std::vector<Observation> observations;
        std::vector<std::pair<std::string, Satellite>> satellites;
        std::vector<Pairing> associations;
        std::vector<std::string> orphans;
        std::set<std::string> moving;
    } cases[] = {
        {"one satellite, observations at 3 km and 2 km",
         {aiming_at("three", 0.0, 3.0), aiming_at("two", 2.0, 0.0)},
         {{"S", placed("S", above(0.0, 0.0))}},
         {{"two", "S", Confidence::High}},
         {"three"},
         {}},
        {"one observation, satellites at 2 km and 3 km",
         {aiming_at("o", 0.0, 0.0)},
         {{"near", placed("near", above(2.0, 0.0))}, {"far", placed("far", above(0.0, 3.0))}},
         {{"o", "near", Confidence::High}},
         {},
         {}},
        {"a satellite nearer B goes to B; A takes its next High candidate",
         {aiming_at("A", 0.0, 0.0), aiming_at("B", 4.0, 0.0)},
         {{"X", x}, {"Y", placed("Y", above(-4.0, 0.0))}},
         {{"B", "X", Confidence::High}, {"A", "Y", Confidence::High}},
         {},
         {}},
        {"A's next candidate is of a later pass",
         {aiming_at("A", 0.0, 0.0), aiming_at("B", 4.0, 0.0)},
         {{"X", x}, {"Y", placed("Y", above(-12.0, 0.0))}},
         {{"B", "X", Confidence::High}, {"A", "Y", Confidence::Medium}},
         {},
         {"Y"}},
        {"two observations with one id: the second is neither assigned nor an orphan",
         {aiming_at("dup", 1.0, 0.0), aiming_at("dup", 0.0, 2.0), aiming_at("other", 600.0, 0.0)},
         {{"X", placed("X", above(0.0, 0.0))}, {"Y", placed("Y", above(0.0, 2.5))}},
         {{"dup", "Y", Confidence::High}},
         {"other"},
         {}},
    };
    for (const auto& c : cases) {
        const CollectionAssociationReport report =
            get_association_report(collection_of(c.observations), constellation_of(c.satellites));
        EXPECT_EQ(pairings(report.associations), c.associations) << c.name;
        EXPECT_EQ(ids_of(report.orphan_observations), c.orphans) << c.name;
        EXPECT_EQ(as_set(report.moving_satellite_ids), c.moving) << c.name;
    }
}

TEST(AssociationReport, TheDeclaredSatelliteWinsATie) {
    // Mirror images about the line of sight: the two residuals are equal to the bit.
    const Constellation constellation =
        constellation_of({{"west", placed("w", above(-2.0, 0.0))}, {"east", placed("e", above(2.0, 0.0))}});
    // Each report draws a new order of the satellites in view; the declared one must win in every one.
    for (int round = 0; round < 16; ++round) {
        const std::string declared = round % 2 ? "west" : "east";
        Observation o = aiming_at("o", 0.0, 0.0);
        o.observed_satellite_id = declared;
        const auto report = get_association_report(collection_of({o}), constellation);
        ASSERT_EQ(report.associations.size(), 1u);
        EXPECT_EQ(report.associations[0].satellite_id, declared);
        EXPECT_NEAR(report.associations[0].residual.range, 2.0, 1e-5);
    }
}

TEST(AssociationReport, NothingInView) {
    const auto collection = collection_of({aiming_at("a", 0.0, 0.0), aiming_at("b", 1.0, 0.0)});
    const Satellite iss_satellite = Satellite::from_tle(iss());
    for (const Constellation& constellation :
         {Constellation{},
          constellation_of(
              {{"aside", placed("aside", above(100.0, 0.0))}, {"iss", iss_satellite}, {"blank", Satellite::make()}})}) {
        const auto report = get_association_report(collection, constellation);
        EXPECT_TRUE(report.associations.empty());
        EXPECT_EQ(ids_of(report.orphan_observations), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(report.moving_satellite_ids.empty());
        EXPECT_TRUE(collect_visible_satellites(collection, constellation).empty());
    }
}

// A cache stands in for the element set only where it interpolates the orbit closely: a one-minute table does for
// the station's orbit, a ten-minute one for a geostationary orbit, not the other way round. Between two states a
// cached state lies within the look-up's error of SGP4's without being it; a propagated one is SGP4's own.
TEST(AssociationReport, CachedStatesAreUsedWhenFineEnough) {
    const TLE station = iss();
    const TLE geostationary = leo("geo", kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 0.0);
    const struct {
        const char* name;
        const TLE& tle;
        double step;  // minutes
        double end;   // days after kEpoch
        bool cached;
    } cases[] = {
        {"one-minute cache covering the epoch", station, 1.0, 0.1, true},
        {"ten-minute cache of a low orbit: propagated instead", station, 10.0, 0.1, false},
        {"ten-minute cache of a geostationary orbit", geostationary, 10.0, 0.1, true},
        {"thirty-minute cache of a geostationary orbit: propagated instead", geostationary, 30.0, 0.1, false},
        {"cache ending before the epoch: propagated instead", station, 1.0, -0.01, false},
    };
    const Epoch at{kEpoch.days_since_1950 + 0.37 * TimeSpan::kDaysPerMinute};  // between the caches' states
    for (const auto& c : cases) {
        Satellite s = Satellite::from_tle(c.tle);
        ASSERT_TRUE(expect_ok(s.get_ephemeris(Epoch{kStart}, Epoch{kEpoch.days_since_1950 + c.end},
                                              TimeSpan{c.step * TimeSpan::kDaysPerMinute})));
        const SphericalVector line = (s.get_state_at_epoch(at)->position - kObserver).to_spherical();
        const auto collection = collection_of({Observation::make(
            Sensor::make(0.01), at, TopocentricElements::from_angles(line.right_ascension, line.declination),
            kObserver)});
        const Constellation constellation = constellation_of({{"key", s}});
        ASSERT_EQ(collect_visible_satellites(collection, constellation).size(), 1u) << c.name;
        // The best match of one satellite always propagates its element set.
        const auto direct = get_association(collection, s);
        ASSERT_TRUE(direct) << c.name;
        const auto report = get_association_report(collection, constellation);
        const auto pooled = get_association_reports(constellation, {collection});
        ASSERT_EQ(report.associations.size(), 1u) << c.name;
        ASSERT_EQ(pooled[0].associations.size(), 1u) << c.name;
        const double range = report.associations[0].residual.range;
        EXPECT_EQ(pooled[0].associations[0].residual.range, range) << c.name;
        // Propagated in the library's grid: the single propagation up to rounding.
        const double off = std::abs(range - direct->residual.range);
        if (c.cached) {
            EXPECT_GT(off, 1e-9) << c.name;
            EXPECT_LT(off, kStateLookupError) << c.name;
        } else {
            EXPECT_LE(off, 1e-9) << c.name;
        }
    }
}

// A constellation's step keeps each satellite's cache, and its look-ups judge the cache afresh against the new
// element set whatever was asked before: a cache of 30-s steps serves its own element set, and lies 493 m from the
// set re-epoched 0.9 day before the instant asked. Residuals and associations of an observation made on the new set
// are then a fresh satellite's.
TEST(AssociationReport, SteppedSatellitesAnswerFromTheirNewElementSet) {
    const TLE tle = expect_ok(TLE::from_lines("1 00041U          08266.00000000  .00000000  00000-0  10000-2 0    03",
                                              "2 00041  51.6000  30.0000 0006000  40.0000  50.0000 15.55964880    08"));
    const Epoch from{21455.0}, asked{21455.9};
    for (const bool asked_before : {false, true}) {
        Constellation c = constellation_of({{"a", Satellite::from_tle(tle)}});
        ASSERT_TRUE(c.cache_ephemeris(from, Epoch{21456.0}, TimeSpan::from_seconds(30.0)).ok());
        if (asked_before) {
            const Satellite& before = c.satellites.at("a");
            ASSERT_TRUE(get_residuals(before, {expect_ok(get_observation_at_epoch(tle, asked))}).ok());
            EXPECT_TRUE(StateSource(before).serves(asked));  // the cache serves its own element set
        }
        const Constellation stepped = c.step_to_epoch(from);
        const Satellite& s = stepped.satellites.at("a");
        const Satellite fresh = Satellite::from_tle(*s.propagator->tle());
        ASSERT_GT(distance(*s.ephemeris_cache->get_state_at_epoch(asked), *fresh.get_state_at_epoch(asked)), 0.4);
        const Observation o = expect_ok(get_observation_at_epoch(*s.propagator->tle(), asked));
        EXPECT_EQ(expect_ok(get_residuals(s, {o}))[0].range, expect_ok(get_residuals(fresh, {o}))[0].range)
            << asked_before;
        const auto report = get_association_report(collection_of({o}), stepped);
        const auto expected = get_association_report(collection_of({o}), constellation_of({{"a", fresh}}));
        ASSERT_EQ(report.associations.size(), 1u) << asked_before;
        ASSERT_EQ(expected.associations.size(), 1u) << asked_before;
        EXPECT_EQ(report.associations[0].confidence, expected.associations[0].confidence) << asked_before;
        EXPECT_EQ(report.associations[0].residual.range, expected.associations[0].residual.range) << asked_before;
    }
}

// ---- Best match of one satellite, on its SGP4 states ----

// An observer exactly kHeight below the satellite's SGP4 position at the epoch (the subtraction is exact
// for a z above kHeight), so that aiming_at offsets give exact residuals.
CartesianVector observer_below(const Satellite& s, const Epoch& epoch) {
    const CartesianVector p = s.get_state_at_epoch(epoch)->position;
    const CartesianVector observer{p.x, p.y, p.z - kHeight};
    EXPECT_EQ(p.z - observer.z, kHeight);
    return observer;
}

Epoch epoch_with_z_above_height(const Satellite& s) {
    for (double t = kStart;; t += 0.001)
        if (s.get_state_at_epoch(Epoch{t})->position.z > 2.0 * kHeight) return Epoch{t};
}

TEST(Association, BestMatchOfOneSatellite) {
    const Satellite s = Satellite::from_tle(iss());
    const Epoch at = epoch_with_z_above_height(s);
    const CartesianVector observer = observer_below(s, at);
    const Observation plus = aiming_at("plus", 2.0, 0.0, at, observer);
    const Observation minus = aiming_at("minus", -2.0, 0.0, at, observer);
    const Observation near = aiming_at("near", 0.0, 1.0, at, observer);
    const Observation far = aiming_at("far", 0.0, 600.0, at, observer);
    const CartesianState state = *s.get_state_at_epoch(at);
    ASSERT_EQ(plus.get_residual_with_state(state).range, minus.get_residual_with_state(state).range);

    const struct {
        const char* name;
        std::vector<Observation> observations;
        std::optional<Pairing> match;
    } cases[] = {
        {"smallest range wins", {plus, near, minus}, Pairing{"near", s.id, Confidence::High}},
        {"first of equal ranges wins", {plus, minus}, Pairing{"plus", s.id, Confidence::High}},
        {"first of equal ranges wins, reversed", {minus, plus}, Pairing{"minus", s.id, Confidence::High}},
        {"no residual grades", {far}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto match = get_association(collection_of(c.observations), s);
        EXPECT_EQ(match ? std::optional(pairings({*match})[0]) : std::nullopt, c.match) << c.name;
    }
    EXPECT_FALSE(get_association(collection_of({near}), Satellite::make()));

    // Out of view: a sensor looking 10 degrees off the zenith.
    Observation aside = aiming_at("aside", 0.0, 0.0, at, observer);
    aside.observed_teme_topocentric.set_angles(0.0, 80.0);
    EXPECT_FALSE(get_association(collection_of({aside}), s));

    const std::vector<ObservationCollection> collections = {collection_of({aside}), collection_of({plus, near}),
                                                            collection_of({far}), collection_of({minus})};
    EXPECT_EQ(pairings(get_associations(s, collections)),
              (std::vector<Pairing>{{"near", s.id, Confidence::High}, {"minus", s.id, Confidence::High}}));
    EXPECT_TRUE(get_associations(s, {}).empty());
}

// ---- One observation against a whole constellation ----

std::vector<Satellite> catalogue(int count) {
    std::vector<Satellite> satellites;
    for (int k = 0; k < count; ++k) {
        const double a = 6778.0 + 37.0 * (k % 29), i = 20.0 + 3.7 * (k % 31);
        satellites.push_back(
            Satellite::from_tle(leo("cat-" + std::to_string(k), kStart, a, 0.001, i, 7.3 * k, 11.0 * k, 13.1 * k)));
    }
    return satellites;
}

TEST(ObservationAssociationsThreads, EverySatelliteAgainstOneObservation) {
    Constellation constellation;
    for (Satellite& s : catalogue(300)) constellation.satellites.emplace("key-" + s.id, std::move(s));
    const Satellite target = Satellite::from_tle(iss());
    constellation.satellites.emplace("iss-key", target);
    constellation.satellites.emplace("blank", Satellite::make());
    const Epoch at = epoch_with_z_above_height(target);
    const CartesianVector observer = observer_below(target, at);

    const struct {
        double offset;
        std::optional<Confidence> grade;
    } cases[] = {{0.5, Confidence::High}, {1.0, Confidence::Medium}, {99.0, Confidence::Low}, {100.0, std::nullopt}};
    for (const auto& c : cases) {
        const Observation o = aiming_at("o", c.offset, 0.0, at, observer);
        // Every other satellite graded on its own, as the pool must.
        std::set<Pairing> expected;
        for (const auto& [key, satellite] : constellation.satellites) {
            const auto state = satellite.get_state_at_epoch(at);
            if (!state) continue;
            if (const auto a = o.get_association_with_state(key, *state, kConstellationBands))
                expected.emplace(a->observation_id, a->satellite_id, a->confidence);
        }
        const auto associations = get_associations(o, constellation);
        const auto found = pairings(associations);
        EXPECT_EQ(std::set<Pairing>(found.begin(), found.end()), expected) << c.offset;
        EXPECT_EQ(found.size(), expected.size());
        const auto own = std::find_if(associations.begin(), associations.end(),
                                      [](const auto& a) { return a.satellite_id == "iss-key"; });
        if (c.grade) {
            ASSERT_NE(own, associations.end()) << c.offset;
            EXPECT_EQ(own->confidence, *c.grade);
            // The constellation's states come from the library's vector path: the single state up to rounding.
            EXPECT_NEAR(own->residual.range, c.offset, 1e-9);
        } else {
            EXPECT_EQ(own, associations.end()) << c.offset;
        }
    }
    EXPECT_TRUE(get_associations(aiming_at("o", 0.0, 0.0, at, observer), Constellation{}).empty());
}

// ---- A scene of a generated catalogue seen from three observatories ----

struct Scene {
    Constellation constellation;  // each satellite under "K" + its id
    std::vector<ObservationCollection> collections;
    std::map<std::string, std::string> source_of;  // observation id -> key of the satellite it shows
    std::set<std::string> strays;                  // observations of no satellite
};

// Three satellites 0.4 degree apart in mean anomaly: they cross a site's sky a few degrees apart.
std::vector<Satellite> train(int j) {
    std::vector<Satellite> satellites;
    for (int m = 0; m < 3; ++m)
        satellites.push_back(Satellite::from_tle(leo("train-" + std::to_string(j) + "-" + std::to_string(m), kStart,
                                                     7000.0, 0.001, 60.0, 100.0 * j, 0.0, 0.4 * m)));
    return satellites;
}

// Sine of the satellite's elevation above the site's geocentric horizon.
double sine_of_elevation(const CartesianVector& site, const CartesianVector& satellite) {
    const CartesianVector line = satellite - site;
    return line.dot(site) / (line.magnitude() * site.magnitude());
}

Scene make_scene() {
    Scene scene;
    const std::vector<Satellite> spread = catalogue(240);
    for (const Satellite& s : spread) scene.constellation.satellites.emplace("K" + s.id, s);
    const Observatory sites[] = {Observatory::make(42.6, -71.5, 0.1), Observatory::make(-30.2, -70.7, 2.2),
                                 Observatory::make(35.0, 139.0, 0.05)};
    for (int j = 0; j < 3; ++j) {
        const Observatory& site = sites[j];
        const std::vector<Satellite> seen = train(j);
        for (const Satellite& s : seen) scene.constellation.satellites.emplace("K" + s.id, s);
        // The first minute at which the train's lead is 20 degrees up.
        Epoch at{kStart};
        while (sine_of_elevation(site.get_state_at_epoch(at).position, seen[0].get_state_at_epoch(at)->position) <
               std::sin(20.0 * kRadiansPerDegree))
            at = at + TimeSpan{TimeSpan::kDaysPerMinute};
        const CartesianVector where = site.get_state_at_epoch(at).position;
        const Sensor sensor = Sensor::make(0.01);
        std::vector<Observation> observations;
        for (const Satellite& s : seen) {
            const auto t = expect_ok(site.get_topocentric_to_satellite(at, s, ReferenceFrame::TEME));
            observations.push_back(Observation::make(
                sensor, at, TopocentricElements::from_angles(t.right_ascension, t.declination), where));
            scene.source_of[observations.back().id] = "K" + s.id;
        }
        if (j == 0) {
            // Two lines of sight 35 degrees from the train, 500 km or more from every satellite within 90
            // degrees of it (which the collection's view does not reach past).
            const CartesianVector u = observations[0].observed_teme_topocentric.observed_direction;
            auto near_the_train = [&](const CartesianVector& position) {
                return (position - where).angle(u) < 90.0 * kRadiansPerDegree;
            };
            const CartesianVector east{-u.y, u.x, 0.0};  // across the line, then across both
            const CartesianVector north{-u.z * u.x, -u.z * u.y, u.x * u.x + u.y * u.y};
            const double spread = std::tan(35.0 * kRadiansPerDegree);
            for (int turn = 0; turn < 36 && scene.strays.size() < 2; ++turn) {
                const double c = spread * std::cos(turn * 10.0 * kRadiansPerDegree) / east.magnitude();
                const double d = spread * std::sin(turn * 10.0 * kRadiansPerDegree) / north.magnitude();
                const SphericalVector line =
                    CartesianVector{u.x + c * east.x + d * north.x, u.y + c * east.y + d * north.y,
                                    u.z + c * east.z + d * north.z}
                        .to_spherical();
                const double ra = line.right_ascension, dec = line.declination;
                Observation stray = Observation::make(sensor, at, TopocentricElements::from_angles(ra, dec), where);
                const bool alone = std::all_of(
                    scene.constellation.satellites.begin(), scene.constellation.satellites.end(), [&](const auto& e) {
                        const CartesianState state = *e.second.get_state_at_epoch(at);
                        return !near_the_train(state.position) || stray.get_residual_with_state(state).range >= 500.0;
                    });
                if (!alone) continue;
                scene.strays.insert(stray.id);
                observations.push_back(std::move(stray));
            }
            EXPECT_EQ(scene.strays.size(), 2u);
        }
        scene.collections.push_back(collection_of(std::move(observations)));
        EXPECT_LT(scene.collections.back().field_of_view(), 100.0);
    }
    return scene;
}

TEST(AssociationScene, EverySimulatedObservationFindsItsSatellite) {
    const Scene scene = make_scene();
    std::set<std::string> associated, orphans;
    for (const ObservationCollection& collection : scene.collections) {
        const auto report = get_association_report(collection, scene.constellation);
        for (const auto& a : report.associations) {
            EXPECT_EQ(a.satellite_id, scene.source_of.at(a.observation_id));
            EXPECT_EQ(a.confidence, Confidence::High);
            EXPECT_LT(a.residual.range, 1e-6);
            associated.insert(a.observation_id);
        }
        for (const auto& o : report.orphan_observations) orphans.insert(o.id);
        EXPECT_TRUE(report.moving_satellite_ids.empty());
    }
    EXPECT_EQ(associated.size(), scene.source_of.size());
    EXPECT_EQ(orphans, scene.strays);

    // Each observed satellite's best match, under its own id, is its own observation.
    std::set<std::string> matched;
    for (const auto& [observation_id, key] : scene.source_of) {
        const Satellite& satellite = scene.constellation.satellites.at(key);
        const auto associations = get_associations(satellite, scene.collections);
        ASSERT_EQ(associations.size(), 1u) << key;
        EXPECT_EQ(pairings(associations), (std::vector<Pairing>{{observation_id, satellite.id, Confidence::High}}));
    }
}

TEST(AssociationReportsThreads, ReportsComeBackInCollectionOrder) {
    Scene scene = make_scene();
    std::vector<ObservationCollection> collections;
    for (int round = 0; round < 20; ++round)
        for (const auto& c : scene.collections) collections.push_back(c);
    std::vector<CollectionAssociationReport> serial;
    for (const auto& c : collections) serial.push_back(get_association_report(c, scene.constellation));

    // The observed satellites then answer from one-minute caches, which place them within a metre. The grid
    // is offset by half a minute from the collections' epochs, so every state is interpolated.
    double last = kStart;
    for (const auto& c : collections) last = std::max(last, c.epoch().days_since_1950);
    const TimeSpan minute{TimeSpan::kDaysPerMinute};
    for (const auto& [id, key] : scene.source_of)
        ASSERT_TRUE(expect_ok(scene.constellation.satellites.at(key).get_ephemeris(Epoch{kStart - 0.5 * minute.days},
                                                                                   Epoch{last + 0.01}, minute)));

    const auto reports = get_association_reports(scene.constellation, collections);
    ASSERT_EQ(reports.size(), collections.size());
    for (std::size_t i = 0; i < collections.size(); ++i) {
        EXPECT_EQ(reports[i].collection_id, collections[i].identifier());
        // The same pairs; their order follows ranges that all lie within a metre.
        EXPECT_EQ(sorted(pairings(reports[i].associations)), sorted(pairings(serial[i].associations)));
        EXPECT_EQ(ids_of(reports[i].orphan_observations), ids_of(serial[i].orphan_observations));
        for (const auto& a : reports[i].associations) {
            EXPECT_LT(a.residual.range, 1e-3);
            const auto exact = std::find_if(serial[i].associations.begin(), serial[i].associations.end(),
                                            [&](const auto& b) { return b.observation_id == a.observation_id; });
            EXPECT_NE(a.residual.range, exact->residual.range);  // interpolated
        }
        const auto again = get_association_report(collections[i], scene.constellation);
        EXPECT_EQ(pairings(again.associations), pairings(reports[i].associations));
    }
    EXPECT_TRUE(get_association_reports(scene.constellation, {}).empty());
    for (const auto& report : get_association_reports(Constellation{}, scene.collections))
        EXPECT_TRUE(report.associations.empty());
}

// Ten-minute caches, which interpolate low orbits kilometres off, play no part in the reports of low orbits:
// the same pairs with the same residuals as without them, pooled and one collection at a time.
TEST(AssociationReportsThreads, TenMinuteCachesOfLowOrbitsLeaveTheReportsAsTheyAre) {
    Scene scene = make_scene();
    const auto plain = get_association_reports(scene.constellation, scene.collections);
    double last = kStart;
    for (const auto& c : scene.collections) last = std::max(last, c.epoch().days_since_1950);
    for (Satellite* s : scene.constellation.members())
        ASSERT_TRUE(expect_ok(s->get_ephemeris(Epoch{kStart}, Epoch{last + 0.01}, TimeSpan{kScreeningStep})));
    const auto cached = get_association_reports(scene.constellation, scene.collections);
    ASSERT_EQ(cached.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto serial = get_association_report(scene.collections[i], scene.constellation);
        for (const auto* report : {&cached[i], &serial}) {
            EXPECT_EQ(sorted(pairings(report->associations)), sorted(pairings(plain[i].associations)));
            EXPECT_EQ(ids_of(report->orphan_observations), ids_of(plain[i].orphan_observations));
            for (const auto& a : report->associations) {
                const auto same = std::find_if(plain[i].associations.begin(), plain[i].associations.end(),
                                               [&](const auto& b) { return b.observation_id == a.observation_id; });
                ASSERT_NE(same, plain[i].associations.end());
                EXPECT_EQ(a.residual.range, same->residual.range);
            }
        }
    }
}

// A ring of 120 geostationary satellites 3 degrees (2,200 km) apart.
std::vector<Satellite> geostationary_ring() {
    std::vector<Satellite> ring;
    for (int k = 0; k < 120; ++k)
        ring.push_back(
            Satellite::from_tle(leo("geo-" + std::to_string(k), kStart, 42164.0, 0.0002, 0.1, 0.0, 0.0, 3.0 * k)));
    return ring;
}

// One observation of every satellite of the scene along its SGP4 line of sight from 400,000 km above the pole,
// from where the whole ring lies within 6 degrees of the axis.
ObservationCollection every_satellite_from_afar(const Epoch& at, Scene& scene) {
    const CartesianVector where{0.0, 0.0, 400000.0};
    const Sensor sensor = Sensor::make(0.01);
    std::vector<Observation> observations;
    for (const auto& [key, s] : scene.constellation.satellites) {
        const SphericalVector line = (s.get_state_at_epoch(at)->position - where).to_spherical();
        observations.push_back(Observation::make(
            sensor, at, TopocentricElements::from_angles(line.right_ascension, line.declination), where));
        scene.source_of[observations.back().id] = key;
    }
    return collection_of(std::move(observations));
}

// Within each part of 64 the pooled in-view filter reads some satellites from their caches and sends the others
// through the batch grid together, then hands each grid state back to its satellite. Here geostationary
// satellites whose ten-minute caches serve (half of them only until mid-day) lie among low orbits with and
// without ten-minute caches, in every part, and two collections observe every satellite: a grid state handed
// to another satellite, or a state left out or taken twice, loses or misplaces an observation.
TEST(AssociationReportsThreads, CachedAndPropagatedSatellitesOfOnePartKeepTheirOwnStates) {
    Scene scene = make_scene();
    const std::vector<Satellite> ring = geostationary_ring();
    // The map lists satellites close to the reverse of their insertion, so the ring is stored one after every
    // two low orbits, to fall into every part.
    Constellation mixed;
    mixed.satellites.reserve(scene.constellation.count() + ring.size());
    auto next = ring.begin();
    for (const auto& [key, s] : scene.constellation.satellites) {
        mixed.satellites.emplace(key, s);
        if (mixed.count() % 3 == 2 && next != ring.end()) {
            mixed.satellites.emplace("K" + next->id, *next);
            ++next;
        }
    }
    for (; next != ring.end(); ++next) mixed.satellites.emplace("K" + next->id, *next);
    scene.constellation = std::move(mixed);
    for (const double day : {0.2, 0.7})
        scene.collections.push_back(every_satellite_from_afar(Epoch{kStart + day}, scene));
    const auto plain = get_association_reports(scene.constellation, scene.collections);

    // Ten-minute caches: the ring's even members over every collection, its odd ones until kStart + 0.5 (so the
    // collection at kStart + 0.7 propagates them), and the low orbits whose key ends in an even digit.
    double last = kStart;
    for (const auto& c : scene.collections) last = std::max(last, c.epoch().days_since_1950);
    for (auto& [key, s] : scene.constellation.satellites) {
        const bool geostationary = key.starts_with("Kgeo-"), odd = (key.back() - '0') % 2 == 1;
        if (!geostationary && odd) continue;
        const double end = geostationary && odd ? kStart + 0.5 : last + 0.01;
        ASSERT_TRUE(expect_ok(s.get_ephemeris(Epoch{kStart}, Epoch{end}, TimeSpan{kScreeningStep})));
    }
    // Every part of the listing, at every collection's epoch, reads some satellites from caches and propagates
    // others.
    constexpr std::size_t kPart = 64;  // satellites per task of the in-view filter
    const std::vector<const Satellite*> listed = scene.constellation.stored();
    ASSERT_GT(listed.size(), 5 * kPart);
    for (std::size_t first = 0; first < listed.size(); first += kPart)
        for (const auto& collection : scene.collections) {
            const std::size_t end = std::min(listed.size(), first + kPart);
            std::size_t served = 0;
            for (std::size_t i = first; i < end; ++i) served += StateSource(*listed[i]).serves(collection.epoch());
            EXPECT_GT(served, 0u) << first;
            EXPECT_LT(served, end - first) << first;
        }

    const auto cached = get_association_reports(scene.constellation, scene.collections);
    ASSERT_EQ(cached.size(), scene.collections.size());
    std::set<std::string> associated, orphans;
    int from_cache = 0, from_grid = 0;
    for (std::size_t i = 0; i < cached.size(); ++i) {
        const ObservationCollection& collection = scene.collections[i];
        const auto serial = get_association_report(collection, scene.constellation);
        EXPECT_EQ(sorted(pairings(cached[i].associations)), sorted(pairings(plain[i].associations)));
        EXPECT_EQ(sorted(pairings(serial.associations)), sorted(pairings(plain[i].associations)));
        EXPECT_EQ(ids_of(cached[i].orphan_observations), ids_of(plain[i].orphan_observations));
        EXPECT_EQ(ids_of(serial.orphan_observations), ids_of(plain[i].orphan_observations));
        for (const auto& a : cached[i].associations) {
            const auto source = scene.source_of.find(a.observation_id);
            ASSERT_NE(source, scene.source_of.end()) << a.observation_id;
            EXPECT_EQ(a.satellite_id, source->second);
            EXPECT_EQ(a.confidence, Confidence::High);
            associated.insert(a.observation_id);
            auto same_in = [&](const CollectionAssociationReport& report) {
                const auto same = std::find_if(report.associations.begin(), report.associations.end(),
                                               [&](const auto& b) { return b.observation_id == a.observation_id; });
                return same == report.associations.end() ? std::numeric_limits<double>::quiet_NaN()
                                                         : same->residual.range;
            };
            EXPECT_EQ(a.residual.range, same_in(serial));
            // An interpolated state, within the look-up's error of SGP4's; a propagated one, SGP4's own.
            const double uncached = same_in(plain[i]);
            if (StateSource(scene.constellation.satellites.at(a.satellite_id)).serves(collection.epoch())) {
                ++from_cache;
                EXPECT_NE(a.residual.range, uncached);
                EXPECT_NEAR(a.residual.range, uncached, kStateLookupError);
            } else {
                ++from_grid;
                EXPECT_EQ(a.residual.range, uncached);
            }
        }
        for (const auto& o : cached[i].orphan_observations) orphans.insert(o.id);
    }
    EXPECT_EQ(associated.size(), scene.source_of.size());
    EXPECT_EQ(orphans, scene.strays);
    EXPECT_EQ(from_cache, 120 + 60);           // the whole ring, then its even members
    EXPECT_EQ(from_grid, 9 + 249 + 249 + 60);  // the trains, the low orbits twice and the odd ring members once
}

// The pooled in-view filter splits the listing into parts of 64: with more than two parts' worth of
// satellites, every one observed, a satellite lost at a part's edge would leave its observation an orphan.
TEST(AssociationReportsThreads, PooledReportsHoldEverySatelliteOfEveryPart) {
    // 150 satellites 1.8 km apart, all within the narrowest view of a zenith collection (17.9 km at kHeight).
    constexpr int kColumns = 15, kRows = 10;
    std::vector<std::pair<std::string, Satellite>> entries;
    std::vector<Observation> observations;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const double x = 1.8 * (column - 7), y = 1.8 * (row - 5);
            const std::string id = "s" + std::to_string(row * kColumns + column);
            entries.emplace_back("key-" + id, placed(id, above(x, y)));
            observations.push_back(aiming_at("o-" + id, x, y));
        }
    const Constellation constellation = constellation_of(entries);
    const ObservationCollection collection = collection_of(observations);
    const auto serial = get_association_report(collection, constellation);
    ASSERT_EQ(serial.associations.size(), entries.size());
    for (const auto& a : serial.associations) EXPECT_EQ("o-" + a.satellite_id.substr(4), a.observation_id);
    EXPECT_TRUE(serial.orphan_observations.empty());
    const auto pooled = get_association_reports(constellation, {collection, collection});
    for (const auto& report : pooled) {
        EXPECT_EQ(sorted(pairings(report.associations)), sorted(pairings(serial.associations)));
        EXPECT_EQ(ids_of(report.orphan_observations), ids_of(serial.orphan_observations));
    }
}

}  // namespace
