/*
 * Turns the library's loaded observation records, reached by key, into SaalObservation values.
 * from_key reads every field in one call, maps the type letter to an index, and copies only the
 * measured values that index uses. The sensor position comes from the record itself for types 8
 * and 9; for other types the loaded sensor with the record's number is looked up and its latitude,
 * longitude and height are converted to EFG. Library calls are recorded in the call log before
 * they are made.
 */
#include "saal/obs.h"

#include <algorithm>
#include <limits>
#include <string>

#include "call_log.h"
#include "saal/sensor.h"
#include "saal_standin/astrofunc.h"
#include "saal_standin/obs.h"
#include "saal_standin/sensor.h"

namespace saal {
namespace {

// Prefix for the error text when obs_load_file rejects a path.
constexpr char kLoadError[] = "Error loading B3 file: ";
// Logged as the day count for calls that take no time argument.
[[maybe_unused]] constexpr double kNoDayCount = std::numeric_limits<double>::quiet_NaN();

// Only these two type indices use the position stored in the observation record; from_key looks up
// the sensor for every other type.
bool has_own_position(int32_t type_index) { return type_index == 8 || type_index == 9; }

// The EFG position of the loaded sensor with this number, when it has a location.
std::optional<Vec3> position_of_sensor(int32_t sensor_number) {
    // SensorGetSenKey gives a key below 1 when no loaded sensor has this number.
    SAAL_RECORD_CALL("SensorGetSenKey", kNoDayCount);
    const int64_t key = SensorGetSenKey(sensor_number);
    // An unknown sensor gives the observation no position rather than failing it, so the error
    // text is fetched and not returned.
    if (key < 1) {
        (void)get_last_err_msg();  // read and dropped
        return std::nullopt;
    }
    auto sensor = SaalSensor::from_key(key);
    // A failed sensor read also gives no position, as does a sensor whose location_of result is
    // empty: kind 4, or an EFG site that cannot be converted.
    if (!sensor || !sensor->location) return std::nullopt;
    // The sensor's location is held as latitude, longitude and height, so it is converted back to
    // EFG here.
    Vec3 llh = *sensor->location, efg{};
    SAAL_RECORD_CALL("LLHToEFGPos", kNoDayCount);
    LLHToEFGPos(llh.data(), efg.data());
    return efg;
}

}  // namespace

// Only the first character is passed on. An empty text is sent as 'X'. type_text must not be null.
int32_t obs_type_index(const char* type_text) {
    const char letter = type_text[0] == '\0' ? 'X' : type_text[0];
    SAAL_RECORD_CALL("ObsTypeCToI", kNoDayCount);
    return ObsTypeCToI(letter);
}

// The fall-throughs make supersets. Type 4 sets both rates, range rate, range, elevation and
// azimuth. Type 3 drops the two rates, types 2 and 8 keep range, elevation and azimuth, type 1
// keeps only elevation and azimuth, and type 0 sets only range rate. Types 5 and 9 read the same
// slots as declination and right ascension, with the range-rate slot as an equinox code. Fields
// not set keep their defaults.
void assign_measured_values(SaalObservation& o, int32_t type_index, const MeasuredValues& v) {
    switch (type_index) {
        case 0: o.range_rate = v[kMeasuredRangeRateOrEquinox]; break;
        case 4:
            o.elevation_rate = v[kMeasuredElevationRate];
            o.azimuth_rate = v[kMeasuredAzimuthRate];
            [[fallthrough]];
        case 3: o.range_rate = v[kMeasuredRangeRateOrEquinox]; [[fallthrough]];
        case 2:
        case 8: o.range = v[kMeasuredRange]; [[fallthrough]];
        case 1:
            o.elevation = v[kMeasuredElevationOrDeclination];
            o.azimuth = v[kMeasuredAzimuthOrRightAscension];
            break;
        case 5:
        case 9:
            o.declination = v[kMeasuredElevationOrDeclination];
            o.right_ascension = v[kMeasuredAzimuthOrRightAscension];
            o.range = v[kMeasuredRange];
            // saturating_int turns NaN into 0 and clamps values outside the int32 range.
            o.equinox_code = saturating_int(v[kMeasuredRangeRateOrEquinox]);
            break;
        case 6: o.range = v[kMeasuredRange]; break;
        default:  // 7 and above 9: nothing measured
            break;
    }
}

Result<SaalObservation> SaalObservation::from_key(int64_t key) {
    CBuffer classification, type_text;
    int satellite = 0, sensor = 0, spare[4] = {};
    double time = 0.0;
    MeasuredValues values{};
    Vec3 position{}, velocity{};
    std::array<double, 128> extension{};
    SAAL_RECORD_CALL("ObsGetAllFields", kNoDayCount);
    const int status =
        ObsGetAllFields(key, classification.get(), &satellite, &sensor, &time, &values[0], &values[1], &values[2],
                        &values[3], &values[4], &values[5], &values[6], type_text.get(), &spare[0], &spare[1],
                        &spare[2], &spare[3], position.data(), velocity.data(), extension.data());
    // Read at once: a sensor look-up would replace the text.
    if (status != 0) return fail(get_last_err_msg());

    SaalObservation o;
    // The index must be set first, because both the value copy and the position choice below
    // depend on it.
    o.type_index = obs_type_index(type_text.get());
    assign_measured_values(o, o.type_index, values);
    // position_of_sensor runs only after the status check, so its library calls cannot replace the
    // error text that a failed read returns.
    o.sensor_position = has_own_position(o.type_index) ? std::optional<Vec3>{position} : position_of_sensor(sensor);
    o.epoch = time;
    o.satellite_number = satellite;
    o.sensor_number = sensor;
    return o;
}

// The path is checked first, so a NUL byte or an overlong path fails with kLoadError before the
// library is called.
Result<void> obs_load_file(std::string_view path) {
    if (auto checked = check_file_path(kLoadError, path); !checked) return checked;
    const CBuffer file = c_buffer_from_str(path);
    SAAL_RECORD_CALL("ObsLoadFile", kNoDayCount);
    return check_status(ObsLoadFile(file.get()));
}

// A negative count gives an empty list. With no keys, ObsGetLoaded is not called, so only
// ObsGetCount is logged.
Result<std::vector<SaalObservation>> get_loaded_observations() {
    SAAL_RECORD_CALL("ObsGetCount", kNoDayCount);
    const int count = ObsGetCount();
    std::vector<int64_t> keys(static_cast<std::size_t>(std::max(count, 0)));
    if (!keys.empty()) {
        SAAL_RECORD_CALL("ObsGetLoaded", kNoDayCount);
        ObsGetLoaded(9, keys.data());
    }
    return records_of_keys<SaalObservation>(keys);
}

// No status is returned or checked.
void obs_remove_all() {
    SAAL_RECORD_CALL("ObsRemoveAll", kNoDayCount);
    ObsRemoveAll();
}

}  // namespace saal
