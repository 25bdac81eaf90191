// Time library: time scales, date-time groups, calendar components, Greenwich angles.
//
// UTC day counts are uniform: every UTC day has 86400 seconds in the count, so a day count cannot name
// an inserted leap second. TAI instants inside one map to the start of the following UTC day.
#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <utility>

#include "internal.h"
#include "saal_standin/timefunc.h"

namespace saal_standin {
namespace {

using Table = std::vector<TimeConstantRow>;

// The table in force, replaced whole by each load, and the count of loads; both change together under the mutex.
std::mutex g_tcon_mutex;
std::shared_ptr<const Table> g_tcon;
std::atomic<std::uint64_t> g_tcon_version{0};

// Each thread keeps the table it last read. Every time-scale conversion and polar-motion look-up reads the table,
// from all worker threads at once: while no load has happened since, the copy stands and the only shared memory
// they touch is the counter, which only loads write.
struct Snapshot {
    std::uint64_t version = ~std::uint64_t{0};
    std::shared_ptr<const Table> table;
};
thread_local Snapshot t_tcon;

// The calling thread's snapshot, brought up to date first.
const Snapshot& snapshot() {
    Snapshot& s = t_tcon;
    if (s.version != g_tcon_version.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_tcon_mutex);
        s.table = g_tcon;
        s.version = g_tcon_version.load(std::memory_order_relaxed);
    }
    return s;
}

// The table in force (null without one); it stays valid until the calling thread reads the table again.
const Table* table_in_force() { return snapshot().table.get(); }

constexpr std::string_view kTconSignature = "ORVANTIS-TIME-CONSTANTS 1";
constexpr double kSecondsPerDay = 86400.0;
constexpr double kTtMinusTai = 32.184;  // seconds
// Unreadable date-time groups read as this day count (1949-12-31T00:00:00).
constexpr double kUnreadableDtg = 0.0;

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Parses "YYYY-MM-DD tai_utc ut1_utc [xp yp]"; false when malformed.
bool parse_row(std::string_view line, TimeConstantRow& row) {
    std::string text(line);
    int year = 0, month = 0, day = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 || consumed != 10) return false;
    double djm0 = 0.0, djm = 0.0;
    if (eraCal2jd(year, month, day, &djm0, &djm) != 0) return false;
    std::istringstream rest(text.substr(10));
    std::vector<double> values;
    std::string token;
    while (rest >> token) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
        values.push_back(v);
    }
    if (values.size() != 2 && values.size() != 4) return false;
    row = {djm - kMjdOfDs50Zero, values[0], values[1], values.size() == 4 ? values[2] : 0.0,
           values.size() == 4 ? values[3] : 0.0};
    return true;
}

// Sizes no Earth orientation reaches, generous around the published record; the values of a row stay below them.
// UT1 - UTC is kept within 0.9 s by leap seconds.
constexpr double kUt1MinusUtcBound = 1.0;  // seconds
// TAI - UTC was 1.4 s in 1961, 10 s in 1972 and has been 37 s since 2017.
constexpr double kTaiMinusUtcBound = 100.0;  // seconds
// The pole has kept within 0.6 arcseconds of its reference in each axis.
constexpr double kPolarMotionBound = 2.0;  // arcseconds

// Why the values of a parsed row can belong to no Earth orientation, in column order; empty when they can.
std::string out_of_bounds(const TimeConstantRow& row) {
    struct Value {
        const char* name;
        double value, bound;
        const char* unit;
    };
    const Value values[] = {{"TAI-UTC", row.tai_minus_utc, kTaiMinusUtcBound, "s"},
                            {"UT1-UTC", row.ut1_minus_utc, kUt1MinusUtcBound, "s"},
                            {"xp", row.xp, kPolarMotionBound, "arcsec"},
                            {"yp", row.yp, kPolarMotionBound, "arcsec"}};
    for (const Value& v : values) {
        if (std::fabs(v.value) < v.bound) continue;
        return std::string(v.name) + " of " + shortest(v.value) + " " + v.unit + " is not below " +
               shortest(v.bound) + " " + v.unit + " in size";
    }
    return {};
}

// ---- Calendar -------------------------------------------------------------------------------------

