// Sensor library: sensors loaded from a sensor file.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "internal.h"
#include "saal_standin/sensor.h"

namespace saal_standin {
namespace {

// After trimming, the file's first line must equal this text exactly.
constexpr std::string_view kSignature = "ORVANTIS-SENSORS 1";
constexpr size_t kNameBytes = 24;
constexpr int kMaxSensorNumber = 999;
// The heights (km) that a sensor on the ground, a mast or an aircraft can have.
constexpr double kLowestHeight = -1.0, kHighestHeight = 100000.0;

// Positions in the 128-value array that SensorDataToArray hands out; every other slot stays 0.
enum Slot : size_t {
    kNumberSlot = 0,
    kKindSlot = 10,
    kLocationSlot = 11,  // 11-13
    kNoiseSlot = 110,    // 110-115
};
constexpr size_t kNoiseCount = 6;

struct SensorRecord {
    int line = 0;  // of the file it came from
    int number = 0;
    std::array<double, 128> values{};
    std::string description;  // number in three digits, name blank-filled to 24 bytes
};

// Starts at 2^40 so that record keys sit above satellite keys. Sensors and observations share it
// through next_record_key.
std::atomic<int64_t> g_next_key{int64_t{1} << 40};

std::shared_mutex g_mutex;
std::map<int64_t, SensorRecord> g_sensors;  // by key, so in load order
// Maps a sensor number to its key. It changes together with g_sensors, always under the exclusive
// lock.
std::unordered_map<int, int64_t> g_keys_by_number;

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t need = 0;
        // lo and hi bound the first continuation byte: E0 needs A0-BF (no overlong form), ED 80-9F
        // (no surrogate), F0 90-BF, and F4 80-8F (nothing above U+10FFFF). C0, C1 and F5-FF are
        // refused.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80)
            need = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c == 0xE0)
            need = 2, lo = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            need = 2;
        else if (c == 0xED)
            need = 2, hi = 0x9F;
        else if (c == 0xF0)
            need = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            need = 3;
        else if (c == 0xF4)
            need = 3, hi = 0x8F;
        else
            return false;
        // The continuation bytes i+1 to i+need must exist; a lone "\xC3" has i = 0 and need = 1,
        // and 1 >= 1 refuses it.
        if (i + need >= s.size()) return false;  // cut short
        for (size_t k = 1; k <= need; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return false;
        }
        i += need + 1;
    }
    return true;
}

// Splits off the next blank-separated token of `rest`.
std::string_view next_token(std::string_view& rest) {
    // min turns npos into the size, so an all-blank rest gives an empty token: "  12 3" gives "12"
    // and leaves " 3".
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(kBlanks)));
    const size_t end = std::min(rest.size(), rest.find_first_of(kBlanks));
    const std::string_view token = rest.substr(0, end);
    rest = rest.substr(end);
    return token;
}

