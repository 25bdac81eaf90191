#include "estimation/observation_file.h"

#include <cmath>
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

// One loaded record turned into an observation; none when it is skipped, a failure ends the load.
Result<std::optional<Observation>> observation_of(const saal::SaalObservation& record,
                                                  const std::unordered_map<std::int32_t, saal::SaalSensor>& sensors) {
    using Built = std::optional<Observation>;
    const auto found = sensors.find(record.sensor_number);
    if (found == sensors.end()) {
        log::warning(kTarget, [&] {
            return "Skipping observation from tracked sensor " + std::to_string(record.sensor_number);
        });
        return Built();
    }
    if (!record.sensor_position) {
        log::warning(kTarget, [&] {
            return "Skipping observation from sensor " + std::to_string(record.sensor_number) +
                   " with missing position";
        });
        return Built();
    }
    log::debug(kTarget, [&] {
        return "Processing type " + std::to_string(record.type_index) + " observation from sensor " +
               std::to_string(record.sensor_number);
    });
    const saal::SaalSensor& saal_sensor = found->second;
    const auto& noise = saal_sensor.noise;
    using enum saal::NoiseSlot;
    auto llh = saal::efg_pos_to_llh(*record.sensor_position);
    if (!llh) return std::move(llh).failure();
    const double latitude = (*llh)[saal::kLlhLatitude], longitude = (*llh)[saal::kLlhLongitude];
    const double height = (*llh)[saal::kLlhHeight];
    const double t = record.epoch;

    double ra = 0.0, dec = 0.0, angular_noise = kDefaultNoise;
    std::optional<double> ra_rate, dec_rate;
    double rate_noise = kDefaultNoise;
    if (record.right_ascension && record.declination) {
        const int equinox = record.equinox_code.value_or(0);
        const saal::RaDec of_date =
            equinox >= 1 ? saal::rot_ra_dec_eqnx_to_date(equinox, t, *record.right_ascension, *record.declination)
                         : saal::rot_ra_decl(2, t, *record.right_ascension, *record.declination, t);
        ra = of_date.right_ascension;
        dec = of_date.declination;
    } else if (record.azimuth && record.elevation) {
        HorizonState seen{{}, Epoch{t, TimeSystem::UTC}};
        seen.elements.range = record.range;
        seen.elements.range_rate = record.range_rate;
        seen.elements.azimuth_rate = record.azimuth_rate;
        seen.elements.elevation_rate = record.elevation_rate;
        seen.elements.azimuth = *record.azimuth;
        seen.elements.elevation = *record.elevation;
        const TopocentricElements topo =
            expect_ok(topocentric_state_from_horizon_state(seen, GeodeticPosition{latitude, longitude, height}))
                .elements;
        ra = topo.right_ascension;
        dec = topo.declination;
        if (record.azimuth_rate && record.elevation_rate) {
            ra_rate = topo.right_ascension_rate;
            dec_rate = topo.declination_rate;
        }
        // hypot, as the squares of noises near 1e308 would overflow.
        if (noise[kAzimuthNoise] && noise[kElevationNoise])
            angular_noise = std::hypot(*noise[kAzimuthNoise], *noise[kElevationNoise]);
        if (noise[kAzimuthRateNoise] && noise[kElevationRateNoise])
            rate_noise = std::hypot(*noise[kAzimuthRateNoise], *noise[kElevationRateNoise]);
    }

    Sensor sensor;
    sensor.id = std::to_string(record.sensor_number);
    sensor.name = saal_sensor.name;
    sensor.angular_noise = angular_noise;
    log::debug(kTarget, [&] {
        return "Set right ascension to " + fixed_number(ra, 6) + " ± " + fixed_number(angular_noise, 6) + " deg";
    });
    log::debug(kTarget, [&] {
        return "Set declination to " + fixed_number(dec, 6) + " ± " + fixed_number(angular_noise, 6) + " deg";
    });

    TopocentricElements elements = TopocentricElements::from_angles(ra, dec);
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
    if (ra_rate) {
        elements.right_ascension_rate = ra_rate;
        elements.declination_rate = dec_rate;
        sensor.angular_rate_noise = rate_noise;
        log::debug(kTarget, [&] {
            return "Set right ascension rate to Some(" + display_number(*ra_rate) + ") ± " +
                   fixed_number(rate_noise, 3) + " deg/s";
        });
        log::debug(kTarget, [&] {
            return "Set declination rate to Some(" + display_number(*dec_rate) + ") ± " + fixed_number(rate_noise, 3) +
                   " deg/s";
        });
    }

    const saal::Vec3 observer = saal::llh_to_xyz_time(t, {latitude, longitude, height});
    Observation o = Observation::make(std::move(sensor), Epoch{t, TimeSystem::UTC}, elements, from_array(observer));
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
    std::unordered_map<std::int32_t, saal::SaalSensor> sensors;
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