struct Date {
    int year = 0, month = 0, day = 0;
};

// Calendar date of the UTC day starting at the integral day count `day`; false outside ERFA's range.
bool date_of_day(double day, Date& date) {
    if (!std::isfinite(day)) return false;  // ERFA would convert a NaN to an integer
    double fraction = 0.0;
    return eraJd2cal(2400000.5, day + kMjdOfDs50Zero, &date.year, &date.month, &date.day, &fraction) == 0;
}

// Day count of the first day of `month` (1-12) of `year`; false before ERFA's first year.
bool day_of_month_start(int year, int month, double& day) {
    double djm0 = 0.0, djm = 0.0;
    if (eraCal2jd(year, month, 1, &djm0, &djm) != 0) return false;
    day = djm - kMjdOfDs50Zero;
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && days_in_year(year) == 366 ? 29 : kDays[month - 1];
}

// ---- Time constants -------------------------------------------------------------------------------

// Index of the row in force at UTC day count `ds50`, or -1 before the first row.
std::ptrdiff_t row_in_force(const Table& table, double ds50) {
    const auto after = std::upper_bound(table.begin(), table.end(), ds50,
                                        [](double t, const TimeConstantRow& row) { return t < row.ds50; });
    return (after - table.begin()) - 1;
}

// TAI - UTC over one UTC day: `at_start` seconds at 00:00, growing by `rate` seconds over the day
// (the drift of the years before 1972; zero afterwards and in a loaded table).
struct DayOffset {
    double at_start = 0.0;
    double rate = 0.0;
};

DayOffset tai_minus_utc(const Table* table, double day) {
    if (table != nullptr) {
        const auto i = row_in_force(*table, day);
        if (i >= 0) return {(*table)[i].tai_minus_utc, 0.0};
    }
    Date date;
    if (!date_of_day(day, date)) return {};
    // Before 1960 ERFA has no offset and gives 0; the status only flags that.
    double start = 0.0, end = 0.0;
    eraDat(date.year, date.month, date.day, 0.0, &start);
    eraDat(date.year, date.month, date.day, 1.0, &end);
    return {start, end - start};
}

// TAI - UTC in seconds at UTC day count `utc`.
double tai_minus_utc_at(const Table* table, double utc) {
    const double day = std::floor(utc);
    const DayOffset offset = tai_minus_utc(table, day);
    return offset.at_start + offset.rate * (utc - day);
}

// UT1 - UTC (seconds) and polar motion (arcseconds), interpolated linearly in time between rows and
// held after the last; zero before the first row and without a table. UT1 - TAI is interpolated, so a
// leap second between two rows stays a clean step in UT1 - UTC.
struct EarthOrientation {
    double ut1_minus_utc = 0.0, xp = 0.0, yp = 0.0;
};

EarthOrientation earth_orientation(const Table* table, double utc) {
    if (table == nullptr || table->empty() || std::isnan(utc)) return {};
    const auto i = row_in_force(*table, utc);
    if (i < 0) return {};
    const TimeConstantRow& row = (*table)[i];
    if (static_cast<std::size_t>(i) + 1 == table->size()) return {row.ut1_minus_utc, row.xp, row.yp};
    const TimeConstantRow& next = (*table)[i + 1];
    const double w = (utc - row.ds50) / (next.ds50 - row.ds50);
    const auto lerp = [w](double a, double b) { return a + (b - a) * w; };
    const double ut1_minus_tai = lerp(row.ut1_minus_utc - row.tai_minus_utc, next.ut1_minus_utc - next.tai_minus_utc);
    return {ut1_minus_tai + row.tai_minus_utc, lerp(row.xp, next.xp), lerp(row.yp, next.yp)};
}

// ---- Time scales ----------------------------------------------------------------------------------

// `utc` plus TAI - UTC plus `extra` seconds.
double utc_plus_offset(const Table* table, double utc, double extra) {
    if (!std::isfinite(utc)) return utc;
    const double day = std::floor(utc);
    const double fraction = utc - day;
    const DayOffset offset = tai_minus_utc(table, day);
    return day + (fraction + (offset.at_start + offset.rate * fraction + extra) / kSecondsPerDay);
}

