// Element-set library: two-line element sets, value arrays, satellite keys.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "internal.h"
#include "saal_standin/timefunc.h"
#include "saal_standin/tle.h"

namespace saal_standin {
namespace {

std::atomic<int64_t> g_next_key{1};
std::shared_mutex g_tle_mutex;
std::unordered_map<int64_t, std::shared_ptr<const TleRecord>> g_tles;

constexpr int kLineColumns = 68;
// Letters of Alpha-5 satellite numbers: A = 10 ... Z = 33, without I and O.
constexpr char kAlpha5Letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int kMaxSatelliteNumber = (10 + static_cast<int>(sizeof kAlpha5Letters) - 2) * 10000 + 9999;
static_assert(kMaxSatelliteNumber == 339999);
using namespace tle_slot;

// A line padded with blanks to 69 columns; columns are 1-based as in the format.
class Line {
public:
    explicit Line(const char* text) {
        std::memset(text_, ' ', sizeof text_);
        if (text) {
            length_ = static_cast<int>(strnlen(text, sizeof text_));
            std::memcpy(text_, text, static_cast<size_t>(length_));
        }
    }
    std::string_view field(int first, int last) const {
        return std::string_view(text_ + first - 1, static_cast<size_t>(last - first + 1));
    }
    char at(int column) const { return text_[column - 1]; }
    // The last column the text reaches, at most 69.
    int length() const { return length_; }

private:
    char text_[69];
    int length_ = 0;
};

// "columns a-b", or "column a" for one column.
std::string columns(int first, int last) {
    return first == last ? "column " + std::to_string(first)
                         : "columns " + std::to_string(first) + "-" + std::to_string(last);
}

void set_line_error(const char* function, int line, const std::string& what) {
    set_error(std::string(function) + ": line " + std::to_string(line) + ": " + what);
}

// ---- The layout of the lines ------------------------------------------------------------------------------

// Columns first-last of a line: a field, or a blank between two fields (no name).
struct Span {
    const char* name;
    int first, last;
};

// Columns 1-68 of each line, span by span. The fields of columns 45-52 and 54-61 hold other values for other
// ephemeris types, so they go by their columns only.
// clang-format off
constexpr Span kLayout1[] = {
    {"line number", 1, 1},                       {nullptr, 2, 2},
    {"satellite number", 3, 7},
    {"classification", 8, 8},                    {nullptr, 9, 9},
    {"designator", 10, 17},                      {nullptr, 18, 18},
    {"epoch", 19, 32},                           {nullptr, 33, 33},
    {"first derivative of mean motion", 34, 43}, {nullptr, 44, 44},
    {"field", 45, 52},                           {nullptr, 53, 53},
    {"field", 54, 61},                           {nullptr, 62, 62},
    {"ephemeris type", 63, 63},                  {nullptr, 64, 64},
    {"element set number", 65, 68},
};
constexpr Span kLayout2[] = {
    {"line number", 1, 1},                       {nullptr, 2, 2},
    {"satellite number", 3, 7},                  {nullptr, 8, 8},
    {"inclination", 9, 16},                      {nullptr, 17, 17},
    {"right ascension", 18, 25},                 {nullptr, 26, 26},
    {"eccentricity", 27, 33},                    {nullptr, 34, 34},
    {"argument of perigee", 35, 42},             {nullptr, 43, 43},
    {"mean anomaly", 44, 51},                    {nullptr, 52, 52},
    {"mean motion", 53, 63},
    {"revolution number", 64, 68},
};
// clang-format on

// Whether the spans follow one another from column 1 to the last column of a line.
constexpr bool tiles_a_line(std::span<const Span> layout) {
    int next = 1;
    for (const Span& s : layout) {
        if (s.first != next || s.last < s.first) return false;
        next = s.last + 1;
    }
    return next == kLineColumns + 1;
}
static_assert(tiles_a_line(kLayout1) && tiles_a_line(kLayout2));

// Whether `line` keeps the shape of `layout`: a blank in each column between fields, and every column up to 68
// present. A line that lost or gained a character, or was cut, would otherwise be read as other numbers: the
// fields after the change shifted, or the missing columns taken as blanks. Fails with the text naming the columns.
bool check_layout(const Line& line, std::span<const Span> layout, std::string& error) {
    for (const Span& s : layout) {
        if (s.name == nullptr && line.at(s.first) != ' ') {
            error = columns(s.first, s.last) + " is not blank";
            return false;
        }
    }
    const int end = line.length();
    if (end >= kLineColumns) return true;
    // The field that holds the first missing column or, when that is a blank, follows it.
    const Span& cut = *std::find_if(layout.begin(), layout.end(),
                                    [end](const Span& s) { return s.name != nullptr && s.last > end; });
    error = "ends at column " + std::to_string(end) + (cut.first <= end ? ", inside the " : ", before the ") +
            cut.name + " in " + columns(cut.first, cut.last);
    return false;
}

// ---- The column grammar of the public layout ----------------------------------------------------------------
//
// Every reader takes exactly the characters of its columns. What strtod would also take ("1e5", "0x1p3", "inf",
// "nan", blanks inside a number) is not a number of the layout.

// A lambda rather than a function, so that the algorithms given it inline it.
constexpr auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Printable ASCII: a text field of a line holds nothing else.
bool printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

enum class Form {
    Unsigned,  // digits with at most one point
    Signed,    // the same after a sign: blank, "+" or "-"
    Integer,   // digits only
};

// A number as the layout writes one: blanks around it, then the form's characters with at least one digit.
bool read_number(std::string_view field, Form form, double& value) {
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    std::string_view s = field.substr(first, field.find_last_not_of(' ') - first + 1);
    bool negative = false;
    if (form == Form::Signed && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int digits = 0, points = 0;
    for (char c : s) {
        if (is_digit(c))
            ++digits;
        else if (c == '.' && form != Form::Integer)
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    // What is left is a plain decimal, which from_chars rounds correctly, as strtod does.
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, std::chars_format::fixed);
    if (error != std::errc() || end != s.data() + s.size()) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// A number field that may be left blank, which reads as zero.
bool read_optional_number(std::string_view field, Form form, double& value) {
    if (blank(field)) {
        value = 0.0;
        return true;
    }
    return read_number(field, form, value);
}

// "SMMMMMSE": sign (blank, "+" or "-"), five digits after an implied "0.", exponent sign and digit. A blank
// field is zero; blanks before the first digit of the five stand for zeros.
bool read_exponent_field(std::string_view s, double& value) {
    if (blank(s)) {
        value = 0.0;
        return true;
    }
    char text[16];  // "-0.MMMMMe-E"
    size_t n = 0;
    if (s[0] == '-')
        text[n++] = '-';
    else if (s[0] != ' ' && s[0] != '+')
        return false;
    text[n++] = '0';
    text[n++] = '.';
    bool started = false;
    for (char c : s.substr(1, 5)) {
        if (c == ' ' && !started)
            c = '0';
        else
            started = true;
        if (!is_digit(c)) return false;
        text[n++] = c;
    }
    text[n++] = 'e';
    if (s[6] == '-')
        text[n++] = '-';
    else if (s[6] != ' ' && s[6] != '+')
        return false;
    if (!is_digit(s[7])) return false;
    text[n++] = s[7];
    const auto [end, error] = std::from_chars(text, text + n, value);
    return error == std::errc() && end == text + n;
}

// Satellite number in columns 3-7: Alpha-5 (a letter and four digits), or digits right-aligned after any number
// of blanks.
bool read_satellite_number(std::string_view s, double& value) {
    const char* letter = s[0] == '\0' ? nullptr : std::strchr(kAlpha5Letters, s[0]);
    int lead = 0;
    std::string_view digits = s;
    if (letter != nullptr) {
        lead = 10 + static_cast<int>(letter - kAlpha5Letters);
        digits.remove_prefix(1);
    } else {
        digits.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return false;
    int rest = 0;
    for (char d : digits) rest = rest * 10 + (d - '0');
    value = lead * 10000 + rest;
    return true;
}

// Epoch in columns 19-32, "YYDDD.DDDDDDDD": a two-digit year and the day of that year, at least 1 and below the
// end of the year. Fails with the text of what is wrong.
bool read_epoch(std::string_view s, double& value, std::string& error) {
    double day = 0.0;
    if (!is_digit(s[0]) || !is_digit(s[1]) || !read_number(s.substr(2), Form::Unsigned, day)) {
        error = "bad epoch in columns 19-32";
        return false;
    }
    const int year = year_of_two_digits((s[0] - '0') * 10 + (s[1] - '0'));
    if (!(day >= 1.0 && day < days_in_year(year) + 1.0)) {
        error = "day of year " + std::string(s.substr(2)) + " in columns 21-32 is not within " + std::to_string(year) +
                ", which has " + std::to_string(days_in_year(year)) + " days";
        return false;
    }
    value = YrDaysToUTC(year, day);
    return true;
}

// The eccentricity in columns 27-33: seven digits after an implied "0.", so always in [0, 1).
bool read_eccentricity(std::string_view s, double& value) {
    if (!std::all_of(s.begin(), s.end(), is_digit)) return false;
    char text[9] = {'0', '.'};
    std::memcpy(text + 2, s.data(), 7);
    return std::from_chars(text, text + 9, value).ec == std::errc();
}

// The angles and the mean motion of line 2, with the values each may hold.
struct Line2Field {
    const char* name;
    int first, last, decimals;
    TleSlot slot;
    double low, high;
    bool low_excluded;  // the mean motion must be above zero
};
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr Line2Field kLine2Fields[] = {
    {"inclination", 9, 16, 4, kInclination, 0.0, 180.0, false},
    {"right ascension", 18, 25, 4, kRaan, 0.0, 360.0, false},
    {"argument of perigee", 35, 42, 4, kArgumentOfPerigee, 0.0, 360.0, false},
    {"mean anomaly", 44, 51, 4, kMeanAnomaly, 0.0, 360.0, false},
    {"mean motion", 53, 63, 8, kMeanMotion, 0.0, kUnbounded, true},
};

// One field of kLine2Fields; fails with the text of what is wrong.
bool read_line2_field(const Line2Field& f, std::string_view s, double& value, std::string& error) {
    if (!read_number(s, Form::Unsigned, value)) {
        error = std::string("bad ") + f.name + " in " + columns(f.first, f.last);
        return false;
    }
    if ((f.low_excluded ? value > f.low : value >= f.low) && value <= f.high) return true;
    error = std::string(f.name) + " in " + columns(f.first, f.last) +
            (f.low_excluded ? " is not positive"
                            : " is outside " + shortest(f.low) + " to " + shortest(f.high) + " degrees");
    return false;
}

// ---- Writing ------------------------------------------------------------------------------------------------

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t year_of_days(int64_t days) {
    int64_t y = 1970 + days / 366;
    while (days_from_civil(y + 1, 1, 1) <= days) ++y;
    while (days_from_civil(y, 1, 1) > days) --y;
    return y;
}

// "YYDDD.DDDDDDDD" of a UTC day count, rounded to 1e-8 day; empty outside the years 1957-2056.
std::string epoch_text(double ds50) {
    // A day count of 1e8 (270,000 years) fits no two-digit year; refused first, it keeps the steps below well
    // inside long long.
    if (!(std::fabs(ds50) < 1e8)) return {};
    const long long steps = std::llround((ds50 - 1.0) * 1e8);  // 1e-8 day since 1950-01-01
    long long day = steps / 100000000, frac = steps % 100000000;
    if (frac < 0) frac += 100000000, --day;
    const int64_t days = day + days_from_civil(1950, 1, 1);
    const int64_t year = year_of_days(days);
    if (year < 1957 || year > 2056) return {};
    const int64_t doy = days - days_from_civil(year, 1, 1) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%02d%03d.%08lld", static_cast<int>(year % 100), static_cast<int>(doy), frac);
    return text;
}

// " .dddddddd" or "-.dddddddd"; empty when the value rounds to 1 or more in size.
std::string first_derivative_text(double value) {
    if (!(std::fabs(value) < 1.0)) return {};
    const long long digits = std::llround(std::fabs(value) * 1e8);
    if (digits > 99999999) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%c.%08lld", value < 0 && digits != 0 ? '-' : ' ', digits);
    return text;
}

// "SMMMMMSE" with the mantissa in [0.1, 1) and the exponent in -9..9; zero, and values too small for the field's
// resolution of 1e-10, are " 00000-0". Empty for a value of 1e9 or more in size.
std::string exponent_field_text(double value) {
    if (!std::isfinite(value)) return {};
    long long mantissa = 0;
    int exponent = 0;
    if (value != 0.0) {
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
        if (exponent < -10) return " 00000-0";
        mantissa = std::llround(std::fabs(value) * std::pow(10.0, 5 - exponent));
        if (mantissa >= 100000) mantissa /= 10, ++exponent;
        if (mantissa < 10000) mantissa *= 10, --exponent;
        if (exponent > 9) return {};
        if (exponent < -9) mantissa = 0, exponent = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%c%05lld%c%d", value < 0 && mantissa != 0 ? '-' : ' ', mantissa,
                  exponent < 0 || mantissa == 0 ? '-' : '+', std::abs(exponent));
    return text;
}

// A whole number of at most `width` digits, right-aligned; empty when the value is no such number.
std::string integer_text(double value, int width) {
    if (!(value >= 0.0 && value < std::pow(10.0, width)) || value != std::floor(value)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
    return text;
}

std::string satellite_number_text(double value) {
    if (!(value >= 0.0 && value <= kMaxSatelliteNumber) || value != std::floor(value)) return {};
    const int number = static_cast<int>(value);
    char text[16];
    if (number < 100000)
        std::snprintf(text, sizeof text, "%05d", number);
    else
        std::snprintf(text, sizeof text, "%c%04d", kAlpha5Letters[number / 10000 - 10], number % 10000);
    return text;
}

// The two lines being written. Each field goes in only when its text fills its columns exactly and the reader
// reads it back within the field's domain; the first field that does not fit ends the writing with its text.
class LineWriter {
public:
    LineWriter() {
        for (char n : {'1', '2'}) {
            char* line = lines_[n - '1'];
            std::memset(line, ' ', kLineColumns);
            line[0] = n;
            line[kLineColumns] = '\0';
        }
    }

    // Writes `text` (empty when the value has no text of the field) into columns first-last of line `n`
    // when `reads_back` accepts it. `value`, a number or the quoted text of a text field, names the value in the
    // error text; it is formatted only then.
    template <class Value, class ReadsBack>
    void put(int n, int first, int last, const char* name, std::string_view text, const Value& value,
             ReadsBack reads_back) {
        if (!error_.empty()) return;
        if (text.size() == static_cast<size_t>(last - first + 1) && reads_back(text)) {
            std::memcpy(lines_[n - 1] + first - 1, text.data(), text.size());
            return;
        }
        std::string shown;
        if constexpr (std::is_arithmetic_v<Value>)
            shown = shortest(value);
        else
            shown = "'" + std::string(value) + "'";
        error_ = "line " + std::to_string(n) + ": " + name + " " + shown + " does not fit " + columns(first, last);
    }

    const char* line(int n) const { return lines_[n - 1]; }
    const std::string& error() const { return error_; }

private:
    char lines_[2][kLineColumns + 1];
    std::string error_;
};

int checksum_of(const char* line) {
    int sum = 0;
    for (int i = 0; i < kLineColumns; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9')
            sum += c - '0';
        else if (c == '-')
            sum += 1;
    }
    return sum % 10;
}

}  // namespace

std::shared_ptr<const TleRecord> find_tle(int64_t key) {
    std::shared_lock lock(g_tle_mutex);
    const auto it = g_tles.find(key);
    return it == g_tles.end() ? nullptr : it->second;
}

}  // namespace saal_standin

using namespace saal_standin;

extern "C" saal_key TleAddSatFrArray(const double xa_tle[64], const char* xs_tle) {
    if (xa_tle == nullptr) {
        set_error("TleAddSatFrArray: no value array given.");
        return 0;
    }
    auto record = std::make_shared<TleRecord>();
    std::memcpy(record->values.data(), xa_tle, sizeof(double) * 64);
    if (xs_tle) record->text_fields.assign(xs_tle, strnlen(xs_tle, SAAL_TEXT_LENGTH));
    const int64_t key = g_next_key.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock lock(g_tle_mutex);
    g_tles.emplace(key, std::move(record));
    return key;
}

extern "C" int TleRemoveSat(saal_key satKey) {
    size_t erased = 0;
    {
        std::unique_lock lock(g_tle_mutex);
        erased = g_tles.erase(satKey);
    }
    if (erased == 0) {
        set_error("TleRemoveSat: satellite " + std::to_string(satKey) + " does not exist.");
        return 1;
    }
    forget_sgp4_satellite(satKey);
    return 0;
}

extern "C" int TleLinesToArray(const char* line1, const char* line2, double xa_tle[64], char* xs_tle) {
    constexpr const char* fn = "TleLinesToArray";
    if (line1 == nullptr || line2 == nullptr || xa_tle == nullptr || xs_tle == nullptr) {
        set_error("TleLinesToArray: missing argument.");
        return 1;
    }
    const Line l1(line1), l2(line2);
    double v[64] = {};
    std::string error;
    if (l1.at(1) != '1') return set_line_error(fn, 1, "does not start with '1'"), 1;
    if (l2.at(1) != '2') return set_line_error(fn, 2, "does not start with '2'"), 1;
    if (!check_layout(l1, kLayout1, error)) return set_line_error(fn, 1, error), 1;
    if (!check_layout(l2, kLayout2, error)) return set_line_error(fn, 2, error), 1;
    double number2 = 0.0;
    if (!read_satellite_number(l1.field(3, 7), v[kNumber]))
        return set_line_error(fn, 1, "bad satellite number in columns 3-7"), 1;
    if (!read_satellite_number(l2.field(3, 7), number2))
        return set_line_error(fn, 2, "bad satellite number in columns 3-7"), 1;
    if (number2 != v[kNumber]) return set_line_error(fn, 2, "satellite number differs from line 1"), 1;
    if (!printable(l1.field(8, 8))) return set_line_error(fn, 1, "bad classification in column 8"), 1;
    if (!printable(l1.field(10, 17))) return set_line_error(fn, 1, "bad designator in columns 10-17"), 1;
    if (!read_epoch(l1.field(19, 32), v[kEpoch], error)) return set_line_error(fn, 1, error), 1;

    double first = 0.0, second = 0.0, third = 0.0;
    if (!read_optional_number(l1.field(34, 43), Form::Signed, first))
        return set_line_error(fn, 1, "bad first derivative of mean motion in columns 34-43"), 1;
    if (!read_exponent_field(l1.field(45, 52), second)) return set_line_error(fn, 1, "bad field in columns 45-52"), 1;
    if (!read_exponent_field(l1.field(54, 61), third)) return set_line_error(fn, 1, "bad field in columns 54-61"), 1;
    const char type = l1.at(63);
    if (type != ' ' && !is_digit(type)) return set_line_error(fn, 1, "bad ephemeris type in column 63"), 1;
    v[kType] = type == ' ' ? 0.0 : type - '0';
    if (!read_optional_number(l1.field(65, 68), Form::Integer, v[kElementSetNumber]))
        return set_line_error(fn, 1, "bad element set number in columns 65-68"), 1;
    if (v[kType] == 4.0) {
        v[kAgom4] = second;
        v[kBTerm4] = third;
    } else if (v[kType] == 6.0) {
        v[kBStar] = second;           // AGOM
        v[kFirstDerivative] = third;  // B-term
    } else {
        v[kFirstDerivative] = first;
        v[kSecondDerivative] = second;
        v[kBStar] = third;
    }

    for (const Line2Field& f : kLine2Fields)
        if (!read_line2_field(f, l2.field(f.first, f.last), v[f.slot], error)) return set_line_error(fn, 2, error), 1;
    if (!read_eccentricity(l2.field(27, 33), v[kEccentricity]))
        return set_line_error(fn, 2, "bad eccentricity in columns 27-33"), 1;
    if (!read_optional_number(l2.field(64, 68), Form::Integer, v[kRevolutionNumber]))
        return set_line_error(fn, 2, "bad revolution number in columns 64-68"), 1;

    std::memcpy(xa_tle, v, sizeof v);
    // Classification and the designator field, blank-filled to 12 bytes.
    xs_tle[0] = l1.at(8);
    std::memcpy(xs_tle + 1, l1.field(10, 17).data(), 8);
    std::memset(xs_tle + 9, ' ', 4);
    xs_tle[13] = '\0';
    return 0;
}

extern "C" int TleGPArrayToLines(const double xa_tle[64], const char* xs_tle, char* line1, char* line2) {
    if (xa_tle == nullptr || line1 == nullptr || line2 == nullptr) {
        set_error("TleGPArrayToLines: missing argument.");
        return 1;
    }
    const double* v = xa_tle;
    LineWriter w;
    double read = 0.0;
    std::string error;

    const std::string number = satellite_number_text(v[kNumber]);
    for (int n : {1, 2})
        w.put(n, 3, 7, "satellite number", number, v[kNumber],
              [&](std::string_view t) { return read_satellite_number(t, read); });
    const size_t text_length = xs_tle ? strnlen(xs_tle, SAAL_TEXT_LENGTH) : 0;
    const std::string_view classification = text_length > 0 ? std::string_view(xs_tle, 1) : "U";
    w.put(1, 8, 8, "classification", classification, classification, printable);
    std::string_view designator =
        text_length > 1 ? std::string_view(xs_tle + 1, std::min<size_t>(text_length - 1, 12)) : std::string_view();
    const auto first = designator.find_first_not_of(' ');
    designator = first == std::string_view::npos
                     ? std::string_view()
                     : designator.substr(first, designator.find_last_not_of(' ') - first + 1);
    std::string designator_field(designator);
    if (designator_field.size() < 8) designator_field.resize(8, ' ');
    w.put(1, 10, 17, "designator", designator_field, designator, printable);
    w.put(1, 19, 32, "epoch", epoch_text(v[kEpoch]), v[kEpoch],
          [&](std::string_view t) { return read_epoch(t, read, error); });

    const double type = v[kType];
    const std::string type_text = type >= 0.0 && type <= 9.0 && type == std::floor(type)
                                      ? std::string(1, static_cast<char>('0' + static_cast<int>(type)))
                                      : std::string();
    double nd = v[kFirstDerivative], ndd = v[kSecondDerivative], drag = v[kBStar];
    const char* ndd_name = "second derivative of mean motion";
    const char* drag_name = "B*";
    if (type == 4.0) nd = 0.0, ndd = v[kAgom4], drag = v[kBTerm4], ndd_name = "AGOM", drag_name = "B-term";
    if (type == 6.0) nd = 0.0, ndd = v[kBStar], drag = v[kFirstDerivative], ndd_name = "AGOM", drag_name = "B-term";
    const auto exponent_field = [&](std::string_view t) { return read_exponent_field(t, read); };
    w.put(1, 34, 43, "first derivative of mean motion", first_derivative_text(nd), nd,
          [&](std::string_view t) { return read_number(t, Form::Signed, read); });
    w.put(1, 45, 52, ndd_name, exponent_field_text(ndd), ndd, exponent_field);
    w.put(1, 54, 61, drag_name, exponent_field_text(drag), drag, exponent_field);
    w.put(1, 63, 63, "ephemeris type", type_text, type, [](std::string_view) { return true; });
    w.put(1, 65, 68, "element set number", integer_text(v[kElementSetNumber], 4), v[kElementSetNumber],
          [&](std::string_view t) { return read_number(t, Form::Integer, read); });

    for (const Line2Field& f : kLine2Fields) {
        char text[64];
        std::snprintf(text, sizeof text, "%*.*f", f.last - f.first + 1, f.decimals, v[f.slot]);
        w.put(2, f.first, f.last, f.name, text, v[f.slot],
              [&](std::string_view t) { return read_line2_field(f, t, read, error); });
    }
    const double e = v[kEccentricity];
    std::string eccentricity_text;
    if (e >= 0.0 && e < 1.0) {
        char text[16];
        std::snprintf(text, sizeof text, "%07lld", std::llround(e * 1e7));
        eccentricity_text = text;
    }
    w.put(2, 27, 33, "eccentricity", eccentricity_text, e,
          [&](std::string_view t) { return read_eccentricity(t, read); });
    w.put(2, 64, 68, "revolution number", integer_text(v[kRevolutionNumber], 5), v[kRevolutionNumber],
          [&](std::string_view t) { return read_number(t, Form::Integer, read); });

    if (!w.error().empty()) {
        line1[0] = line2[0] = '\0';
        set_error("TleGPArrayToLines: " + w.error());
        return 1;
    }
    std::memcpy(line1, w.line(1), kLineColumns + 1);
    std::memcpy(line2, w.line(2), kLineColumns + 1);
    return 0;
}

extern "C" int GetCheckSums(const char* line1, const char* line2, int* chkSum1, int* chkSum2, int* errCode) {
    int error = 0;
    const char* lines[2] = {line1, line2};
    int* sums[2] = {chkSum1, chkSum2};
    for (int i = 0; i < 2; ++i) {
        if (lines[i] == nullptr || strnlen(lines[i], kLineColumns) < kLineColumns) {
            set_error("GetCheckSums: line " + std::to_string(i + 1) + " is shorter than 68 columns.");
            error = 1;
            break;
        }
        if (sums[i]) *sums[i] = checksum_of(lines[i]);
    }
    if (errCode) *errCode = error;
    return error;
}
