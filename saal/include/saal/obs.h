// Gateway to the observation library: loading a B3 file and reading the loaded observations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "saal/astro.h"
#include "saal/lib.h"

namespace saal {

// The seven measured values of ObsGetAllFields, first to seventh, in the slots of MeasuredSlot.
using MeasuredValues = std::array<double, 7>;
enum MeasuredSlot : std::size_t {
    kMeasuredElevationOrDeclination = 0,   // degrees
    kMeasuredAzimuthOrRightAscension = 1,  // degrees
    kMeasuredRange = 2,                    // km
    kMeasuredRangeRateOrEquinox = 3,       // km/s; the equinox indicator for types 5 and 9
    kMeasuredElevationRate = 4,            // deg/s
    kMeasuredAzimuthRate = 5,              // deg/s
    kMeasuredRangeAcceleration = 6,        // km/s^2
};

// One loaded observation.
struct SaalObservation {
    std::optional<double> elevation;
    std::optional<double> declination;
    std::optional<double> azimuth;
    std::optional<double> right_ascension;
    std::optional<double> range;
    std::optional<double> range_rate;
    std::optional<double> elevation_rate;
    std::optional<double> azimuth_rate;
    std::optional<Vec3> sensor_position;  // EFG, km
    std::optional<int32_t> equinox_code;
    double epoch = 0.0;  // UTC day count
    int32_t satellite_number = 0;
    int32_t sensor_number = 0;
    int32_t type_index = 0;

    // Reads a loaded observation. The sensor position of types 8 and 9 is the library's; of other types the
    // location of the loaded sensor with the observation's sensor number, when there is one. A failure of
    // ObsGetAllFields is its text, read before anything else is called.
    static Result<SaalObservation> from_key(int64_t key);
};

// ObsTypeCToI of the first byte of a type text, "X" when the text is empty.
int32_t obs_type_index(const char* type_text);
// Sets the measured fields of an observation of a type index from the seven values.
void assign_measured_values(SaalObservation& observation, int32_t type_index, const MeasuredValues& values);

// Loads a B3 file. A refused path gives "Error loading B3 file: " with the whole path and why it is refused; a
// library failure gives the library's text, which says why ("ObsLoadFile: cannot open '<path>': <reason>.",
// "ObsLoadFile: line N: ...").
Result<void> obs_load_file(std::string_view path);
// Every loaded observation, in the library's order; the first failing observation's text on failure.
Result<std::vector<SaalObservation>> get_loaded_observations();
// Removes every loaded observation; the library's result is ignored.
void obs_remove_all();

}  // namespace saal