double tai_to_utc(const Table* table, double tai) {
    if (!std::isfinite(tai)) return tai;
    // First guess from the offset near `tai`, then step to the UTC day whose TAI span holds it.
    double day = std::floor(tai - tai_minus_utc(table, std::floor(tai)).at_start / kSecondsPerDay);
    for (int step = 0; step < 8; ++step) {
        const DayOffset offset = tai_minus_utc(table, day);
        const double since_start = (tai - day) - offset.at_start / kSecondsPerDay;
        if (since_start < 0.0) {
            const DayOffset before = tai_minus_utc(table, day - 1.0);
            // After the end of the previous UTC day but before this one began: an inserted second.
            if (tai - day >= (before.at_start + before.rate) / kSecondsPerDay) return day;
            day -= 1.0;
            continue;
        }
        const double fraction = since_start / (1.0 + offset.rate / kSecondsPerDay);
        if (fraction >= 1.0) {
            day += 1.0;
            continue;
        }
        return day + fraction;
    }
    return tai - tai_minus_utc(table, day).at_start / kSecondsPerDay;
}

// ---- Clock readings and date-time groups ----------------------------------------------------------

// A UTC day count split into its day (integral count) and a whole number of `units` within the day,
// rounded to the nearest unit so that a text never shows a full minute of seconds.
struct RoundedReading {
    Date date;
    double day = 0.0;
    std::int64_t units = 0;
};

bool rounded_reading(double utc, double units_per_day, RoundedReading& r) {
    if (!std::isfinite(utc)) return false;
    r.day = std::floor(utc);
    r.units = static_cast<std::int64_t>(std::nearbyint((utc - r.day) * units_per_day));
    if (r.units >= static_cast<std::int64_t>(units_per_day)) {
        r.day += 1.0;
        r.units = 0;
    }
    return date_of_day(r.day, r.date) && r.date.year >= 0 && r.date.year <= 9999;
}

int day_of_year(const Date& date) {
    double first = 0.0, jan1 = 0.0;
    day_of_month_start(date.year, date.month, first);
    day_of_month_start(date.year, 1, jan1);
    return static_cast<int>(first - jan1) + date.day;
}

void write_empty(char* out) {
    if (out != nullptr) out[0] = '\0';
}

// Writes a DTG of `utc` with `units_per_day` resolution via `format`; empty text when out of range.
template <class Format>
void write_dtg(const char* who, double utc, double units_per_day, char* out, Format format) {
    if (out == nullptr) return;
    RoundedReading r;
    if (!rounded_reading(utc, units_per_day, r)) {
        set_error(std::string(who) + ": day count outside the years 0 to 9999.");
        write_empty(out);
        return;
    }
    format(r, out);
}

void write_ms_dtg(const char* who, double utc, char* out, int layout) {
    write_dtg(who, utc, 86400000.0, out, [layout](const RoundedReading& r, char* text) {
        const auto ms = r.units;
        const int hour = static_cast<int>(ms / 3600000), minute = static_cast<int>(ms / 60000 % 60);
        const int second = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
        const int size = SAAL_TEXT_LENGTH + 1;
        switch (layout) {
            case 15:
                std::snprintf(text, size, "%02d%03d%02d%02d%02d.%03d", r.date.year % 100, day_of_year(r.date), hour,
                              minute, second, milli);
                break;
            case 19:
                std::snprintf(text, size, "%04d%s%02d%02d%02d%02d.%03d", r.date.year, kMonthNames[r.date.month - 1],
                              r.date.day, hour, minute, second, milli);
                break;
            default:
                std::snprintf(text, size, "%04d/%03d %02d%02d %02d.%03d", r.date.year, day_of_year(r.date), hour,
                              minute, second, milli);
                break;
        }
    });
}

