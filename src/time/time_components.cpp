/*
 * Writes and reads the ISO calendar text of TimeComponents. Writing zero-pads the integer fields
 * and formats the seconds to three decimals as printf's "%06.3f" does. Reading splits the text at
 * 'T', '-' and ':', then parses each field with its own strict integer and decimal readers, which
 * reject any text they cannot read to the end. parse_iso reports malformed text as nullopt, and
 * from_iso turns that into an internal failure.
 */
#include "time/time_components.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "common/internal_failure.h"
#include "common/number_text.h"

namespace orvantis {
namespace {

// `value` as "%0*d" writes it: the sign, then digits zero-padded to `width` characters in all.
std::string zero_padded(std::int32_t value, std::size_t width) {
    // The value is widened to 64 bits so that negating INT32_MIN cannot overflow; -5 at width 4
    // gives "-005".
    const std::int64_t wide = value;
    const std::string digits = std::to_string(wide < 0 ? -wide : wide);
    const std::string sign = wide < 0 ? "-" : "";
    const std::size_t used = sign.size() + digits.size();
    // Wider values are never cut: 12345 at width 4 stays "12345".
    return sign + std::string(used < width ? width - used : 0, '0') + digits;
}

// Empty pieces are kept, and an empty text gives one empty piece; "2024--05" gives "2024", "" and
// "05".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and one or more ASCII digits, within the 32-bit signed range.
std::optional<std::int32_t> read_int(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping once the value passes 2^31 keeps the accumulator from overflowing on long runs
        // of digits. 2^31 itself is let through so that -2147483648 can be read.
        if (value > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    // This catches +2147483648, which passed the loop's bound.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only `a` is lowercased; every `b` passed in here is a lowercase literal.
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal number (digits with at most one point, at least one digit, optional exponent) or one of
// inf, infinity, nan in any letter case, each after an optional sign.
std::optional<double> read_float(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    // The sign is dropped, so "-nan" reads as a positive quiet NaN.
    if (equals_ignoring_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0, digits = 0, leading_zeros = 0, whole_digits = 0;
    bool point = false, significant = false;
    // Scans the mantissa. Zeros after the point and before the first nonzero digit count as
    // leading_zeros; digits before the point, from the first nonzero one on, count as
    // whole_digits. For "0.00123e-400", leading_zeros is 2 and whole_digits is 0.
    for (; i < s.size() && (is_digit(s[i]) || (s[i] == '.' && !point)); ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        ++digits;
        if (s[i] != '0') significant = true;
        if (!point && significant) ++whole_digits;
        if (point && !significant) ++leading_zeros;
    }
    if (digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t k = i + 1;
        bool exponent_negative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) exponent_negative = s[k++] == '-';
        if (k == s.size()) return std::nullopt;
        for (; k < s.size(); ++k) {
            if (!is_digit(s[k])) return std::nullopt;
            // The exponent stops growing once it reaches 100000, far beyond any double's range, so
            // long digit runs cannot overflow, yet every digit is still checked.
            if (exponent < 100000) exponent = exponent * 10 + (s[k] - '0');
        }
        if (exponent_negative) exponent = -exponent;
    } else if (i != s.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    // from_chars reads the unsigned text itself; the scan above only checked it and gathered the
    // position of the first significant digit.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal exponent of the first significant digit decides.
        const std::int64_t magnitude = exponent + (whole_digits > 0 ? static_cast<std::int64_t>(whole_digits) - 1
                                                                    : -static_cast<std::int64_t>(leading_zeros) - 1);
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return sign * value;
}

}  // namespace

std::string iso_seconds(double second) {
    char buffer[400];
    // 400 bytes hold the longest fixed-notation double: about 309 integer digits, a sign, a point
    // and three decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, second, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    if (!std::isfinite(second)) {  // printf pads these with blanks
        // inf and nan keep the spelling to_chars gives them and are padded on the left with blanks
        // to six characters, e.g. "   inf" and "  -inf".
        return std::string(text.size() < 6 ? 6 - text.size() : 0, ' ') + text;
    }
    // Short finite values get leading zeros up to six characters, e.g. 5.5 becomes "05.500" and
    // 0.0 becomes "00.000".
    if (text.size() < 6) text.insert(text.front() == '-' ? 1 : 0, 6 - text.size(), '0');
    return text;
}

std::string iso_text(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                     std::string_view seconds) {
    std::string text = zero_padded(year, 4);
    text += '-';
    text += zero_padded(month, 2);
    text += '-';
    text += zero_padded(day, 2);
    text += 'T';
    text += zero_padded(hour, 2);
    text += ':';
    text += zero_padded(minute, 2);
    text += ':';
    text += seconds;
    return text;
}

std::string TimeComponents::to_iso() const { return iso_text(year, month, day, hour, minute, iso_seconds(second)); }

std::string TimeComponents::repr() const {
    return "TimeComponents(year=" + std::to_string(year) + ", month=" + std::to_string(month) +
           ", day=" + std::to_string(day) + ", hour=" + std::to_string(hour) + ", minute=" + std::to_string(minute) +
           ", second=" + display_number(second) + ")";
}

std::optional<TimeComponents> TimeComponents::parse_iso(std::string_view text) {
    const auto parts = split(text, 'T');
    // Text without a 'T' is rejected. Pieces after a second 'T', and extra '-' or ':' pieces, are
    // not read.
    if (parts.size() < 2) return std::nullopt;
    const auto date = split(parts[0], '-');
    std::string time_part;
    // Every 'Z' in the time part is dropped wherever it stands, so "12:00:00Z" reads as 12:00:00.
    for (char c : parts[1])
        if (c != 'Z') time_part += c;
    const auto time = split(time_part, ':');
    if (date.size() < 3 || time.size() < 3) return std::nullopt;
    const auto year = read_int(date[0]), month = read_int(date[1]), day = read_int(date[2]);
    const auto hour = read_int(time[0]), minute = read_int(time[1]);
    const auto second = read_float(time[2]);
    // Field ranges are not checked: month 13 or second 75.5 are kept exactly as read.
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    return TimeComponents{*year, *month, *day, *hour, *minute, *second};
}

TimeComponents TimeComponents::from_iso(std::string_view text) {
    if (auto parsed = parse_iso(text)) return *parsed;
    internal_failure("Malformed ISO time text: \"" + std::string(text) + "\"");
}

}  // namespace orvantis
