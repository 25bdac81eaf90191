// Time library operations: time scales, date-time groups, calendar components, Greenwich angles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "saal/lib.h"

namespace saal {

// Calendar components as the library gives and takes them.
struct TimeComps {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};

struct YearDays {
    std::int32_t year = 0;
    double day_of_year = 0.0;
};

// Day-count conversions; each hands its day count over unchanged and returns the library's value.
double tai_to_ut1(double ds50_tai);
double tai_to_utc(double ds50_tai);
double utc_to_tai(double ds50_utc);
double utc_to_ut1(double ds50_utc);
double utc_to_et(double ds50_utc);

// Day count of a DTG text (at most 512 bytes reach the library); unreadable text gives the library's value.
double dtg_to_utc(std::string_view dtg);
// DTG texts of a day count, untrimmed; empty where the library writes nothing.
std::string utc_to_dtg15(double ds50_utc);
std::string utc_to_dtg17(double ds50_utc);
std::string utc_to_dtg19(double ds50_utc);
std::string utc_to_dtg20(double ds50_utc);

YearDays utc_to_yr_days(double ds50_utc);
TimeComps utc_to_time_comps2(double ds50_utc);
double time_comps2_to_utc(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                          std::int32_t minute, double second);

// Greenwich angles (radians) of a UT1 day count.
double theta_grnwch_fk4(double ds50_ut1);
double theta_grnwch_fk5(double ds50_ut1);

// Loads a time-constants file; the whole path reaches the library, not cut at 512 bytes.
Result<void> tcon_load_file(const std::string& path);

}  // namespace saal