// Reads `n` ASCII digits at `pos`.
bool read_digits(std::string_view s, std::size_t pos, std::size_t n, std::int64_t& value) {
    if (pos + n > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Day count of a validated reading: day of year plus a whole number of units of the day.
bool dtg_day_count(std::int64_t year, std::int64_t doy, std::int64_t units, double units_per_day, double& out) {
    double jan1 = 0.0;
    if (!day_of_month_start(static_cast<int>(year), 1, jan1)) return false;
    if (doy < 1 || doy > days_in_year(static_cast<int>(year))) return false;
    out = jan1 + static_cast<double>(doy - 1) + static_cast<double>(units) / units_per_day;
    return true;
}

// Milliseconds of the day from hour, minute, second and millisecond fields; false when out of range.
bool clock_ms(std::int64_t h, std::int64_t m, std::int64_t s, std::int64_t ms, std::int64_t& out) {
    if (h > 23 || m > 59 || s > 59) return false;
    out = ((h * 60 + m) * 60 + s) * 1000 + ms;
    return true;
}

bool parse_dtg(std::string_view s, double& out) {
    std::int64_t year = 0, doy = 0, h = 0, m = 0, sec = 0, ms = 0, units = 0;
    switch (s.size()) {
        case 15:  // YYDDDHHMMSS.SSS
            if (s[11] != '.' || !read_digits(s, 0, 2, year) || !read_digits(s, 2, 3, doy) || !read_digits(s, 5, 2, h) ||
                !read_digits(s, 7, 2, m) || !read_digits(s, 9, 2, sec) || !read_digits(s, 12, 3, ms) ||
                !clock_ms(h, m, sec, ms, units))
                return false;
            year = year_of_two_digits(static_cast<int>(year));
            return dtg_day_count(year, doy, units, 86400000.0, out);
        case 17:  // YYYY/DDD.DDDDDDDD
            if (s[4] != '/' || s[8] != '.' || !read_digits(s, 0, 4, year) || !read_digits(s, 5, 3, doy) ||
                !read_digits(s, 9, 8, units))
                return false;
            return dtg_day_count(year, doy, units, 1e8, out);
        case 19: {  // YYYYMonDDHHMMSS.SSS
            std::int64_t day = 0;
            if (s[15] != '.' || !read_digits(s, 0, 4, year) || !read_digits(s, 7, 2, day) || !read_digits(s, 9, 2, h) ||
                !read_digits(s, 11, 2, m) || !read_digits(s, 13, 2, sec) || !read_digits(s, 16, 3, ms) ||
                !clock_ms(h, m, sec, ms, units))
                return false;
            int month = 0;
            for (int i = 0; i < 12; ++i) {
                bool same = true;
                for (int k = 0; k < 3; ++k)
                    same = same && std::tolower(static_cast<unsigned char>(s[4 + k])) ==
                                       std::tolower(static_cast<unsigned char>(kMonthNames[i][k]));
                if (same) month = i + 1;
            }
            if (month == 0 || day < 1 || day > days_in_month(static_cast<int>(year), month)) return false;
            double first = 0.0, jan1 = 0.0;
            if (!day_of_month_start(static_cast<int>(year), month, first) ||
                !day_of_month_start(static_cast<int>(year), 1, jan1))
                return false;
            return dtg_day_count(year, static_cast<std::int64_t>(first - jan1) + day, units, 86400000.0, out);
        }
        case 20:  // YYYY/DDD HHMM SS.SSS
            if (s[4] != '/' || s[8] != ' ' || s[13] != ' ' || s[16] != '.' || !read_digits(s, 0, 4, year) ||
                !read_digits(s, 5, 3, doy) || !read_digits(s, 9, 2, h) || !read_digits(s, 11, 2, m) ||
                !read_digits(s, 14, 2, sec) || !read_digits(s, 17, 3, ms) || !clock_ms(h, m, sec, ms, units))
                return false;
            return dtg_day_count(year, doy, units, 86400000.0, out);
        default: return false;
    }
}

}  // namespace

std::shared_ptr<const std::vector<TimeConstantRow>> time_constants() { return snapshot().table; }

void polar_motion(double ds50_utc, double& xp_arcsec, double& yp_arcsec) {
    const EarthOrientation eo = earth_orientation(table_in_force(), ds50_utc);
    xp_arcsec = eo.xp;
    yp_arcsec = eo.yp;
}

}  // namespace saal_standin

using namespace saal_standin;

