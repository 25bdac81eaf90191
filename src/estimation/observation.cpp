/*
 * Builds observations and compares them with satellite states. make computes the observer's
 * geodetic position and local sidereal angle once, and get_predicted_measurements later passes
 * them to SAAL's topocentric conversion. A residual places a point along the observed direction
 * and lets SAAL difference the two states; an association grades the range residual through
 * confidence bands. The slot helpers walk six measurement slots in one fixed block order.
 * Predictions cover every slot that has a value, while measurements and weights cover only slots
 * that also carry a noise.
 */
#include "estimation/observation.h"

#include <cmath>

#include "common/angles.h"
#include "common/internal_failure.h"
#include "common/uuid.h"
#include "elements/conversions.h"
#include "saal/astro.h"
#include "saal/lib.h"
#include "saal/satstate.h"

namespace orvantis {
namespace {

ObservationResidual residual_of(const saal::StateDeltaArray& d) {
    using enum saal::StateDeltaSlot;
    // Copies the SAAL delta slots into the residual's fields, which must stay in this order.
    return {d[kDeltaRange],
            d[kDeltaTime],
            d[kDeltaRadial],
            d[kDeltaInTrack],
            d[kDeltaCrossTrack],
            d[kDeltaVelocity],
            d[kDeltaRadialVelocity],
            d[kDeltaInTrackVelocity],
            d[kDeltaCrossTrackVelocity],
            d[kDeltaBeta],
            d[kDeltaHeight],
            d[kDeltaAngularMomentum]};
}

// The order of this array is the block order of every slot list and every vector built from one.
constexpr std::array kMeasurementSlots{MeasurementSlot::RightAscension,     MeasurementSlot::Declination,
                                       MeasurementSlot::Range,              MeasurementSlot::RangeRate,
                                       MeasurementSlot::RightAscensionRate, MeasurementSlot::DeclinationRate};

// What an observation holds for one slot: its value and its sensor's noise, each none when absent.
struct SlotSource {
    std::optional<double> value;
    std::optional<double> noise;
};

SlotSource source_of(const Observation& o, MeasurementSlot slot) {
    const TopocentricElements& t = o.observed_teme_topocentric;
    const Sensor& s = o.sensor;
    switch (slot) {
        case MeasurementSlot::RightAscension: return {t.right_ascension, s.angular_noise};
        case MeasurementSlot::Declination: return {t.declination, s.angular_noise};
        case MeasurementSlot::Range: return {t.range, s.range_noise};
        case MeasurementSlot::RangeRate: return {t.range_rate, s.range_rate_noise};
        case MeasurementSlot::RightAscensionRate: return {t.right_ascension_rate, s.angular_rate_noise};
        case MeasurementSlot::DeclinationRate: return {t.declination_rate, s.angular_rate_noise};
    }
    // Reached only by a value outside the six listed slots.
    internal_failure("Unknown measurement slot");
}

// The topocentric component predicting the slot.
saal::TopoCompsSlot component_of(MeasurementSlot slot) {
    using enum saal::TopoCompsSlot;
    switch (slot) {
        case MeasurementSlot::RightAscension: return kTopoRightAscension;
        case MeasurementSlot::Declination: return kTopoDeclination;
        case MeasurementSlot::Range: return kTopoRange;
        case MeasurementSlot::RangeRate: return kTopoRangeRate;
        case MeasurementSlot::RightAscensionRate: return kTopoRightAscensionRate;
        case MeasurementSlot::DeclinationRate: return kTopoDeclinationRate;
    }
    internal_failure("Unknown measurement slot");
}

enum class Needs { Value, ValueAndNoise };

// The slots, in block order, where the observation has what `needs` asks for.
MeasurementSlots slots_of(const Observation& o, Needs needs) {
    MeasurementSlots slots;
    for (const MeasurementSlot slot : kMeasurementSlots) {
        const SlotSource source = source_of(o, slot);
        // With Value, an observed value is enough; ValueAndNoise also needs the sensor's noise. A
        // range without a range noise is predicted but not measured.
        if (source.value && (needs == Needs::Value || source.noise)) slots.push_back(slot);
    }
    return slots;
}

}  // namespace

Observation Observation::make(Sensor sensor, const Epoch& epoch, const TopocentricElements& observed,
                              const CartesianVector& observer) {
    // The Greenwich angle is computed once and used both for the geodetic conversion and for the
    // local sidereal angle.
    const double greenwich = epoch.to_fk5_greenwich_angle();
    const saal::Vec3 llh = saal::xyz_to_llh(greenwich, to_array(observer));
    Observation o;
    o.sensor = std::move(sensor);
    o.observed_teme_topocentric = observed;
    // Each call draws a fresh id, so two observations made from the same inputs still differ.
    o.id = new_uuid();
    o.epoch = epoch;
    o.observer_teme_position = observer;
    o.observer_latitude = llh[saal::kLlhLatitude];
    o.observer_longitude = llh[saal::kLlhLongitude];
    o.observer_altitude = llh[saal::kLlhHeight];
    // Greenwich is in radians and the longitude in degrees, hence the conversion; the sum is not
    // wrapped.
    o.local_sidereal_angle = greenwich + llh[saal::kLlhLongitude] * kRadiansPerDegree;
    return o;
}

ObservationResidual Observation::get_residual_with_state(const CartesianState& state) const {
    const CartesianVector& o = observer_teme_position;
    const CartesianVector& u = observed_teme_topocentric.observed_direction;
    // The observed point sits at the predicted distance along the observed direction, so the
    // residual comes from the direction rather than from a measured range.
    const double rho = (state.position - o).magnitude();
    CartesianState observed = state;  // at the observed position, with the state's velocity
    observed.position = {o.x + rho * u.x, o.y + rho * u.y, o.z + rho * u.z};
    return residual_of(saal::sat_state_eph_com_os(to_array(state), to_array(observed), epoch.days_since_1950));
}

std::optional<ObservationResidual> Observation::get_residual(const Satellite& satellite) const {
    const auto state = satellite.get_state_at_epoch(epoch);
    // A state that cannot be propagated gives none, not an error.
    if (!state) return std::nullopt;
    return get_residual_with_state(*state);
}

std::optional<ObservationAssociation> Observation::get_association(const Satellite& satellite) const {
    const auto state = satellite.get_state_at_epoch(epoch);
    if (!state) return std::nullopt;
    // The confidence bands take their default.
    return get_association_with_state(satellite.id, *state);
}

std::optional<ObservationAssociation> Observation::get_association_with_state(const std::string& satellite_id,
                                                                              const CartesianState& state,
                                                                              const ConfidenceBands& bands) const {
    const ObservationResidual residual = get_residual_with_state(state);
    // Only the range residual is graded, and none comes back when no band accepts it.
    const auto confidence = bands.grade(residual.range);
    if (!confidence) return std::nullopt;
    return ObservationAssociation{id, satellite_id, residual, *confidence};
}

MeasurementSlots Observation::measured_slots() const { return slots_of(*this, Needs::ValueAndNoise); }

MeasurementSlots Observation::predicted_slots() const { return slots_of(*this, Needs::Value); }

std::pair<std::vector<double>, std::vector<double>> Observation::get_measurements_and_weights() const {
    const MeasurementSlots slots = measured_slots();
    std::vector<double> values, weights;
    values.reserve(slots.size());
    weights.reserve(slots.size());
    for (const MeasurementSlot slot : slots) {
        const SlotSource source = source_of(*this, slot);
        values.push_back(*source.value);
        // The weight is the inverse variance: a noise of 0.01 gives 10'000.
        weights.push_back(1.0 / (*source.noise * *source.noise));
    }
    return {std::move(values), std::move(weights)};
}

Result<void> Observation::get_predicted_measurements(const Satellite& satellite, std::vector<double>& out) const {
    const auto state = satellite.get_state_at_epoch(epoch);
    // The message carries SAAL's last error text from the failed propagation.
    if (!state)
        return fail("Error propagating satellite " + satellite.id + " to " + epoch.to_iso() + ": " +
                    saal::get_last_err_msg());
    auto c = saal::eci_to_topo_comps(local_sidereal_angle, observer_latitude, to_array(observer_teme_position),
                                     to_array(state->position), to_array(state->velocity));
    if (!c) return std::move(c).failure();
    const MeasurementSlots slots = predicted_slots();
    // out is cleared only once both SAAL steps have succeeded, so on failure it keeps its previous
    // contents.
    out.clear();
    out.reserve(slots.size());
    for (const MeasurementSlot slot : slots) out.push_back((*c)[component_of(slot)]);
    return {};
}

void wrap_block_differences(std::span<double> block) {
    // Only the first difference of a block is wrapped; in block order, that is the right-ascension
    // difference whenever the observation has one.
    if (!block.empty()) block.front() = wrap_degrees(block.front());
}

Result<std::vector<ObservationResidual>> get_residuals(const Satellite& satellite,
                                                       const std::vector<Observation>& obs) {
    std::vector<ObservationResidual> residuals;
    residuals.reserve(obs.size());
    const StateSource states(satellite);
    for (const Observation& o : obs)
        if (const auto state = states.at(o.epoch)) residuals.push_back(o.get_residual_with_state(*state));
    // Fails only when no observation gave a residual.
    if (residuals.empty()) return fail(kNoValidResiduals);
    return residuals;
}

Result<double> get_rms(const Satellite& satellite, const std::vector<Observation>& obs) {
    auto residuals = get_residuals(satellite, obs);
    if (!residuals) return std::move(residuals).failure();
    double sum = 0.0;
    for (const ObservationResidual& r : *residuals) sum += r.range * r.range;
    // RMS of the range residuals that exist: ranges 3 and 4 give sqrt(25 / 2), about 3.536.
    return std::sqrt(sum / static_cast<double>(residuals->size()));
}

Result<Observation> get_observation_at_epoch(const TLE& tle, const Epoch& epoch) {
    auto state = tle.get_state_at_epoch(epoch);
    if (!state) return std::move(state).failure();
    // The earth-fixed frame gives the satellite's geodetic latitude and longitude.
    const CartesianState efg = to_frame(*state, ReferenceFrame::EFG);
    auto llh = saal::efg_pos_to_llh(to_array(efg.position));
    if (!llh) return std::move(llh).failure();
    const double latitude = (*llh)[saal::kLlhLatitude], longitude = (*llh)[saal::kLlhLongitude];
    // The site is the point directly below the satellite at zero height, so the synthetic observer
    // looks almost straight up.
    const saal::Vec3 site = saal::llh_to_xyz_time(epoch.days_since_1950, {latitude, longitude, 0.0});
    const double local_sidereal = epoch.greenwich_angle() + longitude * kRadiansPerDegree;
    auto c =
        saal::eci_to_topo_comps(local_sidereal, latitude, site, to_array(state->position), to_array(state->velocity));
    if (!c) return std::move(c).failure();
    const auto angles = TopocentricElements::from_angles((*c)[saal::kTopoRightAscension], (*c)[saal::kTopoDeclination]);
    // Only the two angles are filled in, with a sensor built by Sensor::make(0.01).
    return Observation::make(Sensor::make(0.01), epoch, angles, from_array(site));
}

}  // namespace orvantis
