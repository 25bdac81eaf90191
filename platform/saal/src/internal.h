// Internals shared by the stand-in libraries.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace saal_standin {

// The calling thread's last error text (what GetLastErrMsg returns).
void set_error(std::string_view text);
const std::string& last_error();

// Opens the file a load function reads; on failure sets "<function>: ..." as the last error.
bool open_input(const char* function, const char* path, std::ifstream& in);

// Day counts since 1950: 1950-01-01T00:00 is day 1.0, i.e. Julian date - 2433281.5.
inline constexpr double kJdOfDs50Zero = 2433281.5;
inline constexpr double kMjdOfDs50Zero = kJdOfDs50Zero - 2400000.5;  // 33281.0

// One row of a loaded time-constants file, valid from its date on.
struct TimeConstantRow {
    double ds50;            // UTC day count of the row's date (00:00)
    double tai_minus_utc;   // seconds
    double ut1_minus_utc;   // seconds
    double xp;              // polar motion, arcseconds
    double yp;              // arcseconds
};

// The loaded table, sorted by date; null when no file has been loaded.
std::shared_ptr<const std::vector<TimeConstantRow>> time_constants();

// Polar motion (arcseconds) at a UTC day count, from the loaded table; 0 without one.
void polar_motion(double ds50_utc, double& xp_arcsec, double& yp_arcsec);

// The planetary ephemeris file registered by JplSetParameters, and its span (UTC day counts).
struct JplRegistration {
    std::string path;
    double start = 0.0;
    double stop = 0.0;
};
JplRegistration jpl_registration();

// One element set of the element-set table (tle.cpp): its value array and text fields.
struct TleRecord {
    std::array<double, 64> values{};
    std::string text_fields;
};
// The element set of a key, or null.
std::shared_ptr<const TleRecord> find_tle(int64_t key);
// Drops a satellite's propagation entry (sgp4prop.cpp); run when its element set is removed.
void forget_sgp4_satellite(int64_t key);

// A new key for a loaded sensor or observation (sensor.cpp): unique in the process and above every
// satellite key, which count up from 1.
int64_t next_record_key();

}  // namespace saal_standin