extern "C" int TConLoadFile(const char* tconFile) {
    InputFile in("TConLoadFile", tconFile);
    if (!in.is_open()) return 1;
    auto rows = std::make_shared<std::vector<TimeConstantRow>>();
    std::string line;
    int number = 0;
    bool signed_file = false;
    for (LineRead read; (read = in.read_line(line, kMaxTextLineBytes)) != LineRead::End;) {
        if (read == LineRead::Failed) return 1;
        ++number;
        if (read == LineRead::TooLong) {
            set_error("TConLoadFile: line " + std::to_string(number) + ": the line is longer than " +
                      std::to_string(kMaxTextLineBytes) + " bytes in " + tconFile);
            return 1;
        }
        const std::string_view text = trim(line);
        if (!signed_file) {
            if (text != kTconSignature) {
                set_error("TConLoadFile: line 1: missing signature '" + std::string(kTconSignature) + "' in " +
                          tconFile);
                return 1;
            }
            signed_file = true;
            continue;
        }
        if (text.empty() || text.front() == '#') continue;
        TimeConstantRow row{};
        if (!parse_row(text, row)) {
            set_error("TConLoadFile: line " + std::to_string(number) +
                      ": expected 'YYYY-MM-DD TAI-UTC UT1-UTC [xp yp]' in " + tconFile);
            return 1;
        }
        if (const std::string why = out_of_bounds(row); !why.empty()) {
            set_error("TConLoadFile: line " + std::to_string(number) + ": " + why + " in " + tconFile);
            return 1;
        }
        if (!rows->empty() && row.ds50 <= rows->back().ds50) {
            set_error("TConLoadFile: line " + std::to_string(number) + ": dates must increase in " + tconFile);
            return 1;
        }
        rows->push_back(row);
    }
    if (!signed_file) {
        set_error(std::string("TConLoadFile: line 1: missing signature '") + std::string(kTconSignature) + "' in " +
                  tconFile);
        return 1;
    }
    std::shared_ptr<const Table> replaced;  // released after the lock
    std::lock_guard lock(g_tcon_mutex);
    replaced = std::exchange(g_tcon, std::move(rows));
    g_tcon_version.fetch_add(1, std::memory_order_release);
    return 0;
}

extern "C" double YrDaysToUTC(int year, double dayOfYear) {
    double djm0 = 0.0, djm = 0.0;
    if (eraCal2jd(year, 1, 1, &djm0, &djm) != 0) {
        set_error("YrDaysToUTC: year out of range.");
        return 0.0;
    }
    return djm - kMjdOfDs50Zero + (dayOfYear - 1.0);
}

extern "C" double UTCToTAI(double ds50UTC) { return utc_plus_offset(table_in_force(), ds50UTC, 0.0); }

extern "C" double TAIToUTC(double ds50TAI) { return tai_to_utc(table_in_force(), ds50TAI); }

extern "C" double UTCToET(double ds50UTC) { return utc_plus_offset(table_in_force(), ds50UTC, kTtMinusTai); }

extern "C" double UTCToUT1(double ds50UTC) {
    if (!std::isfinite(ds50UTC)) return ds50UTC;
    const double day = std::floor(ds50UTC);
    const double dut1 = earth_orientation(table_in_force(), ds50UTC).ut1_minus_utc;
    return day + ((ds50UTC - day) + dut1 / kSecondsPerDay);
}

extern "C" double TAIToUT1(double ds50TAI) {
    if (!std::isfinite(ds50TAI)) return ds50TAI;
    const Table* table = table_in_force();
    const double utc = tai_to_utc(table, ds50TAI);
    // UT1 - TAI at that instant: continuous, also through an inserted second.
    const double ut1_minus_tai = earth_orientation(table, utc).ut1_minus_utc - tai_minus_utc_at(table, utc);
    const double day = std::floor(ds50TAI);
    return day + ((ds50TAI - day) + ut1_minus_tai / kSecondsPerDay);
}

extern "C" double ThetaGrnwchFK4(double ds50UT1) {
    const double theta = std::fmod(1.72944494 + 6.3003880987 * ds50UT1, ERFA_D2PI);
    return theta < 0.0 ? theta + ERFA_D2PI : theta;
}

extern "C" double ThetaGrnwchFK5(double ds50UT1) { return eraGmst82(kJdOfDs50Zero, ds50UT1); }

