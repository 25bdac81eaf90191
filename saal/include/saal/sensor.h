// Gateway to the sensor library: loading a sensor file and reading the loaded sensors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "saal/astro.h"
#include "saal/lib.h"

namespace saal {

// The 128 values of SensorDataToArray. Read: 0 sensor number, 10 location kind, 11-13 location values,
// 110-115 noise values.
using SensorFieldArray = std::array<double, 128>;

// Slots of SaalSensor::noise.
enum NoiseSlot : std::size_t {
    kAzimuthNoise = 0,        // azimuth or right ascension, degrees
    kElevationNoise = 1,      // elevation or declination, degrees
    kRangeNoise = 2,          // km
    kRangeRateNoise = 3,      // km/s
    kAzimuthRateNoise = 4,    // deg/s
    kElevationRateNoise = 5,  // deg/s
};

// One loaded sensor.
struct SaalSensor {
    int32_t number = 0;
    std::optional<std::string> name;
    std::optional<Vec3> location;                // geodetic latitude, longitude (degrees), height (km)
    std::array<std::optional<double>, 6> noise;  // slots 110-115 by NoiseSlot, each present when not 0.0

    // Reads a loaded sensor. Fails with the library's text, or with "Unknown sensor location type." for a
    // location kind other than 1 to 4.
    static Result<SaalSensor> from_key(int64_t key);
};

// Refuses a file path that the library would not get whole (longer than 512 bytes, or holding a NUL byte:
// a cut path can open another file) with "{prefix}{path} ({reason})". No library call is made.
Result<void> check_file_path(std::string_view prefix, std::string_view path);

// Loads a sensor file; a refused path or the library's text on failure.
Result<void> sensor_load_file(std::string_view path);
// The value array and the untrimmed description of a loaded sensor.
Result<std::pair<SensorFieldArray, std::string>> sensor_data_to_array(int64_t key);
// Every loaded sensor, in the library's order; the first failing sensor's text on failure.
Result<std::vector<SaalSensor>> get_loaded_sensors();
// Removes every loaded sensor.
Result<void> sensor_remove_all();

// A library value as a 32-bit integer: truncated toward zero, saturating at the limits, NaN giving 0.
int32_t saturating_int(double value);

}  // namespace saal
