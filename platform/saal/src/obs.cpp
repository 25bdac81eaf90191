// Observation library: observations loaded from B3 cards.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "internal.h"
#include "saal_standin/obs.h"
#include "saal_standin/timefunc.h"

namespace saal_standin {
namespace {

// A card holds at most 80 columns, and a shorter one is padded with blanks before its fields are
// cut out.
constexpr int kCardColumns = 80;

// The values a card gives, filled through the column table.
enum Value : size_t {
    // Indexes into parse_card's value array. Elevation and declination share a slot, as do azimuth
    // and right ascension, because a card's type carries only one of each pair.
    kClassification,
    kSatellite,
    kSensor,
    kYear,
    kDayOfYear,
    kHour,
    kMinute,
    kSecond,
    kMillisecond,
    kElevationOrDeclination,
    kAzimuthOrRightAscension,
    kRange,
    kRangeExponent,
    kRangeRate,
    kElevationRate,
    kAzimuthRate,
    kRangeAcceleration,
    kSensorX,
    kSensorY,
    kSensorZ,
    kType,
    kEquinox,
    kValueCount,
};

// How read_field turns a field's columns into a number; each Column names one form.
enum class Form {
    Classification,       // U, C or S
    Number,               // digits, leading blanks allowed
    Digits,               // digits only
    Unsigned,             // digits with `decimals` implied decimal places
    Signed,               // sign (blank, + or -), then digits with `decimals` implied decimal places
    HoursMinutesSeconds,  // HHMMSSS: hours, minutes, seconds and tenths, read as degrees
};

// Sets bit t for each listed type t, so types({5, 9}) is 0x220; the callers test a type with `mask
// >> t & 1`.
constexpr unsigned types(std::initializer_list<int> list) {
    unsigned mask = 0;
    for (int t : list) mask |= 1u << t;
    return mask;
}

// Type 7 is left out, so parse_card refuses a card of that type.
constexpr unsigned kSupportedTypes = types({0, 1, 2, 3, 4, 5, 6, 8, 9});
constexpr unsigned kAzimuthElevation = types({1, 2, 3, 4, 8});
constexpr unsigned kRightAscensionDeclination = types({5, 9});
constexpr unsigned kWithRange = types({2, 3, 4, 5, 6, 8, 9});
constexpr unsigned kWithPosition = types({8, 9});
// Used as the limit of fields with no range; the magnitude check never refuses a finite value
// against it.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// One field of the card. parse_card reads it only when bit `type` of `types` is set, and refuses a
// value whose magnitude is above `limit`.
struct Column {
    const char* name;  // for error texts
    int first, last;   // card columns, 1-based, inclusive
    Form form;
    int decimals;
    double limit;    // largest magnitude accepted
    unsigned types;  // bit t set: cards of type t carry the field
    Value value;
};

// The column map of a B3 card. Fields that a card's type does not carry are not read.
constexpr Column kColumns[] = {
    {"classification", 1, 1, Form::Classification, 0, kNoLimit, kSupportedTypes, kClassification},
    {"satellite number", 2, 6, Form::Number, 0, kNoLimit, kSupportedTypes, kSatellite},
    {"sensor number", 7, 9, Form::Number, 0, kNoLimit, kSupportedTypes, kSensor},
    {"year", 10, 11, Form::Digits, 0, kNoLimit, kSupportedTypes, kYear},
    {"day of year", 12, 14, Form::Digits, 0, 366, kSupportedTypes, kDayOfYear},
    {"hour", 15, 16, Form::Digits, 0, 23, kSupportedTypes, kHour},
    {"minute", 17, 18, Form::Digits, 0, 59, kSupportedTypes, kMinute},
    {"second", 19, 20, Form::Digits, 0, 59, kSupportedTypes, kSecond},
    {"millisecond", 21, 23, Form::Digits, 0, kNoLimit, kSupportedTypes, kMillisecond},
    {"elevation", 24, 29, Form::Signed, 3, 90, kAzimuthElevation, kElevationOrDeclination},
    {"declination", 24, 29, Form::Signed, 3, 90, kRightAscensionDeclination, kElevationOrDeclination},
    {"azimuth", 30, 36, Form::Unsigned, 4, 360, kAzimuthElevation, kAzimuthOrRightAscension},
    {"right ascension", 30, 36, Form::HoursMinutesSeconds, 0, kNoLimit, kRightAscensionDeclination,
     kAzimuthOrRightAscension},
    {"range", 37, 43, Form::Unsigned, 5, kNoLimit, kWithRange, kRange},
    {"range exponent", 44, 44, Form::Digits, 0, kNoLimit, kWithRange, kRangeExponent},
    {"range rate", 45, 51, Form::Signed, 5, kNoLimit, types({0, 3, 4}), kRangeRate},
    {"elevation rate", 52, 58, Form::Signed, 4, kNoLimit, types({4}), kElevationRate},
    {"azimuth rate", 59, 65, Form::Signed, 4, kNoLimit, types({4}), kAzimuthRate},
    {"range acceleration", 66, 72, Form::Signed, 5, kNoLimit, types({4}), kRangeAcceleration},
    {"sensor x", 47, 55, Form::Signed, 3, kNoLimit, kWithPosition, kSensorX},
    {"sensor y", 56, 64, Form::Signed, 3, kNoLimit, kWithPosition, kSensorY},
    {"sensor z", 65, 73, Form::Signed, 3, kNoLimit, kWithPosition, kSensorZ},
    {"observation type", 75, 75, Form::Digits, 0, kNoLimit, kSupportedTypes, kType},
    {"equinox indicator", 76, 76, Form::Digits, 0, 3, kRightAscensionDeclination, kEquinox},
};

// measured holds the seven measurement values in the order that ObsGetAllFields hands them out,
// and type is the type as a digit character.
struct ObsRecord {
    char classification = 'U';
    int satellite = 0;
    int sensor = 0;
    double time = 0.0;  // UTC day count
    std::array<double, 7> measured{};
    char type = '0';
    std::array<double, 3> position{};
};

// Guards g_observations: readers take it shared, while loading and removing take it exclusive.
std::shared_mutex g_mutex;
std::map<int64_t, ObsRecord> g_observations;  // by key, so in load order

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits of `s` (all of them digits) as an integer.
std::optional<int64_t> digits_of(std::string_view s) {
    // An empty field fails, and so does a blank, because only '0'-'9' are accepted. The longest
    // field in kColumns is nine columns, so n stays well inside int64_t.
    if (s.empty()) return std::nullopt;
    int64_t n = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Only indexes 0-9 are used. Column decimals go up to 5, and the range scaling uses 5 minus a
// digit, which lies between -4 and 5.
constexpr double kPowersOfTen[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// digits × 10^-decimals, rounded once.
double scaled(int64_t digits, int decimals) {
    // Every power of ten up to 1e9 is exact in a double, so one division or multiplication gives a
    // single rounding.
    return decimals >= 0 ? static_cast<double>(digits) / kPowersOfTen[decimals]
                         : static_cast<double>(digits) * kPowersOfTen[-decimals];
}

// The value of one field, or nothing when its columns do not hold the field's form.
std::optional<double> read_field(const Column& c, std::string_view s) {
    switch (c.form) {
        case Form::Classification:
            // The letter's character code is kept in the double, and parse_card casts it back to a
            // char.
            if (s[0] == 'U' || s[0] == 'C' || s[0] == 'S') return static_cast<double>(s[0]);
            return std::nullopt;
        case Form::Number: {
            // Leading blanks are skipped, but an all-blank field, or a blank among or after the
            // digits, fails: "  123" gives 123.
            const auto first = s.find_first_not_of(' ');
            if (first == std::string_view::npos) return std::nullopt;
            const auto n = digits_of(s.substr(first));
            if (!n) return std::nullopt;
            return static_cast<double>(*n);
        }
        case Form::Digits:
        case Form::Unsigned: {
            // Digits columns have 0 decimals, so the digits come back unchanged. An Unsigned
            // azimuth "1234567" with 4 decimals gives 123.4567.
            const auto n = digits_of(s);
            if (!n) return std::nullopt;
            return scaled(*n, c.decimals);
        }
        case Form::Signed: {
            // The first column must be the sign. An elevation "+45123" (six columns, three
            // decimals) gives 45.123, and "-45123" gives -45.123.
            if (s[0] != ' ' && s[0] != '+' && s[0] != '-') return std::nullopt;
            const auto n = digits_of(s.substr(1));
            if (!n) return std::nullopt;
            const double v = scaled(*n, c.decimals);
            return s[0] == '-' ? -v : v;
        }
        case Form::HoursMinutesSeconds: {
            const auto h = digits_of(s.substr(0, 2)), m = digits_of(s.substr(2, 2)), t = digits_of(s.substr(4, 3));
            if (!h || !m || !t || *h > 23 || *m > 59 || *t > 599) return std::nullopt;
            // Tenths of a time second in the day, then degrees: 24 h = 360 degrees.
            const int64_t tenths = (*h * 60 + *m) * 600 + *t;
            return static_cast<double>(tenths) / 2400.0;
        }
    }
    return std::nullopt;
}

// Parses one card (without its line end); on failure `error` says why.
std::optional<ObsRecord> parse_card(std::string_view line, std::string& error) {
    // Padding can only lengthen a line, so a longer card must be refused here rather than cut
    // short.
    if (line.size() > static_cast<size_t>(kCardColumns)) {
        error = "the card is longer than 80 columns";
        return std::nullopt;
    }
    std::string card(line);
    card.resize(kCardColumns, ' ');

    std::array<double, kValueCount> v{};
    // Either stores the value in v[c.value] or sets an error that names the columns. For example:
    // "columns 24-29 (elevation) hold an invalid value '+9x123'".
    auto read = [&](const Column& c) {
        const std::string_view field = std::string_view(card).substr(c.first - 1, c.last - c.first + 1);
        const auto value = read_field(c, field);
        if (!value || std::fabs(*value) > c.limit) {
            const bool one = c.first == c.last;
            const std::string columns = one ? "column " + std::to_string(c.first)
                                            : "columns " + std::to_string(c.first) + "-" + std::to_string(c.last);
            error = columns + " (" + c.name + ") " + (one ? "holds" : "hold") + " an invalid value '" +
                    std::string(field) + "'";
            return false;
        }
        v[c.value] = *value;
        return true;
    };

    // The type decides which other fields the card carries.
    int type = -1;
    // The type column is read first because its bit decides which other columns are read. It is a
    // single digit, so `type` is 0-9 when the support check runs.
    for (const Column& c : kColumns) {
        if (c.value != kType) continue;
        if (!read(c)) return std::nullopt;
        type = static_cast<int>(v[kType]);
        if ((kSupportedTypes >> type & 1u) == 0) {
            error = "observation type " + std::to_string(type) + " is not supported";
            return std::nullopt;
        }
    }
    // Fields that the type does not carry keep 0 in v; a type 1 card, for example, reads no range,
    // so its range is 0.
    for (const Column& c : kColumns)
        if (c.value != kType && (c.types >> type & 1u) != 0 && !read(c)) return std::nullopt;

    const int year = year_of_two_digits(static_cast<int>(v[kYear]));
    const int day_of_year = static_cast<int>(v[kDayOfYear]);
    // The column limit lets day 366 through for any year, so this check refuses it in a common
    // year such as year digits 23 (2023).
    if (day_of_year < 1 || day_of_year > days_in_year(year)) {
        error = "day of year " + std::to_string(day_of_year) + " is not in " + std::to_string(year);
        return std::nullopt;
    }
    // 12:30:45.123 gives ((12×60+30)×60+45)×1000+123 = 45045123 ms. Dividing by 86400000 gives the
    // fraction of the day, which is added to the day count of the date.
    const int64_t millisecond_of_day = ((static_cast<int64_t>(v[kHour]) * 60 + static_cast<int64_t>(v[kMinute])) * 60 +
                                        static_cast<int64_t>(v[kSecond])) *
                                           1000 +
                                       static_cast<int64_t>(v[kMillisecond]);

    ObsRecord obs;
    obs.classification = static_cast<char>(v[kClassification]);
    obs.satellite = static_cast<int>(v[kSatellite]);
    obs.sensor = static_cast<int>(v[kSensor]);
    obs.time = YrDaysToUTC(year, day_of_year) + static_cast<double>(millisecond_of_day) / 86400000.0;
    obs.type = static_cast<char>('0' + type);

    // Range: XX.XXXXX times ten to the exponent digit, from the seven digits.
    const double range = scaled(std::llround(v[kRange] * 1e5), 5 - static_cast<int>(v[kRangeExponent]));
    obs.measured = {v[kElevationOrDeclination],
                    v[kAzimuthOrRightAscension],
                    range,
                    (kRightAscensionDeclination >> type & 1u) ? v[kEquinox] : v[kRangeRate],
                    v[kElevationRate],
                    v[kAzimuthRate],
                    v[kRangeAcceleration]};
    // Only types 8 and 9 read a sensor position; every other type gets zeros.
    obs.position = {v[kSensorX], v[kSensorY], v[kSensorZ]};
    return obs;
}

}  // namespace
}  // namespace saal_standin

using namespace saal_standin;

// Returns 0 on success, or 1 with the last error set.
extern "C" int ObsLoadFile(const char* b3File) {
    InputFile in("ObsLoadFile", b3File);
    if (!in.is_open()) return 1;

    // The whole file is read before the table is touched, so a bad card leaves nothing behind.
    std::vector<ObsRecord> cards;
    std::string line;
    int line_number = 0;
    // A card and a carriage return: reading stops after that, as a longer line is no card.
    for (LineRead read; (read = in.read_line(line, kCardColumns + 1)) != LineRead::End;) {
        if (read == LineRead::Failed) return 1;
        ++line_number;
        if (read == LineRead::TooLong) {
            set_error("ObsLoadFile: line " + std::to_string(line_number) + ": the card is longer than 80 columns");
            return 1;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines of only blanks and tabs are skipped, but they were already counted, so line
        // numbers in errors match the file.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::string error;
        auto obs = parse_card(line, error);
        if (!obs) {
            set_error("ObsLoadFile: line " + std::to_string(line_number) + ": " + error);
            return 1;
        }
        cards.push_back(*obs);
    }

    std::unique_lock lock(g_mutex);
    // next_record_key only ever grows, so the map's key order is load order, and no key is already
    // present.
    for (const auto& obs : cards) g_observations.emplace(next_record_key(), obs);
    return 0;
}

extern "C" int ObsGetCount(void) {
    std::shared_lock lock(g_mutex);
    return static_cast<int>(g_observations.size());
}

// The `order` argument is ignored, and keys come out in load order. obsKeys must have room for as
// many entries as ObsGetCount reports.
extern "C" void ObsGetLoaded(int /*order*/, saal_key* obsKeys) {
    if (obsKeys == nullptr) return;
    std::shared_lock lock(g_mutex);
    for (const auto& entry : g_observations) *obsKeys++ = entry.first;
}

extern "C" int ObsGetAllFields(saal_key obsKey, char* secClass, int* satNum, int* senNum, double* obsTimeDs50UTC,
                               double* elOrDec, double* azOrRA, double* range, double* rangeRate, double* elRate,
                               double* azRate, double* rangeAccel, char* obsType, int* spare1, int* spare2, int* spare3,
                               int* spare4, double senPos[3], double senVel[3], double extArr[128]) {
    // The record is copied while the lock is held, so the outputs below are written without
    // holding it.
    ObsRecord obs;
    {
        std::shared_lock lock(g_mutex);
        const auto it = g_observations.find(obsKey);
        if (it == g_observations.end()) {
            lock.unlock();
            set_error("ObsGetAllFields: no observation with key " + std::to_string(obsKey) + " is loaded.");
            return 1;
        }
        obs = it->second;
    }
    // Each text output gets the character plus a terminator, so it needs two bytes. Null outputs
    // of either kind are skipped.
    auto put_text = [](char* out, char c) {
        if (out != nullptr) out[0] = c, out[1] = '\0';
    };
    auto put = [](auto* out, auto value) {
        if (out != nullptr) *out = value;
    };
    put_text(secClass, obs.classification);
    put(satNum, obs.satellite);
    put(senNum, obs.sensor);
    put(obsTimeDs50UTC, obs.time);
    // The pointers are listed in the order of obs.measured, so output i receives measured value i.
    double* measured[] = {elOrDec, azOrRA, range, rangeRate, elRate, azRate, rangeAccel};
    for (size_t i = 0; i < obs.measured.size(); ++i) put(measured[i], obs.measured[i]);
    put_text(obsType, obs.type);
    for (int* spare : {spare1, spare2, spare3, spare4}) put(spare, 0);
    if (senPos != nullptr) std::copy(obs.position.begin(), obs.position.end(), senPos);
    if (senVel != nullptr) std::fill(senVel, senVel + 3, 0.0);
    if (extArr != nullptr) std::fill(extArr, extArr + 128, 0.0);
    return 0;
}

// '0'-'9' give 0-9, and any other character gives 10.
extern "C" int ObsTypeCToI(char obsTypeChar) { return is_digit(obsTypeChar) ? obsTypeChar - '0' : 10; }

// The key counter is not reset, so observations loaded later get new keys.
extern "C" int ObsRemoveAll(void) {
    std::unique_lock lock(g_mutex);
    g_observations.clear();
    return 0;
}