extern "C" void UTCToYrDays(double ds50UTC, int* year, double* dayOfYear) {
    int y = 0;
    double doy = 0.0;
    Date date;
    const double day = std::floor(ds50UTC);
    double jan1 = 0.0;
    if (date_of_day(day, date) && day_of_month_start(date.year, 1, jan1)) {
        y = date.year;
        doy = (ds50UTC - jan1) + 1.0;
    } else {
        set_error("UTCToYrDays: day count outside the calendar range.");
    }
    if (year != nullptr) *year = y;
    if (dayOfYear != nullptr) *dayOfYear = doy;
}

extern "C" void UTCToTimeComps2(double ds50UTC, int* year, int* month, int* day, int* hour, int* minute,
                                double* second) {
    Date date;
    int h = 0, m = 0;
    double s = 0.0;
    double d = std::floor(ds50UTC);
    double seconds = (ds50UTC - d) * kSecondsPerDay;
    if (seconds >= kSecondsPerDay) {  // a fraction just below 1 can round up to a whole day
        d += 1.0;
        seconds = 0.0;
    }
    if (date_of_day(d, date)) {
        const double whole = std::floor(seconds);  // 0 to 86399
        const int w = static_cast<int>(whole);
        h = w / 3600;
        m = w / 60 % 60;
        s = static_cast<double>(w % 60) + (seconds - whole);
    } else {
        set_error("UTCToTimeComps2: day count outside the calendar range.");
        date = {};
    }
    if (year != nullptr) *year = date.year;
    if (month != nullptr) *month = date.month;
    if (day != nullptr) *day = date.day;
    if (hour != nullptr) *hour = h;
    if (minute != nullptr) *minute = m;
    if (second != nullptr) *second = s;
}

extern "C" double TimeComps2ToUTC(int year, int month, int day, int hour, int minute, double second) {
    // Months beyond 1-12 carry into the year; days, hours, minutes and seconds are added as spans.
    const std::int64_t months = static_cast<std::int64_t>(month) - 1;
    const std::int64_t carry = months >= 0 ? months / 12 : -((11 - months) / 12);
    const std::int64_t y = static_cast<std::int64_t>(year) + carry;
    const int m = static_cast<int>(months - carry * 12) + 1;
    double first = 0.0;
    if (y > INT32_MAX || y < INT32_MIN || !day_of_month_start(static_cast<int>(y), m, first)) {
        set_error("TimeComps2ToUTC: year out of range.");
        return 0.0;
    }
    double days = first + (static_cast<double>(day) - 1.0);
    double seconds = static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 + second;
    if (std::isfinite(seconds) && !(seconds >= 0.0 && seconds < kSecondsPerDay)) {
        const double whole_days = std::floor(seconds / kSecondsPerDay);
        days += whole_days;
        seconds -= whole_days * kSecondsPerDay;
    }
    return days + seconds / kSecondsPerDay;
}

extern "C" void UTCToDTG15(double ds50UTC, char* dtg15) { write_ms_dtg("UTCToDTG15", ds50UTC, dtg15, 15); }

extern "C" void UTCToDTG17(double ds50UTC, char* dtg17) {
    write_dtg("UTCToDTG17", ds50UTC, 1e8, dtg17, [](const RoundedReading& r, char* text) {
        std::snprintf(text, SAAL_TEXT_LENGTH + 1, "%04d/%03d.%08lld", r.date.year, day_of_year(r.date),
                      static_cast<long long>(r.units));
    });
}

extern "C" void UTCToDTG19(double ds50UTC, char* dtg19) { write_ms_dtg("UTCToDTG19", ds50UTC, dtg19, 19); }

extern "C" void UTCToDTG20(double ds50UTC, char* dtg20) { write_ms_dtg("UTCToDTG20", ds50UTC, dtg20, 20); }

extern "C" double DTGToUTC(const char* dtg) {
    const std::string_view text =
        dtg != nullptr ? trim(std::string_view(dtg, strnlen(dtg, SAAL_TEXT_LENGTH))) : std::string_view();
    double value = 0.0;
    if (parse_dtg(text, value)) return value;
    set_error("DTGToUTC: unreadable date-time group '" + std::string(text) + "'.");
    return kUnreadableDtg;
}
