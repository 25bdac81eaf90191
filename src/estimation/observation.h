// Observations of satellites by sensors and their residuals against predicted states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bodies/satellite.h"
#include "bodies/sensor.h"
#include "common/enums.h"
#include "common/result.h"
#include "elements/tle.h"
#include "elements/topocentric_state.h"

namespace orvantis {

// Differences between a predicted and an observed state, in the state-comparison library's order.
struct ObservationResidual {
    double range = 0.0;  // km
    double time = 0.0;
    double radial = 0.0;
    double in_track = 0.0;
    double cross_track = 0.0;
    double velocity = 0.0;
    double radial_velocity = 0.0;
    double in_track_velocity = 0.0;
    double cross_track_velocity = 0.0;
    double beta = 0.0;
    double height = 0.0;
    double angular_momentum = 0.0;
};

struct ObservationAssociation {
    std::string observation_id;
    std::string satellite_id;
    ObservationResidual residual;
    AssociationConfidence confidence = AssociationConfidence::High;
};

// Exclusive upper bounds (km) of the range residual for High, Medium and Low confidence. A range at or
// beyond the last bound, or one that is not a number, grades nothing.
struct ConfidenceBands {
    double high;
    double medium;
    double low;

    std::optional<AssociationConfidence> grade(double range) const {
        if (range < high) return AssociationConfidence::High;
        if (range < medium) return AssociationConfidence::Medium;
        if (range < low) return AssociationConfidence::Low;
        return std::nullopt;
    }
};

// Observations against one satellite, and within a collection.
inline constexpr ConfidenceBands kCollectionBands{5.0, 50.0, 500.0};
// One observation against every satellite of a constellation.
inline constexpr ConfidenceBands kConstellationBands{1.0, 10.0, 100.0};

inline constexpr const char* kNoValidResiduals = "No valid residuals computed";

// The values an observation can measure, in the order of its blocks: right ascension and declination (degrees),
// range (km), range rate (km/s), right-ascension rate and declination rate (deg/s).
enum class MeasurementSlot : std::uint8_t {
    RightAscension,
    Declination,
    Range,
    RangeRate,
    RightAscensionRate,
    DeclinationRate,
};

// The slots of one observation's block, in block order, each at most once.
class MeasurementSlots {
public:
    void push_back(MeasurementSlot slot) { slots_[size_++] = slot; }
    std::size_t size() const { return size_; }
    const MeasurementSlot* begin() const { return slots_.data(); }
    const MeasurementSlot* end() const { return slots_.data() + size_; }

private:
    std::array<MeasurementSlot, 6> slots_{};
    std::size_t size_ = 0;
};

// Differences between two blocks of one observation (measured minus predicted, or perturbed minus nominal
// predictions), in place: the right ascension, first of every block, lies on a circle, so its difference is
// brought into [−180, 180] degrees; the other values stay as they are. An empty block is left alone.
void wrap_block_differences(std::span<double> block);

class Observation {
public:
    Sensor sensor;
    TopocentricElements observed_teme_topocentric;  // TEME of date
    std::string id;
    std::optional<std::string> observed_satellite_id;
    Epoch epoch;
    CartesianVector observer_teme_position;  // km
    // Derived once when built.
    double observer_latitude = 0.0;     // degrees
    double observer_longitude = 0.0;    // degrees
    double observer_altitude = 0.0;     // km
    double local_sidereal_angle = 0.0;  // radians

    // A new id, no observed satellite; the observer's geodetic position and sidereal angle derived.
    static Observation make(Sensor sensor, const Epoch& epoch, const TopocentricElements& observed_teme_topocentric,
                            const CartesianVector& observer_teme_position);

    // The state against the observed direction placed at the state's distance from the observer.
    ObservationResidual get_residual_with_state(const CartesianState& state) const;
    // None when the satellite cannot be propagated to the epoch.
    std::optional<ObservationResidual> get_residual(const Satellite& satellite) const;
    // The residual against the satellite's SGP4 state, graded by kCollectionBands; none when the satellite
    // cannot be propagated to the epoch or the residual grades nothing.
    std::optional<ObservationAssociation> get_association(const Satellite& satellite) const;
    // The residual against the state, graded by `bands`; none when it grades nothing.
    std::optional<ObservationAssociation> get_association_with_state(
        const std::string& satellite_id, const CartesianState& state,
        const ConfidenceBands& bands = kCollectionBands) const;
    // Right ascension and declination, then each other slot whose value the observation has and whose noise
    // its sensor has.
    MeasurementSlots measured_slots() const;
    // Right ascension and declination, then each other slot whose value the observation has; the sensor's
    // noises are not consulted, so a value without its noise is predicted but not measured.
    MeasurementSlots predicted_slots() const;
    // The values of the measured slots, each with its weight 1/noise².
    std::pair<std::vector<double>, std::vector<double>> get_measurements_and_weights() const;
    // The satellite's values in the predicted slots, seen from the observer at the epoch; `out` is cleared
    // first. Fails when the satellite cannot be propagated to the epoch or the topocentric conversion fails.
    Result<void> get_predicted_measurements(const Satellite& satellite, std::vector<double>& out) const;
};

// Residuals of a satellite against observations, in order, from its states as StateSource gives them: its cached
// ephemeris where that interpolates its present element set closely and covers an epoch, else SGP4; observations
// it cannot reach are skipped. Fails when none yields a residual.
Result<std::vector<ObservationResidual>> get_residuals(const Satellite& satellite, const std::vector<Observation>& obs);
// Root mean square of the range residuals (km).
Result<double> get_rms(const Satellite& satellite, const std::vector<Observation>& obs);

// An observation of the element set at the epoch from the point on the ground beneath it: right ascension
// and declination only, by a new sensor of angular noise 0.01 degree.
Result<Observation> get_observation_at_epoch(const TLE& tle, const Epoch& epoch);

}  // namespace orvantis
