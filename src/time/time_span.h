// A duration in days. Hours, minutes and seconds convert by multiplication only, so values are bit-exact.
#pragma once

#include <bit>
#include <cstdint>

namespace orvantis {

// Every conversion multiplies by one of these constants rather than dividing by 24, 1440 or 86400,
// so each conversion is fixed to a single rounding. For example, from_hours(1.0) is exactly
// kDaysPerHour.
struct TimeSpan {
    // The doubles nearest to 1/24, 1/1440 and 1/86400.
    static constexpr double kDaysPerHour = 0.041666666666666664;
    static constexpr double kDaysPerMinute = 0.0006944444444444445;
    static constexpr double kDaysPerSecond = 1.1574074074074073e-05;

    double days = 0.0;

    static constexpr TimeSpan from_days(double days) { return TimeSpan{days}; }
    static constexpr TimeSpan from_hours(double hours) { return TimeSpan{hours * kDaysPerHour}; }
    static constexpr TimeSpan from_minutes(double minutes) { return TimeSpan{minutes * kDaysPerMinute}; }
    static constexpr TimeSpan from_seconds(double seconds) { return TimeSpan{seconds * kDaysPerSecond}; }

    constexpr double in_days() const { return days; }
    // The way back multiplies by exact integers, so in_hours(from_hours(h)) need not return
    // exactly h.
    constexpr double in_hours() const { return days * 24.0; }
    constexpr double in_minutes() const { return days * 1440.0; }
    constexpr double in_seconds() const { return days * 86400.0; }
};

// The asserts pin the exact bit patterns, so an edited literal that rounds to a different double
// fails to compile.
static_assert(std::bit_cast<std::uint64_t>(TimeSpan::kDaysPerHour) == 0x3FA5555555555555);
static_assert(std::bit_cast<std::uint64_t>(TimeSpan::kDaysPerMinute) == 0x3F46C16C16C16C17);
static_assert(std::bit_cast<std::uint64_t>(TimeSpan::kDaysPerSecond) == 0x3EE845C8A0CE5129);

}  // namespace orvantis
