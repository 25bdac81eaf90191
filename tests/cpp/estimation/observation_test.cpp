/*
 * Checks the observation model end to end. Observations simulated from a TLE fit that TLE's
 * satellite and no other. Residuals grade how confidently an observation is associated with a
 * satellite. Each sensor noise decides which optional values are measured and with what weight,
 * while predictions still cover every topocentric value the observation carries. Two helpers are
 * covered as well: the right-ascension wrap on residual blocks, and the perturbed satellite
 * copies.
 */
#include "estimation/observation.h"

#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orbits.h"
#include "common/internal_failure.h"
#include "elements/conversions.h"
#include "saal/astro.h"

namespace {

using namespace orvantis;
using orvantis::testing::iss;
using orvantis::testing::leo;

// Shared start epoch in days, as Epoch takes it; every case offsets from it by fractions of a day.
constexpr double kStart = 21450.0;

TEST(Observation, SimulatedObservationsFitTheirSatelliteOnly) {
    const TLE tle = iss();
    const Satellite source = Satellite::from_tle(tle);
    const Satellite other = Satellite::from_tle(leo("other", kStart, 6790.0, 0.001, 51.6, 250.0, 130.0, 340.0));
    std::vector<Observation> obs;
    // Five observations 0.1 day apart, each simulated from the same TLE the source satellite is
    // built from.
    for (int k = 0; k < 5; ++k) obs.push_back(expect_ok(get_observation_at_epoch(tle, Epoch{kStart + 0.1 * k})));

    const Observation& first = obs.front();
    EXPECT_EQ(first.sensor.angular_noise, 0.01);
    EXPECT_FALSE(first.observed_teme_topocentric.range);
    EXPECT_FALSE(first.observed_satellite_id);
    EXPECT_NEAR(first.observer_altitude, 0.0, 1e-6);  // the ground point beneath the satellite

    EXPECT_LT(expect_ok(get_rms(source, obs)), 1e-6);
    // A different orbit leaves residuals of more than 100, so the same observations do not fit it.
    EXPECT_GT(expect_ok(get_rms(other, obs)), 100.0);
    const auto residuals = expect_ok(get_residuals(source, obs));
    ASSERT_EQ(residuals.size(), obs.size());
    for (const auto& r : residuals) EXPECT_LT(std::abs(r.in_track) + std::abs(r.cross_track), 1e-6);
    // Residuals near zero grade the source as High, while the other satellite gets no association
    // at all.
    EXPECT_EQ(first.get_association(source)->confidence, AssociationConfidence::High);
    EXPECT_FALSE(first.get_association(other));

    std::vector<double> predicted;
    // Angles only, so exactly two predictions come back: right ascension then declination,
    // matching the simulated values.
    ASSERT_TRUE(first.get_predicted_measurements(source, predicted).ok());
    ASSERT_EQ(predicted.size(), 2u);
    EXPECT_NEAR(predicted[0], first.observed_teme_topocentric.right_ascension, 1e-9);
    EXPECT_NEAR(predicted[1], first.observed_teme_topocentric.declination, 1e-9);
    // Satellite::make() gives a satellite that cannot be propagated, so prediction fails; rfind at
    // position 0 checks that the message starts with the expected prefix.
    const auto failed = first.get_predicted_measurements(Satellite::make(), predicted);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Error propagating satellite ", 0), 0u);

    const Satellite blank = Satellite::make();
    // Both a satellite that cannot be propagated and an empty observation list end in the same
    // kNoValidResiduals error.
    EXPECT_EQ(get_rms(blank, obs).error(), kNoValidResiduals);
    EXPECT_EQ(get_residuals(source, {}).error(), kNoValidResiduals);
}

TEST(Observation, RangeResidualGradesTheAssociation) {
    const Satellite s = Satellite::from_tle(iss());
    const Epoch at{kStart + 0.2};
    const CartesianState state = *s.get_state_at_epoch(at);
    // An observer 1000 km from the satellite, looking off by d/1000 radians: a residual of about d km.
    const CartesianVector observer{state.position.x * 0.8, state.position.y * 0.8, state.position.z * 0.8};
    // The exact line of sight from observer to satellite, so an observation built from these
    // angles has a residual near zero.
    const SphericalVector line = (state.position - observer).to_spherical();
    const Observation exact = Observation::make(
        Sensor::make(0.01), at, TopocentricElements::from_angles(line.right_ascension, line.declination), observer);
    EXPECT_LT(exact.get_residual_with_state(state).range, 1e-6);
    // Three offset sizes, each a decade apart, map to the three confidence grades.
    for (auto [offset, expected] : {std::pair{3.0, AssociationConfidence::High},
                                    {30.0, AssociationConfidence::Medium},
                                    {300.0, AssociationConfidence::Low}}) {
        // Small-angle step: offset km divided by range km gives radians. For example, 30 km at
        // 1000 km is 0.03 rad, about 1.72° added to declination.
        const double degrees = offset / line.range * kDegreesPerRadian;
        const Observation o = Observation::make(
            Sensor::make(0.01), at, TopocentricElements::from_angles(line.right_ascension, line.declination + degrees),
            observer);
        const auto association = o.get_association_with_state("x", state);
        ASSERT_TRUE(association);
        EXPECT_EQ(association->confidence, expected);
        // The range residual recovers the offset to within 1%, which confirms the small-angle
        // conversion.
        EXPECT_NEAR(association->residual.range, offset, offset * 0.01);
    }
    // Ninety degrees off in right ascension lies beyond every grade, so no association is
    // returned.
    const Observation far = Observation::make(
        Sensor::make(0.01), at, TopocentricElements::from_angles(line.right_ascension + 90.0, 0.0), observer);
    EXPECT_FALSE(far.get_association_with_state("x", state));
}

TEST(Observation, MeasurementsAndWeights) {
    Sensor sensor = Sensor::make(0.5);
    sensor.range_rate_noise = 0.25;
    TopocentricElements t = TopocentricElements::from_angles(10.0, 20.0);
    t.range = 700.0;  // the sensor has no range noise: not a measurement
    t.range_rate = 1.5;
    const Observation o = Observation::make(sensor, Epoch{kStart}, t, {6378.0, 0.0, 0.0});
    // Range is skipped because the sensor has no range noise. Range rate is measured, so there are
    // three values.
    const auto [values, weights] = o.get_measurements_and_weights();
    EXPECT_EQ(values, (std::vector<double>{10.0, 20.0, 1.5}));
    // Weights are the inverse squared noise: 0.5 gives 1/0.25 = 4 for each angle, and 0.25 gives
    // 16 for range rate.
    EXPECT_EQ(weights, (std::vector<double>{4.0, 4.0, 16.0}));
}

// Copies a slot range into a vector so it can be compared with EXPECT_EQ.
std::vector<MeasurementSlot> listed(const MeasurementSlots& slots) { return {slots.begin(), slots.end()}; }

// Each optional value measured only while its sensor has the noise, yet predicted either way, and every slot in
// its place: the value and weight measured, the topocentric component predicted.
TEST(Observation, MeasuredAndPredictedSlots) {
    using enum MeasurementSlot;
    const Satellite s = Satellite::from_tle(iss());
    const Epoch at{kStart + 0.2};
    const CartesianState state = *s.get_state_at_epoch(at);
    const CartesianVector observer{state.position.x * 0.8, state.position.y * 0.8, state.position.z * 0.8};
    Sensor noisy = Sensor::make(0.5);
    noisy.range_noise = 0.25;
    noisy.range_rate_noise = 0.125;
    noisy.angular_rate_noise = 0.0625;
    TopocentricElements t = TopocentricElements::from_angles(10.0, 20.0);
    t.range = 1000.0;
    t.range_rate = 1.5;
    t.right_ascension_rate = 0.25;
    t.declination_rate = -0.125;
    const std::vector<MeasurementSlot> six{RightAscension, Declination, Range, RangeRate, RightAscensionRate,
                                           DeclinationRate};
    // Expected value and weight for each slot; the weights follow 1/noise², so 0.25 → 16, 0.125 →
    // 64 and 0.0625 → 256.
    const std::map<MeasurementSlot, std::pair<double, double>> measured{
        {RightAscension, {10.0, 4.0}}, {Declination, {20.0, 4.0}},         {Range, {1000.0, 16.0}},
        {RangeRate, {1.5, 64.0}},      {RightAscensionRate, {0.25, 256.0}}, {DeclinationRate, {-0.125, 256.0}}};

    const Observation probe = Observation::make(noisy, at, t, observer);
    // Predictions computed directly with the observation's own sidereal angle and latitude, so the
    // comparison below can be exact.
    const auto c = expect_ok(saal::eci_to_topo_comps(probe.local_sidereal_angle, probe.observer_latitude,
                                                     to_array(observer), to_array(state.position),
                                                     to_array(state.velocity)));
    using enum saal::TopoCompsSlot;
    const std::vector<double> predicted_six{c[kTopoRightAscension],     c[kTopoDeclination],
                                            c[kTopoRange],              c[kTopoRangeRate],
                                            c[kTopoRightAscensionRate], c[kTopoDeclinationRate]};
    EXPECT_NEAR(c[kTopoRange], (state.position - observer).magnitude(), 1e-6);

    struct Case {
        // Pointer to the Sensor noise that a case clears; null keeps all three.
        std::optional<double> Sensor::*dropped;
        std::vector<MeasurementSlot> measured;
    };
    for (const auto& [dropped, slots] : {
             Case{nullptr, six},
             Case{&Sensor::range_noise, {RightAscension, Declination, RangeRate, RightAscensionRate, DeclinationRate}},
             Case{&Sensor::range_rate_noise, {RightAscension, Declination, Range, RightAscensionRate, DeclinationRate}},
             Case{&Sensor::angular_rate_noise, {RightAscension, Declination, Range, RangeRate}},
         }) {
        Sensor sensor = noisy;
        // Clearing one noise removes its slots from the measured list. Clearing the angular-rate
        // noise removes both rate slots.
        if (dropped) sensor.*dropped = std::nullopt;
        const Observation o = Observation::make(sensor, at, t, observer);
        EXPECT_EQ(listed(o.measured_slots()), slots);
        // Predicted slots stay all six whatever noise is missing, because the topocentric elements
        // carry all six values.
        EXPECT_EQ(listed(o.predicted_slots()), six);
        std::vector<double> values, weights;
        for (const MeasurementSlot slot : slots) {
            values.push_back(measured.at(slot).first);
            weights.push_back(measured.at(slot).second);
        }
        EXPECT_EQ(o.get_measurements_and_weights(), std::pair(values, weights));
        // Seeded with a stale value: the exact match below shows the call replaces the vector's
        // contents instead of appending to it.
        std::vector<double> predicted{-1.0};
        expect_ok(o.get_predicted_measurements(s, predicted));
        EXPECT_EQ(predicted, predicted_six);
    }

    // Angles only: two slots either way.
    const Observation angles = Observation::make(noisy, at, TopocentricElements::from_angles(10.0, 20.0), observer);
    // With no range or rates in the elements, both the measured and the predicted lists shrink to
    // the two angles.
    EXPECT_EQ(listed(angles.measured_slots()), (std::vector{RightAscension, Declination}));
    EXPECT_EQ(listed(angles.predicted_slots()), (std::vector{RightAscension, Declination}));
}

TEST(Observation, OnlyTheRightAscensionOfABlockIsWrapped) {
    std::vector<double> block{350.0, 350.0, -350.0, 350.0};
    // Only the first entry, the right ascension, is wrapped: 350 becomes -10, and the other 350
    // and -350 are left as they are.
    wrap_block_differences(block);
    EXPECT_EQ(block, (std::vector{-10.0, 350.0, -350.0, 350.0}));
    block = {-190.0};
    wrap_block_differences(block);
    // -190 wraps the other way, to 170.
    EXPECT_EQ(block, (std::vector{170.0}));
    // An empty block is accepted without failing.
    wrap_block_differences({});
}

TEST(Observation, PerturbedSatellites) {
    const Satellite s = Satellite::from_tle(iss());
    // With both flags set there are eight copies, each carrying the step it was perturbed by.
    const auto all = expect_ok(s.get_perturbed_satellites(true, true));
    ASSERT_EQ(all.size(), 8u);
    const double steps[] = {1e-6, 1e-6, 1e-6, 1e-6, 1e-8, 1e-6, 1e-4, 1e-4};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].step, steps[i]);
        EXPECT_EQ(all[i].satellite.id, s.id);
        EXPECT_EQ(all[i].satellite.norad_id, s.norad_id);
        // The copies keep both identifiers but start with no ephemeris cache.
        EXPECT_FALSE(all[i].satellite.ephemeris_cache);
    }
    // The last two copies shift the drag and solar-pressure coefficients by their 1e-4 steps.
    EXPECT_EQ(all[6].satellite.force_properties.drag_coefficient, s.force_properties.drag_coefficient + 1e-4);
    EXPECT_EQ(all[7].satellite.force_properties.srp_coefficient, s.force_properties.srp_coefficient + 1e-4);
    // Clearing the second flag drops one copy, and clearing both drops two, leaving six.
    EXPECT_EQ(expect_ok(s.get_perturbed_satellites(true, false)).size(), 7u);
    EXPECT_EQ(expect_ok(s.get_perturbed_satellites(false, false)).size(), 6u);
    // A satellite from make() has no inertial propagator, so no copies can be made.
    EXPECT_EQ(Satellite::make().get_perturbed_satellites(false, false).error(), "Inertial propagator is not set");
}

}  // namespace
