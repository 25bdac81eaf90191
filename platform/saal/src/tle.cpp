// Element-set library: two-line element sets, value arrays, satellite keys.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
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

// A line padded with blanks to 69 columns; columns are 1-based as in the format.
class Line {
public:
    explicit Line(const char* text) {
        std::memset(text_, ' ', sizeof text_);
        if (text) {
            const size_t n = strnlen(text, sizeof text_);
            std::memcpy(text_, text, n);
        }
    }
    std::string_view field(int first, int last) const {
        return std::string_view(text_ + first - 1, static_cast<size_t>(last - first + 1));
    }
    char at(int column) const { return text_[column - 1]; }

private:
    char text_[69];
};

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The value of a decimal text. from_chars reads it as strtod does, correctly rounded and without a locale, at
// a fraction of strtod's cost; the reader of a catalogue calls this a dozen times per element set. Texts of
// any other form (a plus sign, an exponent, hexadecimal, "inf") go to strtod, so every text reads as before.
bool read_decimal(std::string_view text, double& value) {
    const auto decimal = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    if (!std::all_of(text.begin(), text.end(), decimal)) {
        const std::string copy(text);
        char* end = nullptr;
        errno = 0;
        value = std::strtod(copy.c_str(), &end);
        return end == copy.c_str() + copy.size() && errno == 0;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Parses a decimal number that fills `s` apart from surrounding blanks.
bool parse_number(std::string_view s, double& value) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const auto last = s.find_last_not_of(' ');
    const std::string_view text = s.substr(first, last - first + 1);
    if (text.find(' ') != std::string_view::npos) return false;
    return read_decimal(text, value) && std::isfinite(value);
}

// "SMMMMMSE": sign, five mantissa digits after an implied "0.", exponent sign and digit. Blank is zero.
bool parse_exponent_field(std::string_view s, double& value) {
    if (blank(s)) {
        value = 0.0;
        return true;
    }
    // Read as the text "-0.MMMMMe-E"; its exponent is one digit, so the value is always in range.
    char text[16];
    std::size_t n = 0;
    if (s[0] == '-') text[n++] = '-';
    else if (s[0] != ' ' && s[0] != '+') return false;
    text[n++] = '0';
    text[n++] = '.';
    for (char c : s.substr(1, 5)) {
        if (c == ' ') c = '0';
        if (c < '0' || c > '9') return false;
        text[n++] = c;
    }
    text[n++] = 'e';
    if (s[6] == '-') text[n++] = '-';
    else if (s[6] != ' ' && s[6] != '+') return false;
    if (s[7] < '0' || s[7] > '9') return false;
    text[n++] = s[7];
    std::from_chars(text, text + n, value);
    return true;
}

// Satellite number in columns 3-7: five digits (leading blanks allowed) or Alpha-5.
bool parse_satellite_number(std::string_view s, double& value) {
    const char c = s[0];
    int lead = 0;
    if (c >= '0' && c <= '9') {
        lead = c - '0';
    } else if (c != ' ') {
        const char* p = c == '\0' ? nullptr : std::strchr(kAlpha5Letters, c);
        if (p == nullptr) return false;
        lead = 10 + static_cast<int>(p - kAlpha5Letters);
    }
    bool started = c != ' ';
    int rest = 0;
    for (size_t i = 1; i < 5; ++i) {
        char d = s[i];
        if (d == ' ' && !started) d = '0';
        if (d < '0' || d > '9') return false;
        started = true;
        rest = rest * 10 + (d - '0');
    }
    value = lead * 10000 + rest;
    return true;
}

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

void set_line_error(const char* function, int line, const std::string& what) {
    set_error(std::string(function) + ": line " + std::to_string(line) + ": " + what);
}

// Writers: each fills exactly the given width and returns false when the value had to be clamped.
bool put(char* out, int width, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    if (n != width) return false;
    std::memcpy(out, text, static_cast<size_t>(width));
    return true;
}

bool write_fixed(char* out, int width, int decimals, double value, double max) {
    bool ok = std::isfinite(value) && std::fabs(value) <= max;
    if (!std::isfinite(value)) value = 0.0;
    if (value > max) value = max;
    if (value < -max) value = -max;
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    if (!put(out, width, text)) {
        std::memset(out, '9', static_cast<size_t>(width));
        return false;
    }
    return ok;
}

// " .dddddddd" or "-.dddddddd".
bool write_first_derivative(char* out, double value) {
    bool ok = std::isfinite(value);
    long long digits = ok ? std::llround(std::fabs(value) * 1e8) : 0;
    if (digits > 99999999) digits = 99999999, ok = false;
    char text[16];
    std::snprintf(text, sizeof text, "%c.%08lld", value < 0 && digits != 0 ? '-' : ' ', digits);
    std::memcpy(out, text, 10);
    return ok;
}

// "SMMMMMSE" with the mantissa in [0.1, 1) and the exponent in -9..9; zero is " 00000-0".
bool write_exponent_field(char* out, double value) {
    bool ok = std::isfinite(value);
    if (!ok) value = 0.0;
    long long mantissa = 0;
    int exponent = 0;
    if (value != 0.0) {
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
        mantissa = std::llround(std::fabs(value) * std::pow(10.0, 5 - exponent));
        if (mantissa >= 100000) mantissa /= 10, ++exponent;
        if (mantissa < 10000) mantissa *= 10, --exponent;
        if (exponent > 9) mantissa = 99999, exponent = 9, ok = false;
        if (exponent < -9) mantissa = 0, exponent = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%c%05lld%c%d", value < 0 && mantissa != 0 ? '-' : ' ', mantissa,
                  exponent < 0 || mantissa == 0 ? '-' : '+', std::abs(exponent));
    std::memcpy(out, text, 8);
    return ok;
}

bool write_satellite_number(char* out, double value) {
    if (!(value >= 0.0 && value <= 339999.0) || value != std::floor(value)) {
        std::memcpy(out, "00000", 5);
        return false;
    }
    const int number = static_cast<int>(value);
    char text[16];
    if (number < 100000) std::snprintf(text, sizeof text, "%05d", number);
    else std::snprintf(text, sizeof text, "%c%04d", kAlpha5Letters[number / 10000 - 10], number % 10000);
    std::memcpy(out, text, 5);
    return true;
}

bool write_integer(char* out, int width, double value, double max) {
    bool ok = std::isfinite(value) && value >= 0.0 && value <= max;
    const long long n = ok ? std::llround(value) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%*lld", width, n);
    std::memcpy(out, text, static_cast<size_t>(width));
    return ok;
}

// "YYDDD.DDDDDDDD" of a UTC day count; years outside 1957-2056 do not fit the two-digit year.
bool write_epoch(char* out, double ds50) {
    if (!std::isfinite(ds50)) ds50 = 1.0;
    const long long steps = std::llround((ds50 - 1.0) * 1e8);  // 1e-8 day since 1950-01-01
    long long day = steps / 100000000, frac = steps % 100000000;
    if (frac < 0) frac += 100000000, --day;
    const int64_t days = day + days_from_civil(1950, 1, 1);
    const int64_t year = year_of_days(days);
    const int64_t doy = days - days_from_civil(year, 1, 1) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%02d%03d.%08lld", static_cast<int>(((year % 100) + 100) % 100),
                  static_cast<int>(doy), frac);
    std::memcpy(out, text, 14);
    return year >= 1957 && year <= 2056;
}

