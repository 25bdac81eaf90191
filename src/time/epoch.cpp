/*
 * Implements Epoch's conversions between time systems, its calendar and text readings, and its
 * hashing, mostly by handing the day count since 1950 to the saal time functions. Conversions
 * follow a fixed table of routes, and any pair not in the table fails. The calendar and text
 * readings read the stored day count as UTC whatever the epoch's time system. The ISO writer
 * carries a seconds field that rounds to 60.000 into the next minute.
 */
#include "time/epoch.h"

#include <optional>

#include "common/internal_failure.h"
#include "common/number_text.h"
#include "saal/timefunc.h"

namespace orvantis {
namespace {

// The systems are named in the order of the attempted conversion, e.g. "Conversion from UTC to
// TT".
std::string conversion_failure(TimeSystem from, TimeSystem to) {
    return "Conversion from " + std::string(to_string(from)) + " to " + std::string(to_string(to)) + " not implemented";
}

// The day count along the route from `from` to `to`, or nullopt where there is none.
std::optional<double> route(TimeSystem from, TimeSystem to, double days) {
    // Every system converts to itself unchanged, even a system that has no other route.
    if (from == to) return days;
    // Only UTC and TAI have outgoing routes: UTC reaches TAI, UT1 and TT (through utc_to_et), TAI
    // reaches UTC and UT1, and every other pair yields nullopt.
    switch (from) {
        case TimeSystem::UTC:
            switch (to) {
                case TimeSystem::TAI: return saal::utc_to_tai(days);
                case TimeSystem::UT1: return saal::utc_to_ut1(days);
                case TimeSystem::TT: return saal::utc_to_et(days);
                default: return std::nullopt;
            }
        case TimeSystem::TAI:
            switch (to) {
                case TimeSystem::UTC: return saal::tai_to_utc(days);
                case TimeSystem::UT1: return saal::tai_to_ut1(days);
                default: return std::nullopt;
            }
        default: return std::nullopt;
    }
}

// Gregorian rule, e.g. 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(std::int64_t year, std::int32_t month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12 here, because kDays is indexed by month - 1; next_minute checks this
    // before calling.
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The whole minute after the given one, carried through the calendar.
void next_minute(saal::TimeComps& c) {
    if (++c.minute < 60) return;
    c.minute = 0;
    if (++c.hour < 24) return;
    c.hour = 0;
    // A month outside 1..12 stops the carry at the hour and leaves the day as it is. Otherwise the
    // carry goes through the calendar, e.g. 2023-12-31 23:59 becomes 2024-01-01 00:00.
    if (c.month < 1 || c.month > 12 || ++c.day <= days_in_month(c.year, c.month)) return;
    c.day = 1;
    if (++c.month <= 12) return;
    c.month = 1;
    ++c.year;
}

}  // namespace

Result<Epoch> Epoch::to_system(TimeSystem target) const {
    const auto days = route(time_system, target, days_since_1950);
    // -1.0 is read as the library's failure answer, so a conversion whose true result is -1.0 days
    // also fails.
    if (!days || *days == -1.0) return fail(conversion_failure(time_system, target));
    return Epoch{*days, target};
}

double Epoch::to_fk4_greenwich_angle() const {
    // expect_ok turns a missing UT1 route into an internal failure; a TT epoch, for one, has no
    // route to UT1.
    return saal::theta_grnwch_fk4(expect_ok(to_system(TimeSystem::UT1)).days_since_1950);
}

double Epoch::to_fk5_greenwich_angle() const {
    return saal::theta_grnwch_fk5(expect_ok(to_system(TimeSystem::UT1)).days_since_1950);
}

std::string Epoch::to_iso() const {
    // The stored day count is read as UTC even when time_system is TAI, UT1 or TT.
    saal::TimeComps c = saal::utc_to_time_comps2(days_since_1950);
    std::string seconds = iso_seconds(c.second);
    // iso_seconds rounds to three decimals, so 59.9996 s prints as "60.000". The minute is then
    // carried, so 23:59:59.9996 on December 31 is written as the next year's 00:00:00.000.
    if (seconds == "60.000") {
        next_minute(c);
        seconds = "00.000";
    }
    return iso_text(c.year, c.month, c.day, c.hour, c.minute, seconds);
}

TimeComponents Epoch::to_time_components() const {
    const saal::TimeComps c = saal::utc_to_time_comps2(days_since_1950);
    return TimeComponents{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

double Epoch::day_of_year() const { return saal::utc_to_yr_days(days_since_1950).day_of_year; }

std::string Epoch::to_dtg_15() const { return saal::utc_to_dtg15(days_since_1950); }
std::string Epoch::to_dtg_17() const { return saal::utc_to_dtg17(days_since_1950); }
std::string Epoch::to_dtg_19() const { return saal::utc_to_dtg19(days_since_1950); }
std::string Epoch::to_dtg_20() const { return saal::utc_to_dtg20(days_since_1950); }

Epoch Epoch::from_iso(std::string_view text, TimeSystem system) {
    return from_time_components(TimeComponents::from_iso(text), system);
}

Epoch Epoch::from_dtg(std::string_view dtg, TimeSystem system) { return Epoch{saal::dtg_to_utc(dtg), system}; }

Epoch Epoch::from_time_components(const TimeComponents& c, TimeSystem system) {
    return Epoch{saal::time_comps2_to_utc(c.year, c.month, c.day, c.hour, c.minute, c.second), system};
}

std::string Epoch::to_datetime_iso() const { return to_iso() + "+00:00"; }

bool Epoch::is_utc_datetime_iso(std::string_view isoformat) {
    return isoformat.ends_with("Z") || isoformat.ends_with("+00:00");
}

Epoch Epoch::from_utc_datetime_iso(std::string_view isoformat) {
    std::string text;
    constexpr std::string_view kUtcOffset = "+00:00";
    // Every "+00:00" is replaced, wherever it stands; parse_iso later drops the 'Z' again.
    for (std::size_t i = 0; i < isoformat.size();) {
        if (isoformat.substr(i).starts_with(kUtcOffset)) {
            text += 'Z';
            i += kUtcOffset.size();
        } else {
            text += isoformat[i++];
        }
    }
    return from_iso(text, TimeSystem::UTC);
}

std::string Epoch::fmt_debug() const {
    return "Epoch { days_since_1950: " + debug_number(days_since_1950) +
           ", time_system: " + std::string(to_string(time_system)) + " }";
}

TimeSpan operator-(const Epoch& a, const Epoch& b) {
    // Only b is converted: for a UTC epoch and a TAI epoch b, the difference is taken in UTC days.
    const Epoch converted = expect_ok(b.to_system(a.time_system));
    return TimeSpan{a.days_since_1950 - converted.days_since_1950};
}

std::uint64_t hash_epoch_string_key(const Epoch& epoch, std::string_view id, KeyHasher& hasher) {
    // Two epochs with the same ISO text hash alike, even if their time systems differ or their day
    // counts differ by less than the rounding of the seconds.
    hasher.write(epoch.to_iso());
    hasher.write(id);
    return hasher.finish();
}

// Each hasher instance draws its own seed, so hash values from two maps cannot be compared.
EpochStringKeyHash::EpochStringKeyHash() : seed(random_seed()) {}

std::size_t EpochStringKeyHash::operator()(const EpochStringKey& key) const {
    KeyHasher hasher(seed);
    return static_cast<std::size_t>(hash_epoch_string_key(key.epoch, key.id, hasher));
}

}  // namespace orvantis
