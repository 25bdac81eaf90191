#include "estimation/observation_file.h"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "common/internal_failure.h"
#include "common/log.h"
#include "common/number_text.h"
#include "elements/horizon_state.h"
#include "saal/astro.h"
#include "saal/obs.h"
#include "saal/sensor.h"

namespace orvantis {
namespace {

constexpr const char* kTarget = "orvantis::estimation::observation";
constexpr double kDefaultNoise = 0.002;  // degrees, or deg/s for rates

// Empties the libraries' sensor and observation tables when the load ends, however it ends.
class EmptyTablesOnExit {
public:
    EmptyTablesOnExit() = default;
    EmptyTablesOnExit(const EmptyTablesOnExit&) = delete;
    EmptyTablesOnExit& operator=(const EmptyTablesOnExit&) = delete;
    ~EmptyTablesOnExit() {
        if (!armed_) return;
        saal::obs_remove_all();
        (void)saal::sensor_remove_all();
    }
    // The ordinary end: both tables emptied, the sensor table's failure reported.
    Result<void> empty_now() {
        armed_ = false;
        saal::obs_remove_all();
        return saal::sensor_remove_all();
    }

private:
    bool armed_ = true;
};

using SensorTable = std::unordered_map<std::int32_t, saal::SaalSensor>;
using Noises = decltype(saal::SaalSensor::noise);  // by saal::NoiseSlot

// The loaded sensor of a record; none, with a warning, when the sensor was not loaded or the record has no
// sensor position, and the record is skipped.
const saal::SaalSensor* sensor_of(const saal::SaalObservation& record, const SensorTable& sensors) {
    const auto found = sensors.find(record.sensor_number);
    if (found == sensors.end()) {
        log::warning(kTarget, [&] {
            return "Skipping observation from tracked sensor " + std::to_string(record.sensor_number);
        });
        return nullptr;
    }
    if (!record.sensor_position) {
        log::warning(kTarget, [&] {
            return "Skipping observation from sensor " + std::to_string(record.sensor_number) +
                   " with missing position";
        });
        return nullptr;
    }
    return &found->second;
}

// Right ascension and declination of date (degrees) with their noise, and the two angle rates (deg/s) with
// theirs where the record gives them.
struct ObservedAngles {
    double right_ascension = 0.0;
    double declination = 0.0;
    double noise = kDefaultNoise;
    std::optional<double> right_ascension_rate;
    std::optional<double> declination_rate;
    double rate_noise = kDefaultNoise;
};

// The record's right ascension and declination rotated to date from the equinox it names (of year, J2000 or
// B1950); of date already (code 0 or none), they pass through the library's date-to-date rotation at the epoch.
// The default noises.
ObservedAngles angles_of_date(const saal::SaalObservation& record) {
    const double t = record.epoch;
    const int equinox = record.equinox_code.value_or(0);
    const saal::RaDec of_date =
        equinox >= 1 ? saal::rot_ra_dec_eqnx_to_date(equinox, t, *record.right_ascension, *record.declination)
                     : saal::rot_ra_decl(2, t, *record.right_ascension, *record.declination, t);
    ObservedAngles angles;
    angles.right_ascension = of_date.right_ascension;
    angles.declination = of_date.declination;
    return angles;
}

// The record's azimuth and elevation seen from the site, as right ascension and declination of date, with the
// angle rates when it gives both azimuth and elevation rates; each noise the combination of the azimuth and
// elevation noises when the sensor has both, else the default.
ObservedAngles angles_from_horizon(const saal::SaalObservation& record, const Noises& noise,
                                   const GeodeticPosition& site) {
    using enum saal::NoiseSlot;
    HorizonState seen{{}, Epoch{record.epoch, TimeSystem::UTC}};
    seen.elements.range = record.range;
    seen.elements.range_rate = record.range_rate;
    seen.elements.azimuth_rate = record.azimuth_rate;
    seen.elements.elevation_rate = record.elevation_rate;
    seen.elements.azimuth = *record.azimuth;
    seen.elements.elevation = *record.elevation;
    const TopocentricElements topo = expect_ok(topocentric_state_from_horizon_state(seen, site)).elements;
    ObservedAngles angles;
    angles.right_ascension = topo.right_ascension;
    angles.declination = topo.declination;
    if (record.azimuth_rate && record.elevation_rate) {
        angles.right_ascension_rate = topo.right_ascension_rate;
        angles.declination_rate = topo.declination_rate;
    }
    // hypot, as the squares of noises near 1e308 would overflow.
    if (noise[kAzimuthNoise] && noise[kElevationNoise])
        angles.noise = std::hypot(*noise[kAzimuthNoise], *noise[kElevationNoise]);
    if (noise[kAzimuthRateNoise] && noise[kElevationRateNoise])
        angles.rate_noise = std::hypot(*noise[kAzimuthRateNoise], *noise[kElevationRateNoise]);
    return angles;
}

// The record's angles from right ascension and declination when it has both, else from azimuth and elevation
// when it has both, else zero angles with the default noise.
ObservedAngles angles_of(const saal::SaalObservation& record, const Noises& noise, const GeodeticPosition& site) {
    if (record.right_ascension && record.declination) return angles_of_date(record);
    if (record.azimuth && record.elevation) return angles_from_horizon(record, noise, site);
    return {};
}

// The observed elements, and the noises of the sensor that go with them: the angles, then the range, the range
// rate and the angle rates where the record gives the value and the sensor its noise (the angle rates with
// their combined noise). One debug record for each value set, in that order.
TopocentricElements observed_elements(const saal::SaalObservation& record, const Noises& noise,
                                      const ObservedAngles& angles, Sensor& sensor) {
    using enum saal::NoiseSlot;
    sensor.angular_noise = angles.noise;
    log::debug(kTarget, [&] {
        return "Set right ascension to " + fixed_number(angles.right_ascension, 6) + " ± " +
               fixed_number(angles.noise, 6) + " deg";
    });
    log::debug(kTarget, [&] {
        return "Set declination to " + fixed_number(angles.declination, 6) + " ± " + fixed_number(angles.noise, 6) +
               " deg";
    });

    TopocentricElements elements = TopocentricElements::from_angles(angles.right_ascension, angles.declination);
    if (record.range && noise[kRangeNoise]) {
        elements.range = record.range;
        sensor.range_noise = noise[kRangeNoise];
        log::debug(kTarget, [&] {
            return "Set range to " + fixed_number(*record.range, 3) + " ± " + fixed_number(*noise[kRangeNoise], 3) +
                   " km";
        });
    }
    if (record.range_rate && noise[kRangeRateNoise]) {
        elements.range_rate = record.range_rate;
        sensor.range_rate_noise = noise[kRangeRateNoise];
        log::debug(kTarget, [&] {
            return "Set range rate to " + fixed_number(*record.range_rate, 3) + " ± " +
                   fixed_number(*noise[kRangeRateNoise], 3) + " km/s";
        });
    }
    if (angles.right_ascension_rate) {
        elements.right_ascension_rate = angles.right_ascension_rate;
        elements.declination_rate = angles.declination_rate;
        sensor.angular_rate_noise = angles.rate_noise;
        log::debug(kTarget, [&] {
            return "Set right ascension rate to Some(" + display_number(*angles.right_ascension_rate) + ") ± " +
                   fixed_number(angles.rate_noise, 3) + " deg/s";
        });
        log::debug(kTarget, [&] {
            return "Set declination rate to Some(" + display_number(*angles.declination_rate) + ") ± " +
                   fixed_number(angles.rate_noise, 3) + " deg/s";
        });
    }
    return elements;
}

// One loaded record turned into an observation; none when it is skipped, a failure ends the load.
Result<std::optional<Observation>> observation_of(const saal::SaalObservation& record, const SensorTable& sensors) {
    using Built = std::optional<Observation>;
    const saal::SaalSensor* saal_sensor = sensor_of(record, sensors);
    if (!saal_sensor) return Built();
    log::debug(kTarget, [&] {
        return "Processing type " + std::to_string(record.type_index) + " observation from sensor " +
               std::to_string(record.sensor_number);
    });
    auto llh = saal::efg_pos_to_llh(*record.sensor_position);
    if (!llh) return std::move(llh).failure();
    const GeodeticPosition site{(*llh)[saal::kLlhLatitude], (*llh)[saal::kLlhLongitude], (*llh)[saal::kLlhHeight]};
    const ObservedAngles angles = angles_of(record, saal_sensor->noise, site);

    Sensor sensor;
    sensor.id = std::to_string(record.sensor_number);
    sensor.name = saal_sensor->name;
    const TopocentricElements elements = observed_elements(record, saal_sensor->noise, angles, sensor);

    const saal::Vec3 observer = saal::llh_to_xyz_time(record.epoch, {site.latitude, site.longitude, site.altitude});
    Observation o =
        Observation::make(std::move(sensor), Epoch{record.epoch, TimeSystem::UTC}, elements, from_array(observer));
    o.observed_satellite_id = std::to_string(record.satellite_number);
    return Built(std::move(o));
}

}  // namespace

std::mutex& observation_load_mutex() {
    static std::mutex mutex;
    return mutex;
}

Result<std::vector<Observation>> load_observation_files(std::string_view sensor_file,
                                                        std::string_view observation_file) {
    const log::HeldRecords records;
    const std::unique_lock held(observation_load_mutex());
    return load_observation_files(held, sensor_file, observation_file);
}

Result<std::vector<Observation>> load_observation_files(const std::unique_lock<std::mutex>& held,
                                                        std::string_view sensor_file,
                                                        std::string_view observation_file) {
    if (!held.owns_lock() || held.mutex() != &observation_load_mutex())
        internal_failure("Observation files are loaded without the load lock");
    // Both paths are checked before the first library call, so a refused path loads nothing.
    if (auto checked = saal::check_file_path("Error loading sensor file: ", sensor_file); !checked)
        return checked.failure();
    if (auto checked = saal::check_file_path("Error loading B3 file: ", observation_file); !checked)
        return checked.failure();

    EmptyTablesOnExit tables;
    if (auto loaded = saal::sensor_load_file(sensor_file); !loaded) return loaded.failure();
    if (auto loaded = saal::obs_load_file(observation_file); !loaded) return loaded.failure();
    auto records = saal::get_loaded_observations();
    if (!records) return std::move(records).failure();
    auto loaded_sensors = saal::get_loaded_sensors();
    if (!loaded_sensors) return std::move(loaded_sensors).failure();
    SensorTable sensors;
    for (auto& s : *loaded_sensors) sensors.insert_or_assign(s.number, std::move(s));

    std::vector<Observation> observations;
    observations.reserve(records->size());
    for (const saal::SaalObservation& record : *records) {
        auto built = observation_of(record, sensors);
        if (!built) return std::move(built).failure();
        if (built.value()) observations.push_back(std::move(*built.value()));
    }
    if (auto emptied = tables.empty_now(); !emptied) return emptied.failure();
    return observations;
}

}  // namespace orvantis