std::optional<double> to_double(std::string_view token) {
    double value = 0.0;
    // from_chars refuses a leading '+' or blank, and the whole token must be used, so "1.5x"
    // fails; isfinite refuses inf and nan.
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> to_int(std::string_view token) {
    int value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A value outside int makes from_chars report an error code, so it is refused like bad text.
    if (token.empty() || ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// Parses one sensor line; on failure `error` says why.
std::optional<SensorRecord> parse_sensor(std::string_view line, std::string& error) {
    std::string_view rest = line;
    SensorRecord sensor;

    const std::string_view number_token = next_token(rest);
    const auto number = to_int(number_token);
    if (!number || *number < 1 || *number > kMaxSensorNumber) {
        error = "sensor number '" + std::string(number_token) + "' is not an integer from 1 to 999";
        return std::nullopt;
    }
    sensor.number = *number;

    const std::string_view kind_token = next_token(rest);
    const auto kind = to_int(kind_token);
    if (!kind || (*kind != 1 && *kind != 3 && *kind != 4 && *kind != 7)) {
        error = "location kind '" + std::string(kind_token) + "' is not 1, 3, 4 or 7";
        return std::nullopt;
    }

    double location[3];
    for (double& v : location) {
        const std::string_view token = next_token(rest);
        const auto value = to_double(token);
        if (!value) {
            error = token.empty() ? "missing location value"
                                  : "location value '" + std::string(token) + "' is not a number";
            return std::nullopt;
        }
        v = *value;
    }
    // Only kinds 3 and 1 are range-checked. Kind 3's first value is checked as latitude in degrees
    // and its third as height in km; kinds 4 and 7 pass unchecked.
    if (*kind == 3 && std::fabs(location[0]) > 90.0) {
        error = "latitude outside -90 to 90 degrees";
        return std::nullopt;
    }
    if (*kind == 3 && !(location[2] >= kLowestHeight && location[2] <= kHighestHeight)) {
        error = "height outside -1 to 100000 km";
        return std::nullopt;
    }
    // The distance from the Earth's centre may be at most 6378.135 + 100000 km.
    if (*kind == 1 && std::hypot(location[0], location[1], location[2]) > wgs72::kRadius + kHighestHeight) {
        error = "EFG position more than 100000 km above the Earth";
        return std::nullopt;
    }

    double noise[kNoiseCount];
    for (double& v : noise) {
        const std::string_view token = next_token(rest);
        const auto value = to_double(token);
        // A negative noise value is refused, while 0 is allowed.
        if (!value || *value < 0.0) {
            error = token.empty() ? "missing noise value"
                                  : "noise value '" + std::string(token) + "' is not a number of at least 0";
            return std::nullopt;
        }
        v = *value;
    }

    // The name is whatever follows the noise values, trimmed. It may hold blanks or be empty.
    const std::string_view name = trim(rest);
    // The limit counts bytes, so a name with multibyte UTF-8 characters holds fewer than 24
    // characters.
    if (name.size() > kNameBytes) {
        error = "name longer than 24 bytes";
        return std::nullopt;
    }
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), control)) {
        error = "name holds a control character";
        return std::nullopt;
    }
    if (!valid_utf8(name)) {
        error = "name is not UTF-8";
        return std::nullopt;
    }

    sensor.values[kNumberSlot] = sensor.number;
    sensor.values[kKindSlot] = *kind;
    std::copy(std::begin(location), std::end(location), sensor.values.begin() + kLocationSlot);
    std::copy(std::begin(noise), std::end(noise), sensor.values.begin() + kNoiseSlot);

    // Sensor 7 named "ALPHA" gives "007ALPHA" followed by 19 blanks; the description is always 27
    // bytes.
    char number_text[8];
    std::snprintf(number_text, sizeof number_text, "%03d", sensor.number);
    sensor.description = number_text;
    sensor.description += name;
    sensor.description.resize(3 + kNameBytes, ' ');
    return sensor;
}

void fail_at(int line, const std::string& what) {
    set_error("SensorLoadFile: line " + std::to_string(line) + ": " + what);
}

}  // namespace

// Relaxed ordering is enough, since fetch_add alone makes each key unique.
int64_t next_record_key() { return g_next_key.fetch_add(1, std::memory_order_relaxed); }

}  // namespace saal_standin

using namespace saal_standin;

