/*
 * Tests for ObservationCollection: make accepts only lists sharing one observer position and one
 * epoch, and get_list splits a mixed list into such groups by sensor id, epoch and position. The
 * sensor direction is the unscaled mean of the lines of sight. The field of view is twice the arc
 * cosine of the smallest cosine of any line against that mean. in_view and get_visibility test
 * positions against that cone, measured from the sensor position.
 */
#include "estimation/observation_collection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "common/angles.h"

namespace {

using namespace orvantis;
using orvantis::testing::iss;

// Day count for the default epoch; other epochs in these tests are small offsets from it.
constexpr double kStart = 21450.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Default observer position; off_axis measures from it too, so in_view sees the same origin as the
// collections.
const CartesianVector kObserver{6378.0, 0.0, 0.0};

// Each call makes its own Sensor, so in the grouping tests only sensor_id ties observations of one
// sensor together.
Observation observation(double ra, double dec, const Epoch& epoch = Epoch{kStart},
                        const CartesianVector& observer = kObserver, const std::string& sensor_id = "S1") {
    Sensor sensor = Sensor::make(0.01);
    sensor.id = sensor_id;
    return Observation::make(sensor, epoch, TopocentricElements::from_angles(ra, dec), observer);
}

// A position `degrees` away from the direction (ra, dec) as seen from the observer.
CartesianVector off_axis(double ra, double dec, double degrees) {
    // Adding to the declination moves along a great circle through (ra, dec), so the result lies
    // `degrees` away from that direction.
    const CartesianVector u = TopocentricElements::direction_of(ra, dec + degrees);
    // Scaled so the point lies 1000 km from the observer along u, giving in_view a non-zero offset
    // to measure.
    return kObserver + CartesianVector{1000.0 * u.x, 1000.0 * u.y, 1000.0 * u.z};
}

// Each case names the error that make must report; the order of the checks decides which error
// wins.
TEST(ObservationCollection, RefusedLists) {
    const Observation first = observation(10.0, 20.0);
    Observation nan_x = first;
    // A single observation still fails the position check, so a NaN coordinate is refused even
    // when nothing else differs from it.
    nan_x.observer_teme_position.x = kNaN;
    Observation moved_and_later = observation(10.0, 20.0, Epoch{kStart + 1.0}, {6378.0, 1.0, 0.0});
    Observation in_tai = observation(10.0, 20.0, Epoch{kStart, TimeSystem::TAI});
    Observation nan_day = observation(10.0, 20.0, Epoch{kNaN});
    // Day counts 1e-9 apart are refused, so epochs are compared by value, not by any rounded text.
    Observation later = observation(10.0, 20.0, Epoch{kStart + 1e-9});
    const struct {
        const char* name;
        std::vector<Observation> observations;
        const char* error;
    } cases[] = {
        {"empty", {}, kNoObservationsProvided},
        {"observer x not a number, alone", {nan_x}, kObserverPositionsDiffer},
        {"position decides before epoch", {first, moved_and_later}, kObserverPositionsDiffer},
        {"same day count in another time system", {first, in_tai}, kObservationEpochsDiffer},
        {"day count not a number, alone", {nan_day}, kObservationEpochsDiffer},
        {"day counts 1e-9 apart", {first, later}, kObservationEpochsDiffer},
    };
    for (const auto& c : cases) {
        const auto made = ObservationCollection::make(c.observations);
        ASSERT_FALSE(made.ok()) << c.name;
        EXPECT_EQ(made.error(), c.error) << c.name;
    }
}

// With one line of sight, the direction is that unit vector itself and the view is nearly zero
// wide.
TEST(ObservationCollection, OneObservation) {
    const Observation o = observation(123.0, -40.0);
    const auto c = expect_ok(ObservationCollection::make({o}));
    ASSERT_EQ(c.observations().size(), 1u);
    EXPECT_EQ(c.observations()[0].id, o.id);
    EXPECT_EQ(c.epoch(), o.epoch);
    EXPECT_EQ(c.sensor_position().x, kObserver.x);
    const CartesianVector u = TopocentricElements::direction_of(123.0, -40.0);
    EXPECT_EQ(c.sensor_direction().x, u.x);
    EXPECT_EQ(c.sensor_direction().y, u.y);
    EXPECT_EQ(c.sensor_direction().z, u.z);
    EXPECT_NEAR(c.field_of_view(), 0.0, 1e-5);  // acos of a cosine one unit below 1
    // A second make on the same observation gives another identifier, so it is new per collection
    // and not derived from the observations.
    EXPECT_EQ(c.identifier().size(), 36u);
    EXPECT_NE(c.identifier(), expect_ok(ObservationCollection::make({o})).identifier());
    // The threshold is then 1 degree.
    EXPECT_TRUE(c.in_view(off_axis(123.0, -40.0, 0.999)));
    // Points 0.999 and 1.001 degrees off the axis sit on either side of that 1 degree threshold.
    EXPECT_FALSE(c.in_view(off_axis(123.0, -40.0, 1.001)));
}

// Worked case θ = 20: cos θ ≈ 0.940 and cos² θ ≈ 0.883, whose arc cosine is about 28 degrees, so
// the view is about 56 degrees wide against a true spread of 40.
TEST(ObservationCollection, TheUnscaledMeanWidensTheFieldOfView) {
    // Lines 2θ apart: the mean has length cos θ, and the widest cosine against it is cos² θ.
    for (const double theta : {0.5, 5.0, 20.0}) {
        const auto c = expect_ok(ObservationCollection::make({observation(0.0, theta), observation(0.0, -theta)}));
        const double cosine = std::cos(theta * kRadiansPerDegree);
        EXPECT_NEAR(c.sensor_direction().magnitude(), cosine, 1e-15);
        EXPECT_NEAR(c.field_of_view(), 2.0 * std::acos(cosine * cosine) * kDegreesPerRadian, 1e-9) << theta;
        EXPECT_GT(c.field_of_view(), 2.0 * theta);
    }
}

TEST(ObservationCollection, TheUnscaledMeanNarrowsAnglesBeyondNinetyDegrees) {
    // The third line points away from the short mean of the three: 180 degrees off, but its cosine against
    // the mean is only -0.095, so the view reaches 95.5 degrees and leaves that line out.
    const auto c = expect_ok(
        ObservationCollection::make({observation(0.0, 50.0), observation(0.0, -50.0), observation(180.0, 0.0)}));
    // With cos 50° ≈ 0.643 the argument is -(0.286)/3 ≈ -0.095, so the view is about 190.9 degrees
    // wide, a half-angle of 95.5.
    EXPECT_NEAR(c.field_of_view(),
                2.0 * std::acos(-(2.0 * std::cos(50.0 * kRadiansPerDegree) - 1.0) / 3.0) * kDegreesPerRadian, 1e-9);
    // The mean points along ra 0, so the line at ra 180 lies 180 degrees off the axis, outside the
    // 95.5 degree half-angle.
    EXPECT_FALSE(c.in_view(off_axis(180.0, 0.0, 0.0)));
    // This line lies 50 degrees off the axis, well inside the half-angle.
    EXPECT_TRUE(c.in_view(off_axis(0.0, 50.0, 0.0)));
}

TEST(ObservationCollection, OppositeLinesOfSightSeeHalfTheSky) {
    const auto c = expect_ok(ObservationCollection::make({observation(0.0, 0.0), observation(180.0, 0.0)}));
    // The two unit vectors cancel, leaving only rounding in the mean.
    EXPECT_LT(c.sensor_direction().magnitude(), 1e-15);
    // Every cosine against a near-zero mean is near zero, and twice acos(0) is 180.
    EXPECT_NEAR(c.field_of_view(), 180.0, 1e-9);
    // The threshold is 90 degrees about whatever direction the rounding left.
    const CartesianVector d = c.sensor_direction();
    // The leftover direction is rebuilt as angles so off_axis can measure offsets from it.
    const SphericalVector axis = d.to_spherical();
    EXPECT_TRUE(c.in_view(off_axis(axis.right_ascension, axis.declination, 0.0)));
    EXPECT_TRUE(c.in_view(off_axis(axis.right_ascension, axis.declination, 89.9)));
    EXPECT_FALSE(c.in_view(off_axis(axis.right_ascension, axis.declination, 90.1)));
    EXPECT_FALSE(c.in_view(off_axis(axis.right_ascension, axis.declination, 180.0)));
}

// Four hundred directions and ranges spread over the sky, each point placed exactly on the mean
// line of sight.
TEST(ObservationCollection, PositionsOnTheLineOfSightAreInView) {
    // Along the mean line of sight the cosine often rounds above 1; unclamped it would give a NaN angle.
    int above_one = 0;
    for (int k = 0; k < 400; ++k) {
        const double ra = 0.9 * k, dec = -80.0 + 0.4 * k;
        const auto c = expect_ok(ObservationCollection::make({observation(ra, dec)}));
        const CartesianVector& d = c.sensor_direction();
        const double range = 500.0 + 37.0 * k;
        const CartesianVector r{range * d.x, range * d.y, range * d.z};
        // Counts the cases where the cosine rounds above 1; the check at the end makes sure the
        // clamp was exercised at least once.
        above_one += r.dot(d) / (r.magnitude() * d.magnitude()) > 1.0;
        EXPECT_TRUE(c.in_view(kObserver + r)) << k;
    }
    EXPECT_GT(above_one, 0);

    const auto c = expect_ok(ObservationCollection::make({observation(10.0, 20.0)}));
    // The observer itself, at zero offset, counts as in view, while a NaN position does not.
    EXPECT_TRUE(c.in_view(kObserver));
    EXPECT_FALSE(c.in_view({kNaN, 0.0, 0.0}));
}

TEST(ObservationCollection, Visibility) {
    const Satellite satellite = Satellite::from_tle(iss());
    const Epoch at{kStart + 0.3};
    const CartesianState state = *satellite.get_state_at_epoch(at);
    // An observer 1000 km below the satellite, looking up at it or away from it.
    const CartesianVector observer{state.position.x * 0.85, state.position.y * 0.85, state.position.z * 0.85};
    const SphericalVector line = (state.position - observer).to_spherical();
    const auto looking =
        expect_ok(ObservationCollection::make({observation(line.right_ascension, line.declination, at, observer)}));
    const auto away = expect_ok(
        ObservationCollection::make({observation(line.right_ascension, line.declination + 3.0, at, observer)}));
    EXPECT_TRUE(looking.get_visibility(satellite));
    EXPECT_FALSE(away.get_visibility(satellite));
    EXPECT_FALSE(looking.get_visibility(Satellite::make()));  // no element set

    // The cached ephemeris plays no part: a cache placing the satellite elsewhere changes nothing.
    Satellite cached = satellite;
    CartesianState elsewhere = state;
    elsewhere.position = elsewhere.position - CartesianVector{500.0, 0.0, 0.0};
    cached.ephemeris_cache = Ephemeris::make(satellite.id, std::nullopt, elsewhere);
    EXPECT_TRUE(looking.get_visibility(cached));

    // A satellite at the sensor position is visible.
    const auto at_satellite = expect_ok(ObservationCollection::make({observation(5.0, 5.0, at, state.position)}));
    EXPECT_TRUE(at_satellite.get_visibility(satellite));
}

// Groups keep their observation order, while the multiset ignores the order of the groups, so
// results compare regardless of how get_list orders its collections.
std::multiset<std::vector<std::string>> ids_of(const std::vector<ObservationCollection>& collections) {
    std::multiset<std::vector<std::string>> ids;
    for (const auto& c : collections) {
        std::vector<std::string> group;
        for (const auto& o : c.observations()) group.push_back(o.id);
        ids.insert(group);
    }
    return ids;
}

// Unlike make, get_list takes an empty list and returns no groups; bad observations are left out
// instead of failing the call.
TEST(ObservationCollection, Grouping) {
    const Epoch t{kStart};
    const Observation a1 = observation(1.0, 1.0, t, kObserver, "A");
    const Observation a2 = observation(2.0, 1.0, t, kObserver, "A");
    const Observation a3 = observation(3.0, 1.0, t, kObserver, "A");
    const Observation b1 = observation(1.0, 2.0, t, kObserver, "B");
    const Observation a_later = observation(1.0, 3.0, Epoch{kStart + 1e-9}, kObserver, "A");  // same ISO text
    const Observation a_tai = observation(1.0, 4.0, Epoch{kStart, TimeSystem::TAI}, kObserver, "A");
    const Observation c_here = observation(1.0, 5.0, t, kObserver, "C");
    // Same sensor id C at a second position: both C observations are dropped, not split into two
    // groups.
    const Observation c_there = observation(1.0, 5.0, t, {6378.0, 1.0, 0.0}, "C");
    Observation nan_observer = observation(1.0, 6.0, t, kObserver, "D");
    nan_observer.observer_teme_position.y = kNaN;
    std::vector<Observation> nan_days;
    // None of these NaN-dated observations forms a group, so only b1's group remains.
    for (int k = 0; k < 200; ++k) nan_days.push_back(observation(1.0, 7.0, Epoch{kNaN}, kObserver, "A"));

    using Groups = std::multiset<std::vector<std::string>>;
    const struct {
        const char* name;
        std::vector<Observation> observations;
        Groups groups;
    } cases[] = {
        {"empty", {}, {}},
        {"one sensor, input order kept", {a2, a1, a3}, {{a2.id, a1.id, a3.id}}},
        {"two sensors at one epoch", {a1, b1, a2}, {{a1.id, a2.id}, {b1.id}}},
        {"equal ISO texts, other day counts", {a1, a_later}, {{a1.id}, {a_later.id}}},
        {"equal day counts, other time systems", {a1, a_tai}, {{a1.id}, {a_tai.id}}},
        {"one sensor id at two places", {a1, c_here, c_there}, {{a1.id}}},
        {"observer coordinate not a number", {nan_observer, a1}, {{a1.id}}},
        {"day counts not a number",
         [&] {
             std::vector<Observation> all = nan_days;
             all.push_back(b1);
             return all;
         }(),
         {{b1.id}}},
    };
    // Each case compares the grouped ids exactly, so a stray or missing group fails it.
    for (const auto& c : cases) EXPECT_EQ(ids_of(ObservationCollection::get_list(c.observations)), c.groups) << c.name;
}

}  // namespace
