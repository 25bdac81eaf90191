#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvantis {
namespace {

// The shortest round-trip digits of |value| (no leading or trailing zeros) and the decimal exponent of
// the first digit: value = 0.d1d2d3... x 10^(exponent + 1).
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits shortest_digits(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(buffer, result.ptr - buffer);  // d[.ddd]e±XX
    const auto e = text.find('e');
    Digits out;
    for (char c : text.substr(0, e))
        if (c != '.') out.digits += c;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), out.exponent);
    return out;
}

// Positional notation of the digits, with ".0" when `force_fraction` and there is no fraction.
std::string positional(const Digits& d, bool force_fraction) {
    std::string out;
    if (d.exponent < 0) {
        out = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    } else {
        const auto whole = static_cast<std::size_t>(d.exponent) + 1;
        if (d.digits.size() <= whole) {
            out = d.digits + std::string(whole - d.digits.size(), '0');
            if (force_fraction) out += ".0";
        } else {
            out = d.digits.substr(0, whole) + "." + d.digits.substr(whole);
        }
    }
    return out;
}

std::string non_finite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string display_number(double value) {
    if (!std::isfinite(value)) return non_finite(value);
    const std::string sign = std::signbit(value) ? "-" : "";
    if (value == 0.0) return sign + "0";
    return sign + positional(shortest_digits(value), false);
}

std::string debug_number(double value) {
    if (!std::isfinite(value)) return non_finite(value);
    const std::string sign = std::signbit(value) ? "-" : "";
    if (value == 0.0) return sign + "0.0";
    const Digits d = shortest_digits(value);
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e16) return sign + positional(d, true);
    std::string mantissa = d.digits.substr(0, 1);
    if (d.digits.size() > 1) mantissa += "." + d.digits.substr(1);
    return sign + mantissa + "e" + std::to_string(d.exponent);
}

std::string fixed_number(double value, int decimals) {
    if (!std::isfinite(value)) return non_finite(value);
    // Room for the sign, the 309 integer digits of the largest double, the point and the fraction.
    std::string text(312 + static_cast<std::size_t>(std::max(decimals, 0)), '\0');
    char* const end = text.data() + text.size();
    const auto result = std::to_chars(text.data(), end, value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

}  // namespace orvantis
