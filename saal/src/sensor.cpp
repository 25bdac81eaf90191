/*
 * Loads sensor files and turns a sensor key's field array and description text into a SaalSensor.
 * It also holds two helpers used elsewhere: int32 clamping and file-path checking. from_key reads
 * the fields through sensor_data_to_array, cuts the name from the description, resolves the
 * location by kind through location_of, and copies the number and any non-zero noise values.
 * get_loaded_sensors lists the loaded keys and hands them to records_of_keys.
 */
#include "saal/sensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "call_log.h"
#include "saal_standin/sensor.h"

namespace saal {
namespace {

// Returned when the kind slot holds anything other than 1 to 4.
constexpr char kUnknownLocationType[] = "Unknown sensor location type.";
[[maybe_unused]] constexpr double kNoDayCount = std::numeric_limits<double>::quiet_NaN();

// Positions in SensorFieldArray: the number, the location kind, the first of three location
// values, and the first noise value.
constexpr std::size_t kNumberSlot = 0, kKindSlot = 10, kLocationSlot = 11, kNoiseSlot = 110;
// The name sits in bytes 3 to 26 of the description.
constexpr std::size_t kNameFirst = 3, kNameBytes = 24;

// The location of a sensor by its kind: none for a site the library cannot place.
Result<std::optional<Vec3>> location_of(const SensorFieldArray& values) {
    const Vec3 given = {values[kLocationSlot], values[kLocationSlot + 1], values[kLocationSlot + 2]};
    switch (saturating_int(values[kKindSlot])) {
        case 1:
        case 2: {  // EFG position
            auto llh = efg_pos_to_llh(given);
            if (!llh) return std::optional<Vec3>{};
            return std::optional<Vec3>{*llh};
        }
        case 3:  // latitude, longitude, height
            return std::optional<Vec3>{given};
        case 4: return std::optional<Vec3>{};
        default: return fail(kUnknownLocationType);
    }
}

}  // namespace

// Worked values: NaN gives 0, 3e9 gives INT32_MAX, and -2.7 gives -2 because the cast truncates
// toward zero. The bounds are compared as doubles, so a value such as 2147483647.5 clamps instead
// of reaching an out-of-range cast.
int32_t saturating_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Succeeds unless the path has a NUL byte or is longer than kTextLength. On failure the message is
// the prefix, then the path with each NUL written as backslash-zero, then the reason in
// parentheses. For example, prefix "P: " and path "a", NUL, "b" give "P: a\0b (the path contains a
// NUL byte)".
Result<void> check_file_path(std::string_view prefix, std::string_view path) {
    const char* reason = nullptr;
    // NUL is tested first, so a path that is both overlong and holds a NUL reports only the NUL.
    if (path.find('\0') != std::string_view::npos)
        reason = "the path contains a NUL byte";
    else if (path.size() > kTextLength)
        reason = "the path is longer than 512 bytes";
    if (reason == nullptr) return {};
    std::string text(prefix);
    for (char c : path) {
        if (c == '\0')
            text += "\\0";
        else
            text += c;
    }
    return fail(text + " (" + reason + ")");
}

Result<void> sensor_load_file(std::string_view path) {
    if (auto checked = check_file_path("Error loading sensor file: ", path); !checked) return checked;
    const CBuffer file = c_buffer_from_str(path);
    SAAL_RECORD_CALL("SensorLoadFile", kNoDayCount);
    return check_status(SensorLoadFile(file.get()));
}

Result<std::pair<SensorFieldArray, std::string>> sensor_data_to_array(int64_t key) {
    SensorFieldArray values{};
    CBuffer description;
    SAAL_RECORD_CALL("SensorDataToArray", kNoDayCount);
    // On a non-zero status the library's last error text becomes the failure.
    if (SensorDataToArray(key, values.data(), description.get()) != 0) return fail(get_last_err_msg());
    return std::pair{values, string_from_c_buffer(description)};
}

Result<SaalSensor> SaalSensor::from_key(int64_t key) {
    auto data = sensor_data_to_array(key);
    if (!data) return std::move(data).failure();
    const auto& [values, description] = *data;

    SaalSensor sensor;
    // A cut through a multi-byte character is replaced, never passed on as invalid text.
    const std::string_view name_bytes =
        std::string_view(description).substr(std::min(description.size(), kNameFirst), kNameBytes);
    std::string name = trim_unicode(utf8_lossy(name_bytes));
    // A name that is empty after trimming leaves sensor.name unset.
    if (!name.empty()) sensor.name = std::move(name);

    // Only an unknown location kind fails here; an unplaceable site just gives no location.
    auto location = location_of(values);
    if (!location) return std::move(location).failure();
    sensor.location = *location;

    sensor.number = saturating_int(values[kNumberSlot]);
    // A noise slot of exactly 0.0 is treated as absent and leaves the default in place.
    for (std::size_t i = 0; i < sensor.noise.size(); ++i)
        if (values[kNoiseSlot + i] != 0.0) sensor.noise[i] = values[kNoiseSlot + i];
    return sensor;
}

Result<std::vector<SaalSensor>> get_loaded_sensors() {
    SAAL_RECORD_CALL("SensorGetCount", kNoDayCount);
    const int count = SensorGetCount();
    // A negative count gives an empty list, and SensorGetLoaded is then skipped.
    std::vector<int64_t> keys(static_cast<std::size_t>(std::max(count, 0)));
    if (!keys.empty()) {
        SAAL_RECORD_CALL("SensorGetLoaded", kNoDayCount);
        SensorGetLoaded(2, keys.data());
    }
    return records_of_keys<SaalSensor>(keys);
}

// Unlike obs_remove_all, this one checks the status.
Result<void> sensor_remove_all() {
    SAAL_RECORD_CALL("SensorRemoveAll", kNoDayCount);
    return check_status(SensorRemoveAll());
}

}  // namespace saal