extern "C" int SensorLoadFile(const char* senFile) {
    InputFile in("SensorLoadFile", senFile);
    if (!in.is_open()) return 1;

    // The whole file is read before the table is touched, so a bad line leaves nothing behind.
    std::vector<SensorRecord> sensors;
    std::string line;
    int line_number = 0;
    bool signed_file = false;
    for (LineRead read; (read = in.read_line(line, kMaxTextLineBytes)) != LineRead::End;) {
        if (read == LineRead::Failed) return 1;
        ++line_number;
        if (read == LineRead::TooLong) {
            fail_at(line_number, "the line is longer than " + std::to_string(kMaxTextLineBytes) + " bytes");
            return 1;
        }
        const std::string_view text = trim(line);
        // The first line read, even a blank or '#' line, must be the signature; blank and comment
        // lines are skipped only after it.
        if (!signed_file) {
            if (text != kSignature) {
                fail_at(line_number, "the file does not start with the signature \"ORVANTIS-SENSORS 1\"");
                return 1;
            }
            signed_file = true;
            continue;
        }
        if (text.empty() || text.front() == '#') continue;
        std::string error;
        auto sensor = parse_sensor(text, error);
        if (!sensor) {
            fail_at(line_number, error);
            return 1;
        }
        sensor->line = line_number;
        // Numbers repeated within the file are found by a linear scan of the sensors parsed so
        // far.
        for (const auto& earlier : sensors) {
            if (earlier.number == sensor->number) {
                fail_at(line_number, "sensor " + std::to_string(sensor->number) + " appears twice in the file");
                return 1;
            }
        }
        sensors.push_back(std::move(*sensor));
    }
    if (!signed_file) {
        fail_at(1, "the file does not start with the signature \"ORVANTIS-SENSORS 1\"");
        return 1;
    }

    // Every sensor is checked against the loaded ones before any is inserted, all under one lock,
    // so a load adds either all of its sensors or none.
    std::unique_lock lock(g_mutex);
    for (const auto& sensor : sensors) {
        if (g_keys_by_number.count(sensor.number) != 0) {
            fail_at(sensor.line, "sensor " + std::to_string(sensor.number) + " is already loaded");
            return 1;
        }
    }
    for (auto& sensor : sensors) {
        const int64_t key = next_record_key();
        g_keys_by_number.emplace(sensor.number, key);
        g_sensors.emplace(key, std::move(sensor));
    }
    return 0;
}

// senDesc must hold 28 bytes, for the 27-byte description and its terminator. The shared lock is
// held while copying.
extern "C" int SensorDataToArray(saal_key senKey, double xa_sen[128], char* senDesc) {
    std::shared_lock lock(g_mutex);
    const auto it = g_sensors.find(senKey);
    if (it == g_sensors.end()) {
        lock.unlock();
        set_error("SensorDataToArray: no sensor with key " + std::to_string(senKey) + " is loaded.");
        return 1;
    }
    const SensorRecord& sensor = it->second;
    if (xa_sen != nullptr) std::copy(sensor.values.begin(), sensor.values.end(), xa_sen);
    if (senDesc != nullptr) {
        std::memcpy(senDesc, sensor.description.data(), sensor.description.size());
        senDesc[sensor.description.size()] = '\0';
    }
    return 0;
}

extern "C" int SensorGetCount(void) {
    std::shared_lock lock(g_mutex);
    return static_cast<int>(g_sensors.size());
}

// The `order` argument is ignored. senKeys must have room for as many keys as SensorGetCount
// reports.
extern "C" void SensorGetLoaded(int /*order*/, saal_key* senKeys) {
    if (senKeys == nullptr) return;
    std::shared_lock lock(g_mutex);
    for (const auto& entry : g_sensors) *senKeys++ = entry.first;
}

// Keys start at 2^40, so the 0 returned for a sensor that is not loaded is never a real key.
extern "C" saal_key SensorGetSenKey(int senNum) {
    {
        std::shared_lock lock(g_mutex);
        const auto it = g_keys_by_number.find(senNum);
        if (it != g_keys_by_number.end()) return it->second;
    }
    set_error("SensorGetSenKey: sensor " + std::to_string(senNum) + " is not loaded.");
    return 0;
}

// The key counter is not reset, so sensors loaded later get new keys.
extern "C" int SensorRemoveAll(void) {
    std::unique_lock lock(g_mutex);
    g_sensors.clear();
    g_keys_by_number.clear();
    return 0;
}