int checksum_of(const char* line) {
    int sum = 0;
    for (int i = 0; i < kLineColumns; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        else if (c == '-') sum += 1;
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
    if (l1.at(1) != '1') return set_line_error(fn, 1, "does not start with '1'"), 1;
    if (l2.at(1) != '2') return set_line_error(fn, 2, "does not start with '2'"), 1;
    double number2 = 0.0;
    if (!parse_satellite_number(l1.field(3, 7), v[0]))
        return set_line_error(fn, 1, "bad satellite number in columns 3-7"), 1;
    if (!parse_satellite_number(l2.field(3, 7), number2))
        return set_line_error(fn, 2, "bad satellite number in columns 3-7"), 1;
    if (number2 != v[0]) return set_line_error(fn, 2, "satellite number differs from line 1"), 1;

    double year = 0.0, day = 0.0;
    const std::string_view yy = l1.field(19, 20);
    if (yy[0] < '0' || yy[0] > '9' || yy[1] < '0' || yy[1] > '9' || !parse_number(l1.field(21, 32), day) ||
        day < 1.0 || day >= 367.0)
        return set_line_error(fn, 1, "bad epoch in columns 19-32"), 1;
    year = (yy[0] - '0') * 10 + (yy[1] - '0');
    year += year < 57 ? 2000 : 1900;
    v[1] = YrDaysToUTC(static_cast<int>(year), day);

    double first = 0.0, second = 0.0, third = 0.0;
    if (!blank(l1.field(34, 43)) && !parse_number(l1.field(34, 43), first))
        return set_line_error(fn, 1, "bad first derivative of mean motion in columns 34-43"), 1;
    if (!parse_exponent_field(l1.field(45, 52), second))
        return set_line_error(fn, 1, "bad field in columns 45-52"), 1;
    if (!parse_exponent_field(l1.field(54, 61), third))
        return set_line_error(fn, 1, "bad field in columns 54-61"), 1;
    const char type = l1.at(63);
    if (type != ' ' && (type < '0' || type > '9')) return set_line_error(fn, 1, "bad ephemeris type in column 63"), 1;
    v[5] = type == ' ' ? 0.0 : type - '0';
    if (!blank(l1.field(65, 68)) && !parse_number(l1.field(65, 68), v[6]))
        return set_line_error(fn, 1, "bad element set number in columns 65-68"), 1;
    if (v[5] == 4.0) {
        v[38] = second;  // AGOM
        v[32] = third;   // B-term
    } else if (v[5] == 6.0) {
        v[4] = second;  // AGOM
        v[2] = third;   // B-term
    } else {
        v[2] = first;
        v[3] = second;
        v[4] = third;
    }

    struct Column {
        int first, last, slot;
        const char* name;
    };
    static constexpr Column kColumns[] = {{9, 16, 20, "inclination"},  {18, 25, 21, "right ascension"},
                                          {35, 42, 23, "argument of perigee"}, {44, 51, 24, "mean anomaly"},
                                          {53, 63, 25, "mean motion"}};
    for (const Column& c : kColumns)
        if (!parse_number(l2.field(c.first, c.last), v[c.slot]))
            return set_line_error(fn, 2, std::string("bad ") + c.name + " in columns " + std::to_string(c.first) +
                                             "-" + std::to_string(c.last)),
                   1;
    const std::string_view ecc = l2.field(27, 33);
    if (ecc.find_first_not_of("0123456789") != std::string_view::npos)
        return set_line_error(fn, 2, "bad eccentricity in columns 27-33"), 1;
    const std::string fraction = "0." + std::string(ecc);
    std::from_chars(fraction.data(), fraction.data() + fraction.size(), v[22]);
    if (!blank(l2.field(64, 68)) && !parse_number(l2.field(64, 68), v[26]))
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
    char l1[kLineColumns + 1], l2[kLineColumns + 1];
    std::memset(l1, ' ', kLineColumns);
    std::memset(l2, ' ', kLineColumns);
    l1[kLineColumns] = l2[kLineColumns] = '\0';
    bool ok = true;

    l1[0] = '1';
    ok &= write_satellite_number(l1 + 2, v[0]);
    const size_t text_length = xs_tle ? strnlen(xs_tle, SAAL_TEXT_LENGTH) : 0;
    const char classification = text_length > 0 ? xs_tle[0] : 'U';
    l1[7] = classification >= 0x21 && classification <= 0x7E ? classification : ' ';
    if (text_length > 1) {
        std::string_view designator(xs_tle + 1, std::min<size_t>(text_length - 1, 12));
        const auto first = designator.find_first_not_of(' ');
        designator = first == std::string_view::npos ? std::string_view() : designator.substr(first);
        const auto last = designator.find_last_not_of(' ');
        designator = designator.substr(0, last == std::string_view::npos ? 0 : last + 1);
        designator.copy(l1 + 9, 8);  // at most the 8 columns of the field
    }
    ok &= write_epoch(l1 + 18, v[1]);
    const int type = std::isfinite(v[5]) && v[5] >= 0.0 && v[5] <= 9.0 ? static_cast<int>(v[5]) : 0;
    double first = v[2], second = v[3], third = v[4];
    if (type == 4) first = 0.0, second = v[38], third = v[32];
    if (type == 6) first = 0.0, second = v[4], third = v[2];
    ok &= write_first_derivative(l1 + 33, first);
    ok &= write_exponent_field(l1 + 44, second);
    ok &= write_exponent_field(l1 + 53, third);
    l1[62] = static_cast<char>('0' + type);
    ok &= write_integer(l1 + 64, 4, v[6], 9999.0);

    l2[0] = '2';
    std::memcpy(l2 + 2, l1 + 2, 5);
    ok &= write_fixed(l2 + 8, 8, 4, v[20], 999.9999);
    ok &= write_fixed(l2 + 17, 8, 4, v[21], 999.9999);
    {
        double e = std::isfinite(v[22]) ? v[22] : 0.0;
        long long digits = std::llround(e * 1e7);
        if (digits < 0 || digits > 9999999) digits = digits < 0 ? 0 : 9999999, ok = false;
        char text[16];
        std::snprintf(text, sizeof text, "%07lld", digits);
        std::memcpy(l2 + 26, text, 7);
    }
    ok &= write_fixed(l2 + 34, 8, 4, v[23], 999.9999);
    ok &= write_fixed(l2 + 43, 8, 4, v[24], 999.9999);
    ok &= write_fixed(l2 + 52, 11, 8, v[25], 99.99999999);
    ok &= write_integer(l2 + 63, 5, v[26], 99999.0);

    std::memcpy(line1, l1, kLineColumns + 1);
    std::memcpy(line2, l2, kLineColumns + 1);
    if (!ok) {
        set_error("TleGPArrayToLines: a value does not fit its columns and was written clamped.");
        return 1;
    }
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
