// Internals shared by the stand-in libraries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace saal_standin {

// WGS-72, the Earth model of every element-set computation in these libraries.
namespace wgs72 {
inline constexpr double kMu = 398600.8;      // km^3/s^2
inline constexpr double kRadius = 6378.135;  // km
inline constexpr double kJ2 = 0.001082616;
inline constexpr double kJ3 = -0.00000253881;
inline constexpr double kJ4 = -0.00000165597;
}  // namespace wgs72

// The calling thread's last error text (what GetLastErrMsg returns).
void set_error(std::string_view text);
const std::string& last_error();

// What InputFile::read_line found.
enum class LineRead { Line, End, TooLong, Failed };

// The file a load function reads, line by line. It is opened without blocking and only when it is a regular file,
// so that a FIFO without a writer, a directory or a device is refused at once rather than waited on or read.
class InputFile {
public:
    // Opens `path` (both texts must outlive the object); when that fails, is_open() is false and the last error
    // is "<function>: no file name given.", "<function>: cannot open '<path>': <reason>." with the system's
    // reason (strerror) or, for a FIFO, directory or device, "<function>: cannot open '<path>': not a regular
    // file.".
    InputFile(const char* function, const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Reads the next line into `line`, without its '\n'. A line of more than `limit` bytes is TooLong and reading
    // stops there, so that a file without line ends cannot fill the memory. A failed read is Failed, with the last
    // error "<function>: cannot read '<path>': <reason>.", never taken for the end of the file.
    LineRead read_line(std::string& line, std::size_t limit);

private:
    const char* function_;
    const char* path_;
    int fd_ = -1;
    std::array<char, 8192> buffer_;
    std::size_t next_ = 0, end_ = 0;  // the bytes of buffer_ not yet handed out
};
// The longest line of the sensor and time-constants files: longer ones are refused before they are read whole.
inline constexpr std::size_t kMaxTextLineBytes = 4096;

// Blanks that the text files may hold around their fields.
inline constexpr std::string_view kBlanks = " \t\r\n\f\v";
// `s` without the blanks around it.
inline std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The shortest text that reads back as `value` ("nan" and "inf" for those).
std::string shortest(double value);

// Days in a year of the Gregorian calendar.
inline int days_in_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366 : 365; }

// The year of a two-digit year (element-set lines, B3 cards, DTG15): 57-99 are 1957-1999, 00-56 2000-2056.
inline int year_of_two_digits(int yy) { return yy >= 57 ? 1900 + yy : 2000 + yy; }

// Day counts since 1950: 1950-01-01T00:00 is day 1.0, i.e. Julian date - 2433281.5.
inline constexpr double kJdOfDs50Zero = 2433281.5;
inline constexpr double kMjdOfDs50Zero = kJdOfDs50Zero - 2400000.5;  // 33281.0

// One row of a loaded time-constants file, valid from its date on.
struct TimeConstantRow {
    double ds50;           // UTC day count of the row's date (00:00)
    double tai_minus_utc;  // seconds
    double ut1_minus_utc;  // seconds
    double xp;             // polar motion, arcseconds
    double yp;             // arcseconds
};

// The loaded table, sorted by date; null when no file has been loaded. Reading it takes no lock while no load
// has replaced it since the calling thread last read it.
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

// Slots of an element set's value array (tle.cpp, sgp4prop.cpp), apart from the other libraries' slot names.
namespace tle_slot {
enum TleSlot : size_t {
    kNumber = 0,
    kEpoch = 1,
    kFirstDerivative = 2,  // types 0, 2; B-term of type 6
    kSecondDerivative = 3,
    kBStar = 4,  // types 0, 2; AGOM of type 6
    kType = 5,
    kElementSetNumber = 6,
    kInclination = 20,
    kRaan = 21,
    kEccentricity = 22,
    kArgumentOfPerigee = 23,
    kMeanAnomaly = 24,
    kMeanMotion = 25,
    kRevolutionNumber = 26,
    kBTerm4 = 32,
    kAgom4 = 38,
};
}  // namespace tle_slot

// Slots of a Keplerian element array (xa_kep of astrofunc.h): km, and degrees for the angles.
namespace kep_slot {
enum KepSlot : size_t {
    kSemiMajorAxis = 0,
    kEccentricity = 1,
    kInclination = 2,
    kMeanAnomaly = 3,
    kNode = 4,
    kArgumentOfPerigee = 5,
};
}  // namespace kep_slot

// Slots of Sgp4PropAll's output array (sgp4prop.cpp); the position, velocity and mean elements fill the three, three
// and six slots from theirs.
namespace sgp4_out_slot {
enum Sgp4OutSlot : size_t {
    kMinutesSinceEpoch = 0,
    kDs50Utc = 1,
    kPosition = 2,
    kVelocity = 5,
    kMeanElements = 15,  // a Keplerian element array
};
}  // namespace sgp4_out_slot

// One element set of the element-set table (tle.cpp): its value array and text fields.
struct TleRecord {
    std::array<double, 64> values{};
    std::string text_fields;
};
struct Sgp4Input;
// What the SGP4 model starts from for the value array of an element set of ephemeris type 0, 2 or 4 (sgp4prop.cpp).
Sgp4Input sgp4_input(const std::array<double, 64>& values);
// The element set of a key, or null.
std::shared_ptr<const TleRecord> find_tle(int64_t key);
// Drops a satellite's propagation entry (sgp4prop.cpp); run when its element set is removed.
void forget_sgp4_satellite(int64_t key);

// A new key for a loaded sensor or observation (sensor.cpp): unique in the process and above every
// satellite key, which count up from 1.
int64_t next_record_key();

}  // namespace saal_standin
