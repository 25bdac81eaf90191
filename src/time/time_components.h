// Calendar breakdown of an instant, with its ISO text and the ISO parser used to read epochs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis {

struct TimeComponents {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double second = 0.0;

    // YYYY-MM-DDTHH:MM:SS.sss with the fields as held (no carry; 59.9996 s is written 60.000).
    std::string to_iso() const;
    // TimeComponents(year=2024, month=3, day=5, hour=7, minute=8, second=9.25)
    std::string repr() const;
    // Reads ISO text; malformed text is an internal failure.
    static TimeComponents from_iso(std::string_view text);
    // As from_iso, with nullopt for malformed text.
    static std::optional<TimeComponents> parse_iso(std::string_view text);

    // All six fields equal (the seconds as doubles: a NaN second equals nothing).
    friend bool operator==(const TimeComponents&, const TimeComponents&) = default;
};

// Seconds as "%06.3f" writes them: correctly rounded to three decimals, ties to the even digit.
std::string iso_seconds(double second);
// The ISO text of the given fields and an already formatted seconds field.
std::string iso_text(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                     std::string_view seconds);

}  // namespace orvantis
