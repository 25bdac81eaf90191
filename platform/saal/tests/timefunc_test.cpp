#include <erfa.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "last_error.h"
#include "mutation_fuzzer.h"
#include "saal_standin/saal.h"
#include "odd_files.h"

namespace {

// One second as a fraction of a day, since all day counts here are in days: a 37 s offset is 37 *
// kSecond, and a difference in days times 86400 gives seconds.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Calendar fields in the order UTCToTimeComps2 and TimeComps2ToUTC take them, with fractional
// seconds.
struct Components {
    int year, month, day, hour, minute;
    double second;
};

// Value-initialised, so every field holds a defined value before the call.
Components components_of(double ds50) {
    Components c{};
    // Fills the struct from a day count; on non-finite or huge day counts the tests below expect
    // zeros in the fields.
    UTCToTimeComps2(ds50, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
    return c;
}

// Inverse of components_of: out-of-range fields are carried into the next larger unit rather than
// refused.
double ds50_of(const Components& c) { return TimeComps2ToUTC(c.year, c.month, c.day, c.hour, c.minute, c.second); }

// Replaces the loaded time constants for one test; an empty table behaves as no file at all.
class TimeConstants : public ::testing::Test {
protected:
    // A file with only its header loads as an empty table, so the next test starts as if no file
    // had been loaded.
    void TearDown() override { load("ORVANTIS-TIME-CONSTANTS 1\n"); }
    // ASSERT inside a helper ends only this helper, not the test; the library's last error text is
    // attached to the failure.
    void load(const std::string& contents) { ASSERT_EQ(try_load(contents), 0) << last_error(); }
    // The status of loading `contents`; the error text names the file as `kPath`.
    static int try_load(const std::string& contents) {
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before TConLoadFile opens it.
        std::ofstream(kPath) << contents;
        const int status = TConLoadFile(kPath.c_str());
        // Removed whatever the status, so no refused file lingers; a table that loaded stays in
        // memory.
        std::filesystem::remove(kPath);
        return status;
    }
    // Named after the process id in the system temp directory, so test binaries running side by
    // side use different files; the expected error texts end with this path.
    static inline const std::string kPath =
        (std::filesystem::temp_directory_path() / ("orvantis-tcon-" + std::to_string(getpid()))).string();
};

// Day counts checked with astropy.time (Time(iso, scale='utc'), jd - 2433281.5).
TEST(TimeFunc, CalendarAndDayCountAgreeWithAstropy) {
    struct Case {
        Components c;
        double ds50;
    };
    // Each ds50 is the Julian date minus 2433281.5: 2000-01-01 12:00 is JD 2451545.0, giving
    // 18263.5, and 1950-01-01 00:00 is JD 2433282.5, giving 1.0.
    const Case cases[] = {
        {{1950, 1, 1, 0, 0, 0.0}, 1.0},
        {{2000, 1, 1, 12, 0, 0.0}, 18263.5},
        {{1965, 6, 15, 6, 0, 0.0}, 5645.25},
        {{2024, 3, 5, 7, 8, 9.25}, 27093.297329282406},
    };
    for (const auto& k : cases) {
        // 1e-11 days is below one microsecond (1e-11 * 86400 = 8.64e-7 s).
        EXPECT_NEAR(ds50_of(k.c), k.ds50, 1e-11) << k.ds50;
        const Components back = components_of(k.ds50);
        EXPECT_EQ(back.year, k.c.year);
        EXPECT_EQ(back.month, k.c.month);
        EXPECT_EQ(back.day, k.c.day);
        EXPECT_EQ(back.hour, k.c.hour);
        EXPECT_EQ(back.minute, k.c.minute);
        // Seconds come from the fractional day, so they are compared to a microsecond rather than
        // exactly.
        EXPECT_NEAR(back.second, k.c.second, 1e-6);
    }
    // Day of year 1.0 is the start of January 1, so YrDaysToUTC must equal the midnight day count
    // exactly.
    EXPECT_EQ(YrDaysToUTC(1960, 1.0), ds50_of({1960, 1, 1, 0, 0, 0.0}));
}

TEST(TimeFunc, DayOfYear) {
    int year = 0;
    double doy = 0.0;
    // 2024 is a leap year, so December 31 is day 366 and 18:00 adds 0.75, giving 366.75.
    UTCToYrDays(ds50_of({2024, 12, 31, 18, 0, 0.0}), &year, &doy);
    EXPECT_EQ(year, 2024);
    EXPECT_DOUBLE_EQ(doy, 366.75);
    // Day count 1.0 is the very start of 1950, day of year 1.0.
    UTCToYrDays(1.0, &year, &doy);
    EXPECT_EQ(year, 1950);
    EXPECT_EQ(doy, 1.0);
}

TEST(TimeFunc, OutOfRangeComponentsAreCarried) {
    struct Case {
        Components given, same_as;
    };
    // Months beyond 1 to 12 shift the year in steps of 12 (month -11 of 2024 is January 2023,
    // month 25 is January 2026); day 30 of February 2024 is March 1, day 0 of March is February
    // 29, and 23:59 plus 75.5 s is 00:00:15.5 of the next year.
    const Case cases[] = {
        {{2024, 13, 1, 0, 0, 0.0}, {2025, 1, 1, 0, 0, 0.0}},      {{2024, 0, 1, 0, 0, 0.0}, {2023, 12, 1, 0, 0, 0.0}},
        {{2024, -11, 1, 0, 0, 0.0}, {2023, 1, 1, 0, 0, 0.0}},     {{2024, 25, 1, 0, 0, 0.0}, {2026, 1, 1, 0, 0, 0.0}},
        {{2024, 2, 30, 0, 0, 0.0}, {2024, 3, 1, 0, 0, 0.0}},      {{2024, 3, 0, 0, 0, 0.0}, {2024, 2, 29, 0, 0, 0.0}},
        {{2023, 12, 31, 23, 59, 75.5}, {2024, 1, 1, 0, 0, 15.5}}, {{2024, 1, 1, 48, 0, 0.0}, {2024, 1, 3, 0, 0, 0.0}},
        {{2024, 1, 1, 0, 0, -1.5}, {2023, 12, 31, 23, 59, 58.5}},
    };
    // Compared for exact equality: the carried form and the normal form must reach the same bits.
    for (const auto& k : cases) EXPECT_EQ(ds50_of(k.given), ds50_of(k.same_as)) << k.given.month;
}

TEST(TimeFunc, NonFiniteAndHugeValuesAreHandled) {
    // NaN seconds give a NaN day count and infinite seconds give infinity, rather than a clamped
    // value.
    EXPECT_TRUE(std::isnan(TimeComps2ToUTC(2024, 1, 1, 0, 0, std::nan(""))));
    EXPECT_EQ(TimeComps2ToUTC(2024, 1, 1, 0, 0, kInf), kInf);
    // Every component at INT_MAX still gives a finite number, so the carrying does not overflow
    // into inf.
    EXPECT_TRUE(std::isfinite(TimeComps2ToUTC(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1e300)));
    // The month carries the year below the calendar's range.
    EXPECT_EQ(TimeComps2ToUTC(2024, INT_MIN, INT_MIN, INT_MIN, INT_MIN, -1e300), 0.0);
    // Cleared first, so the check below sees only the text this call sets.
    saal_standin::set_error("");
    EXPECT_EQ(TimeComps2ToUTC(INT_MIN, 1, 1, 0, 0, 0.0), 0.0);
    EXPECT_NE(last_error().find("year out of range"), std::string::npos);

    // Each value that has no calendar date must give zeroed outputs from both component
    // conversions.
    for (double bad : {std::nan(""), kInf, -kInf, 1e300, -1e300}) {
        const Components c = components_of(bad);
        EXPECT_EQ(c.year, 0);
        EXPECT_EQ(c.month, 0);
        EXPECT_EQ(c.second, 0.0);
        // Started at 7 so that outputs left unwritten would fail the checks.
        int year = 7;
        double doy = 7.0;
        UTCToYrDays(bad, &year, &doy);
        EXPECT_EQ(year, 0);
        EXPECT_EQ(doy, 0.0);
    }
    // The scale conversions pass NaN through and keep infinity.
    EXPECT_TRUE(std::isnan(UTCToTAI(std::nan(""))));
    EXPECT_TRUE(std::isnan(TAIToUTC(std::nan(""))));
    EXPECT_TRUE(std::isnan(TAIToUT1(std::nan(""))));
    EXPECT_EQ(UTCToET(kInf), kInf);
}

TEST(TimeFunc, FractionJustBelowADayDoesNotShowAFullDay) {
    // The largest double below 25001.0: splitting it naively could round to 24 h or to 60 s.
    const double almost = std::nextafter(25001.0, 0.0);
    const Components c = components_of(almost);
    EXPECT_LT(c.second, 60.0);
    EXPECT_LT(c.hour, 24);
}

// TAI - UTC checked with pyerfa: erfa.dat gives 36 s on 2016-12-31 and 37 s from 2017-01-01.
TEST(TimeFunc, LeapSecondAtTheEndOf2016) {
    const double midnight = ds50_of({2017, 1, 1, 0, 0, 0.0});
    // One second before midnight is still 2016-12-31, where TAI - UTC is 36 s.
    EXPECT_NEAR((UTCToTAI(midnight - kSecond) - (midnight - kSecond)) * 86400.0, 36.0, 1e-6);
    EXPECT_NEAR((UTCToTAI(midnight) - midnight) * 86400.0, 37.0, 1e-6);
    // ET adds the fixed 32.184 s between TT and TAI to TAI - UTC, so 69.184 s in total.
    EXPECT_NEAR((UTCToET(midnight) - midnight) * 86400.0, 37.0 + 32.184, 1e-6);

    // The inverse holds on both sides of the leap, also within the 37 s where TAI is past midnight.
    for (int k = -40; k <= 40; ++k) {
        const double utc = midnight + k * 0.25 * kSecond;
        EXPECT_NEAR(TAIToUTC(UTCToTAI(utc)), utc, 1e-11) << k;
    }
    // TAI 00:00:36 to 00:00:37 is the inserted second 23:59:60: UTC stands at midnight.
    for (double s : {36.0, 36.5, 36.999}) EXPECT_EQ(TAIToUTC(midnight + s * kSecond), midnight) << s;
    // 37.25 s of TAI past midnight, less the new 37 s offset, is 0.25 s of UTC.
    EXPECT_NEAR(TAIToUTC(midnight + 37.25 * kSecond), midnight + 0.25 * kSecond, 1e-11);
    // 35.75 s of TAI past midnight, less the old 36 s offset, is 23:59:59.75 of the old day.
    EXPECT_NEAR(TAIToUTC(midnight + 35.75 * kSecond), midnight - 0.25 * kSecond, 1e-11);
}

// The drift of the 1960s, against pyerfa: erfa.dat(1965, 6, 15, 0.25) = 3.854294.
TEST(TimeFunc, DriftBefore1972) {
    const double utc = 5645.25;  // 1965-06-15T06:00
    // Before 1972 TAI - UTC is a drifting offset with fractions of a second, not a whole count.
    EXPECT_NEAR((UTCToTAI(utc) - utc) * 86400.0, 3.854294, 1e-6);
    EXPECT_NEAR(TAIToUTC(UTCToTAI(utc)), utc, 1e-11);
    // Around the offset changes of 1961-08-01 (-0.05 s) and 1968-02-01 (-0.1 s), ERFA's own values.
    for (const Components c :
         {Components{1961, 8, 1, 0, 0, 0.0}, Components{1968, 2, 1, 0, 0, 0.0}, Components{1966, 1, 1, 0, 0, 0.0}}) {
        // Probes at ±1 s and ±0.01 s catch an offset step that falls on the wrong side of its
        // date.
        for (double s : {-1.0, -0.01, 0.0, 0.01, 1.0}) {
            const double u = ds50_of(c) + s * kSecond;
            // The whole day is split off so that eraJd2cal gets the date and eraDat gets the
            // fraction of that day.
            const double day = std::floor(u);
            double dat = 0.0;
            int y, m, d;
            double fd;
            // The Julian date is given to ERFA as two parts, 2433281.5 plus the whole day count,
            // which keeps the fraction exact.
            eraJd2cal(2433281.5, day, &y, &m, &d, &fd);
            eraDat(y, m, d, u - day, &dat);
            EXPECT_NEAR((UTCToTAI(u) - u) * 86400.0, dat, 1e-6) << c.year << " " << s;
        }
    }
    // Before 1960 there is no offset.
    EXPECT_EQ(UTCToTAI(100.25), 100.25);
}

TEST(TimeFunc, WithoutAFileUt1IsUtc) {
    for (double u : {5645.25, 25000.5, 27093.2965}) {
        // Without a file UT1 - UTC is zero, so UT1 equals UTC bit for bit.
        EXPECT_EQ(UTCToUT1(u), u);
        EXPECT_NEAR(TAIToUT1(UTCToTAI(u)), u, 1e-11);
    }
    // Started at 1.0, so zeros prove polar_motion wrote them.
    double xp = 1.0, yp = 1.0;
    saal_standin::polar_motion(25000.5, xp, yp);
    EXPECT_EQ(xp, 0.0);
    EXPECT_EQ(yp, 0.0);
}

TEST_F(TimeConstants, FileGivesUt1LeapSecondsAndPolarMotion) {
    // The last row gives no polar motion, which the checks below read as zeros.
    load(
        "ORVANTIS-TIME-CONSTANTS 1\n"
        "# date       TAI-UTC UT1-UTC  xp    yp\n"
        "2016-07-01  36  -0.1   0.2   0.4\n"
        "2017-01-01  37   0.6   0.4   0.2\n"
        "2017-07-01  37   0.3\n");
    const double jul = ds50_of({2016, 7, 1, 0, 0, 0.0});
    const double jan = ds50_of({2017, 1, 1, 0, 0, 0.0});
    // At a row the file's values hold exactly.
    EXPECT_NEAR((UTCToUT1(jul) - jul) * 86400.0, -0.1, 1e-6);
    EXPECT_NEAR((UTCToUT1(jan) - jan) * 86400.0, 0.6, 1e-6);
    // Half way, UT1 - TAI is interpolated: (-36.1 + -36.4) / 2 = -36.25, plus 36 s.
    const double mid = (jul + jan) / 2.0;
    EXPECT_NEAR((UTCToUT1(mid) - mid) * 86400.0, -0.25, 1e-6);
    EXPECT_NEAR((TAIToUT1(UTCToTAI(mid)) - mid) * 86400.0, -0.25, 1e-6);
    double xp = 0.0, yp = 0.0;
    // Polar motion is interpolated too: xp is (0.2 + 0.4) / 2 and yp is (0.4 + 0.2) / 2, both 0.3.
    saal_standin::polar_motion(mid, xp, yp);
    EXPECT_NEAR(xp, 0.3, 1e-12);
    EXPECT_NEAR(yp, 0.3, 1e-12);
    // After the last row its values are held; a row without polar motion has zeros.
    const double later = ds50_of({2019, 1, 1, 0, 0, 0.0});
    EXPECT_NEAR((UTCToUT1(later) - later) * 86400.0, 0.3, 1e-6);
    saal_standin::polar_motion(later, xp, yp);
    // That last row has no polar motion, so zero is held as well.
    EXPECT_EQ(xp, 0.0);
    // Before the first row: ERFA's leap seconds, no UT1 - UTC.
    const double before = ds50_of({2010, 1, 1, 0, 0, 0.0});
    // 2010 lies before the first row, so no UT1 - UTC applies, while TAI - UTC comes from ERFA's
    // leap seconds (34 s).
    EXPECT_EQ(UTCToUT1(before), before);
    EXPECT_NEAR((UTCToTAI(before) - before) * 86400.0, 34.0, 1e-6);
}

// A row that would give NaN frames or a UT1 beyond what leap seconds allow fails the file; the table loaded before
// stays in force.
TEST_F(TimeConstants, RowsWithoutAFiniteUt1OrPolarMotionAreRefused) {
    load("ORVANTIS-TIME-CONSTANTS 1\n2024-01-01 37 0.5\n");
    // Day 27093.25 is 2024-03-05 06:00, after the only row loaded above.
    const double t = 27093.25;
    const double before = UTCToUT1(t);
    // The text given when a row does not match the row grammar; this includes NaN, infinity,
    // overflowing values and xp given without yp.
    const std::string form = "expected 'YYYY-MM-DD TAI-UTC UT1-UTC [xp yp]'";
    struct Case {
        const char* row;
        std::string says;
    };
    const Case cases[] = {
        {"2016-07-01 36 -1.1e307", "UT1-UTC of -1.1e+307 s is not below 1 s in size"},
        {"2016-07-01 36 1.0", "UT1-UTC of 1 s is not below 1 s in size"},
        {"2016-07-01 36 -1.0 0.1 0.2", "UT1-UTC of -1 s is not below 1 s in size"},
        {"2016-07-01 36 nan", form},
        {"2016-07-01 36 inf", form},
        {"2016-07-01 36 0.1 nan 0.2", form},
        {"2016-07-01 36 0.1 0.1 -inf", form},
        {"2016-07-01 36 0.1 1e400 0.2", form},
        {"2016-07-01 36 0.1 0.2", form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_NE(try_load("ORVANTIS-TIME-CONSTANTS 1\n# rows\n" + std::string(c.row) + "\n"), 0);
        // The error text names the function, the line, the reason and the file path.
        EXPECT_EQ(last_error(), "TConLoadFile: line 3: " + c.says + " in " + kPath);
        // The UT1 value from the table loaded before is unchanged after each refusal.
        EXPECT_EQ(UTCToUT1(t), before);
    }
    // Values just inside each bound load.
    load("ORVANTIS-TIME-CONSTANTS 1\n2016-07-01 36 -0.9999999 1.9999999 -1.9999999\n");
    const double mid2016 = ds50_of({2016, 8, 1, 0, 0, 0.0});
    EXPECT_NEAR((UTCToUT1(mid2016) - mid2016) * 86400.0, -0.9999999, 1e-6);
}

// TAI - UTC stays below 100 s and each polar motion coordinate below 2 arcseconds in size, as UT1 - UTC stays below
// 1 s: a row beyond them fails the file, naming the first such value, and the table loaded before stays in force.
TEST_F(TimeConstants, ValuesNoEarthOrientationHasAreRefused) {
    load("ORVANTIS-TIME-CONSTANTS 1\n2024-01-01 37 0.5 0.1 0.3\n");
    // Snapshot of the table in force, compared after each refusal to show it was not replaced.
    const auto in_force = saal_standin::time_constants();
    const double t = 27093.25;
    const double tai = UTCToTAI(t);
    double xp = 0.0, yp = 0.0;
    saal_standin::polar_motion(t, xp, yp);
    struct Case {
        const char* row;
        const char* says;
    };
    const Case cases[] = {
        {"2016-07-01 1e300 0.1", "TAI-UTC of 1e+300 s is not below 100 s in size"},
        {"2016-07-01 100 0.1", "TAI-UTC of 100 s is not below 100 s in size"},
        {"2016-07-01 -100.5 0.1 0.2 0.3", "TAI-UTC of -100.5 s is not below 100 s in size"},
        {"2016-07-01 36 0.1 1e300 0.3", "xp of 1e+300 arcsec is not below 2 arcsec in size"},
        {"2016-07-01 36 0.1 -2 0.3", "xp of -2 arcsec is not below 2 arcsec in size"},
        {"2016-07-01 36 0.1 0.2 2", "yp of 2 arcsec is not below 2 arcsec in size"},
        {"2016-07-01 36 0.1 0.2 -1e300", "yp of -1e+300 arcsec is not below 2 arcsec in size"},
        // The first value out of bounds in column order is named.
        {"2016-07-01 1e300 5 1e300 1e300", "TAI-UTC of 1e+300 s is not below 100 s in size"},
        {"2016-07-01 36 0.1 3 -3", "xp of 3 arcsec is not below 2 arcsec in size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A valid first row comes before the bad one, so a refused file that holds good rows still
        // changes nothing.
        EXPECT_NE(try_load("ORVANTIS-TIME-CONSTANTS 1\n2016-01-01 36 0.1 0.2 0.3\n" + std::string(c.row) + "\n"),
                  0);
        EXPECT_EQ(last_error(), "TConLoadFile: line 3: " + std::string(c.says) + " in " + kPath);
        EXPECT_EQ(saal_standin::time_constants(), in_force);
        EXPECT_EQ(UTCToTAI(t), tai);
        double now_xp = 0.0, now_yp = 0.0;
        saal_standin::polar_motion(t, now_xp, now_yp);
        EXPECT_EQ(now_xp, xp);
        EXPECT_EQ(now_yp, yp);
    }
    // Just inside the bounds, and the fractional TAI - UTC of 1961, are taken.
    load(
        "ORVANTIS-TIME-CONSTANTS 1\n"
        "1961-01-01 1.4228180 0.0\n"
        "2016-07-01 -99.999 0.1 -1.999 1.999\n"
        "2017-07-01 99.999 0.1 1.999 -1.999\n");
    const double jan1961 = ds50_of({1961, 1, 1, 0, 0, 0.0});
    // A fractional TAI - UTC is taken as given, as the 1961 offsets need.
    EXPECT_NEAR((UTCToTAI(jan1961) - jan1961) * 86400.0, 1.4228180, 1e-6);
    const double jul2017 = ds50_of({2017, 7, 1, 0, 0, 0.0});
    EXPECT_NEAR((UTCToTAI(jul2017) - jul2017) * 86400.0, 99.999, 1e-6);
    saal_standin::polar_motion(jul2017, xp, yp);
    EXPECT_EQ(xp, 1.999);
    EXPECT_EQ(yp, -1.999);
}

TEST_F(TimeConstants, LinesLongerThan4096BytesAreRefusedUnread) {
    // '#' plus 4095 characters makes a 4096-byte line, which is still read.
    EXPECT_EQ(try_load("ORVANTIS-TIME-CONSTANTS 1\n#" + std::string(4095, 'x') + "\n2016-07-01 36 0.1\n"), 0)
        << last_error();
    // One more character makes a 4097-byte line, which is refused.
    EXPECT_NE(try_load("ORVANTIS-TIME-CONSTANTS 1\n#" + std::string(4096, 'x') + "\n2016-07-01 36 0.1\n"), 0);
    EXPECT_EQ(last_error(), "TConLoadFile: line 2: the line is longer than 4096 bytes in " + kPath);
    const odd_files::Scratch scratch;
    // A scratch file from odd_files whose first line, as the expected text shows, is longer than
    // the limit.
    EXPECT_NE(TConLoadFile(scratch.zeros().c_str()), 0);
    EXPECT_EQ(last_error(), "TConLoadFile: line 1: the line is longer than 4096 bytes in " + scratch.zeros());
}

TEST_F(TimeConstants, FuzzedFilesLoadSoundlyOrNameTheirLine) {
    const std::string seed =
        "ORVANTIS-TIME-CONSTANTS 1\n"
        "# date       TAI-UTC  UT1-UTC   xp       yp\n"
        "1972-01-01   10      -0.04     0.1      0.2\n"
        "2016-07-01   36      -0.1      0.2      0.4\n"
        "\n"
        "2017-01-01   37       0.6      0.4      0.2\n"
        "2017-07-01   37       0.3\n";
    load(seed);
    // Probe dates: before the table, half a day before its first row, half a second before the
    // 2017 leap, at it, between rows, and far after the last row.
    const double days[] = {ds50_of({1960, 1, 1, 0, 0, 0.0}),      ds50_of({1972, 1, 1, 0, 0, 0.0}) - 0.5,
                           ds50_of({2016, 12, 31, 23, 59, 59.5}), ds50_of({2017, 1, 1, 0, 0, 0.0}),
                           ds50_of({2017, 3, 1, 0, 0, 0.0}),      ds50_of({2050, 1, 1, 0, 0, 0.0})};
    // A refused file leaves the table loaded last in force.
    auto in_force = saal_standin::time_constants();
    // The first lambda reports whether the table still equals the one last accepted; the second
    // checks each table that loaded.
    mutation_fuzzer::fuzz_file(
        5, seed, TConLoadFile, "TConLoadFile", [&] { return saal_standin::time_constants() == in_force; },
        [&](const std::string& what) {
            // Remembered so later refusals are compared against the newest accepted table.
            in_force = saal_standin::time_constants();
            ASSERT_TRUE(in_force) << what;
            // The fixed probe dates plus, below, a quarter day after each row's date.
            std::vector<double> checked(std::begin(days), std::end(days));
            for (size_t i = 0; i < in_force->size(); ++i) {
                const auto& row = (*in_force)[i];
                EXPECT_TRUE(std::isfinite(row.ds50) && std::isfinite(row.tai_minus_utc)) << what;
                EXPECT_TRUE(std::isfinite(row.xp) && std::isfinite(row.yp)) << what;
                if (i > 0) {
                    // Rows are held in strictly increasing date order, with no duplicate dates.
                    EXPECT_GT(row.ds50, (*in_force)[i - 1].ds50) << what;
                }
                // At its date a row's UT1 - UTC holds, within a second.
                EXPECT_LT(std::fabs(UTCToUT1(row.ds50) - row.ds50) * 86400.0, 1.0 + 1e-6) << what;
                checked.push_back(row.ds50 + 0.25);
            }
            for (double t : checked) {
                double xp = 0.0, yp = 0.0;
                saal_standin::polar_motion(t, xp, yp);
                const double tai = UTCToTAI(t);
                // Every conversion and both polar motion angles must be finite at every probe.
                for (double x : {tai, TAIToUTC(tai), UTCToUT1(t), TAIToUT1(tai), UTCToET(t), xp, yp})
                    EXPECT_TRUE(std::isfinite(x)) << t << "\n" << what;
            }
        });
}

TEST_F(TimeConstants, FileLeapSecondsReplaceErfas) {
    // A file that moves the 2017 leap second to 2018 (as a test fixture, not a real table).
    load("ORVANTIS-TIME-CONSTANTS 1\n2016-01-01 36 0\n2018-01-01 37 0\n");
    const double mid2017 = ds50_of({2017, 7, 1, 0, 0, 0.0});
    // The file's table replaces ERFA's leap seconds: in mid-2017 the file still says 36 s, where
    // ERFA would give 37 s.
    EXPECT_NEAR((UTCToTAI(mid2017) - mid2017) * 86400.0, 36.0, 1e-6);
    const double jan2018 = ds50_of({2018, 1, 1, 0, 0, 0.0});
    // TAI 36.5 s past 2018 midnight falls in the second the file inserts, so UTC stands at
    // midnight.
    EXPECT_EQ(TAIToUTC(jan2018 + 36.5 * kSecond), jan2018);
    EXPECT_NEAR(TAIToUTC(UTCToTAI(jan2018 + kSecond)), jan2018 + kSecond, 1e-11);
}

// The threads of these tests read the table while the test's thread loads other tables.
class TimeConstantsThreads : public TimeConstants {
protected:
    // Header only: no UT1 - UTC and no polar motion.
    static inline const std::string kEmpty = "ORVANTIS-TIME-CONSTANTS 1\n";
    // One 2024 row, so at 2024-03-05 it changes UT1 and both polar motion angles against the empty
    // table.
    static inline const std::string kTable = "ORVANTIS-TIME-CONSTANTS 1\n2024-01-01 37 0.5 0.25 -0.5\n";
};

// Readers on several threads see either table whole while another thread replaces it: a conversion that reads the
// table twice (TAI - UTC and UT1 - UTC) or polar motion (both angles) gives the value of one table, never a mix.
TEST_F(TimeConstantsThreads, ConversionsRunWhileATableIsLoaded) {
    const double t = 27093.25;
    struct Reading {
        double ut1, tai_to_ut1, xp, yp;
        bool operator==(const Reading&) const = default;
    };
    // One reading of both UT1 conversions and both angles under the table in force.
    const auto read = [t] {
        Reading r{UTCToUT1(t), TAIToUT1(t), 0.0, 0.0};
        saal_standin::polar_motion(t, r.xp, r.yp);
        return r;
    };
    // The two tables must differ in every reading; otherwise a torn read could not be told apart
    // from a whole one.
    const Reading without = read();
    load(kTable);
    const Reading with = read();
    ASSERT_NE(with.ut1, without.ut1);
    ASSERT_NE(with.tai_to_ut1, without.tai_to_ut1);
    ASSERT_NE(with.xp, without.xp);
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    // Four readers with 20000 rounds each overlap the 50 loads below.
    for (int k = 0; k < 4; ++k)
        readers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                const double ut1 = UTCToUT1(t);
                // t is passed here as a TAI day count.
                const double tai_to_ut1 = TAIToUT1(t);
                double xp = 0.0, yp = 0.0;
                saal_standin::polar_motion(t, xp, yp);
                if (ut1 != with.ut1 && ut1 != without.ut1) ++bad;
                if (tai_to_ut1 != with.tai_to_ut1 && tai_to_ut1 != without.tai_to_ut1) ++bad;
                // Both angles must come from the same table: a matching xp with the other table's
                // yp counts as bad.
                if (!(xp == with.xp && yp == with.yp) && !(xp == without.xp && yp == without.yp)) ++bad;
            }
        });
    // Alternates between the two tables while the readers run.
    for (int i = 0; i < 50; ++i) load(i % 2 ? kTable : kEmpty);
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad, 0);
}

// Once a load has returned, the next conversion of every thread reads the new table, whatever table the thread
// read before. The loads and the readers take turns: each round loads the other table, then every reader
// converts once before the next load.
TEST_F(TimeConstantsThreads, EveryThreadReadsTheTableOfTheLastLoad) {
    const double t = 27093.25;
    const std::string tables[2] = {kEmpty, kTable};
    double expected[2] = {};
    for (int k = 0; k < 2; ++k) {
        load(tables[k]);
        // Summing TAI and UT1 makes the expected value depend on both lookups at once.
        expected[k] = UTCToTAI(t) + UTCToUT1(t);
    }
    ASSERT_NE(expected[0], expected[1]);
    constexpr int kReaders = 4;
    constexpr int kRounds = 200;
    // -1 means no round has been loaded yet.
    std::atomic<int> round{-1};
    std::atomic<int> acknowledged{0};
    std::atomic<int> stale{0};
    std::vector<std::thread> readers;
    for (int k = 0; k < kReaders; ++k)
        readers.emplace_back([&] {
            // Each reader stops after acknowledging the last round, kRounds - 1.
            for (int seen = -1; seen + 1 < kRounds;) {
                // The acquire pairs with the release store below, so the load that came before the
                // store happens before this reader's conversions.
                const int r = round.load(std::memory_order_acquire);
                // No new round yet: yield and poll again.
                if (r == seen) {
                    std::this_thread::yield();
                    continue;
                }
                // Round r loaded tables[r % 2], so any other value read from the table is stale.
                if (UTCToTAI(t) + UTCToUT1(t) != expected[r % 2]) ++stale;
                seen = r;
                // Each reader acknowledges each round once, since the loader waits for all of them
                // before it loads again.
                acknowledged.fetch_add(1, std::memory_order_release);
            }
        });
    for (int r = 0; r < kRounds; ++r) {
        load(tables[r % 2]);
        round.store(r, std::memory_order_release);
        while (acknowledged.load(std::memory_order_acquire) < (r + 1) * kReaders) std::this_thread::yield();
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(stale, 0);
}

// GMST (IAU 1982) checked with pyerfa: erfa.gmst82(2433281.5, ds50).
TEST(TimeFunc, GreenwichAngles) {
    // Reference values for dates in 2018, 2024 and 2000.
    EXPECT_NEAR(ThetaGrnwchFK5(25000.5), 1.4096489991112762, 1e-12);
    EXPECT_NEAR(ThetaGrnwchFK5(27093.2965), 4.717036898917343, 1e-12);
    EXPECT_NEAR(ThetaGrnwchFK5(18263.0), 1.744767163330613, 1e-12);
    // The linear formula follows GMST within 2e-5 rad from 1960 to 2040 and stays in [0, 2 pi).
    for (double ds50 = 3653.0; ds50 < 32873.0; ds50 += 97.37) {
        const double fk4 = ThetaGrnwchFK4(ds50);
        ASSERT_GE(fk4, 0.0);
        ASSERT_LT(fk4, 2.0 * M_PI);
        // std::remainder wraps the difference into [-pi, pi], so angles on either side of zero
        // compare as close.
        EXPECT_LT(std::fabs(std::remainder(fk4 - ThetaGrnwchFK5(ds50), 2.0 * M_PI)), 2e-5) << ds50;
    }
    // A negative day count is still brought into [0, 2 pi).
    const double negative = ThetaGrnwchFK4(-1000.3);
    EXPECT_GE(negative, 0.0);
    EXPECT_LT(negative, 2.0 * M_PI);
}

std::string dtg(void (*writer)(double, char*), double ds50) {
    char buffer[SAAL_TEXT_LENGTH + 1];
    // Filled with 'x' so the result holds only what the writer put before its terminator; an empty
    // string shows the writer terminated at position 0.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    writer(ds50, buffer);
    return buffer;
}

TEST(TimeFunc, DtgLayouts) {
    const double t = ds50_of({2024, 3, 5, 7, 8, 9.25});
    // Two-digit year, day of year, then hours, minutes and seconds: 2024-03-05 is day 31 + 29 + 5
    // = 65.
    EXPECT_EQ(dtg(UTCToDTG15, t), "24065070809.250");
    // Day fraction: 7:08:09.25 is 25689.25 s, and 25689.25 / 86400 = 0.29732928.
    EXPECT_EQ(dtg(UTCToDTG17, t), "2024/065.29732928");
    EXPECT_EQ(dtg(UTCToDTG19, t), "2024Mar05070809.250");
    EXPECT_EQ(dtg(UTCToDTG20, t), "2024/065 0708 09.250");
    // Rounded before splitting: no text shows 60 seconds.
    const double late = ds50_of({2023, 12, 31, 23, 59, 59.9996});
    EXPECT_EQ(dtg(UTCToDTG15, late), "24001000000.000");
    EXPECT_EQ(dtg(UTCToDTG17, late), "2024/001.00000000");
    EXPECT_EQ(dtg(UTCToDTG19, late), "2024Jan01000000.000");
    EXPECT_EQ(dtg(UTCToDTG20, late), "2024/001 0000 00.000");
    const double before = ds50_of({1999, 12, 31, 23, 59, 59.9994});
    // 59.9994 s rounds down to 59.999, so no carry.
    EXPECT_EQ(dtg(UTCToDTG15, before), "99365235959.999");
}

TEST(TimeFunc, DtgTextsReadBack) {
    void (*writers[])(double, char*) = {UTCToDTG15, UTCToDTG17, UTCToDTG19, UTCToDTG20};
    // DTG17 resolves 1e-8 day; the other three resolve one millisecond.
    const double resolution[] = {0.001 * kSecond, 1e-8, 0.001 * kSecond, 0.001 * kSecond};
    for (double t : {2923.0, 9000.123456789, 18263.5, 24472.99999999, 27093.297329282406, 38350.75}) {
        for (int i = 0; i < 4; ++i) {
            const std::string text = dtg(writers[i], t);
            const double back = DTGToUTC(text.c_str());
            // Reading back lands within half a resolution step of the original time.
            EXPECT_NEAR(back, t, resolution[i] / 2 + 1e-11) << text;
            // The time read back must write the same text again.
            EXPECT_EQ(dtg(writers[i], back), text);
        }
    }
    // Surrounding blanks, a newline and a lowercase month name are accepted.
    EXPECT_EQ(DTGToUTC("  2024mar05070809.250 \n"), DTGToUTC("2024Mar05070809.250"));
    // Two-digit years pivot at 57: 56 reads as 2056 and 57 as 1957.
    EXPECT_EQ(DTGToUTC("56001000000.000"), ds50_of({2056, 1, 1, 0, 0, 0.0}));
    EXPECT_EQ(DTGToUTC("57001000000.000"), ds50_of({1957, 1, 1, 0, 0, 0.0}));
}

TEST(TimeFunc, UnreadableDtgGivesZeroAndAnError) {
    for (const char* text :
         {"", "garbage", "2023/366 0000 00.000", "2024Foo05070809.250", "2024Feb30070809.250", "24065240000.000",
          "24065076009.250", "2024/065.2973292x", "2024/000 0000 00.000", "2024-03-05T07:08:09", "24065 070809.250"}) {
        saal_standin::set_error("");
        EXPECT_EQ(DTGToUTC(text), 0.0) << text;
        EXPECT_NE(last_error().find("DTGToUTC"), std::string::npos) << text;
    }
    // A null pointer also gives 0.
    EXPECT_EQ(DTGToUTC(nullptr), 0.0);
}

TEST(TimeFunc, DtgOutsideItsYearsIsEmpty) {
    for (double bad : {std::nan(""), -1e7, 1e7, kInf}) {
        saal_standin::set_error("");
        // A time outside the layout's years writes an empty text and sets an error naming the
        // writer.
        EXPECT_EQ(dtg(UTCToDTG20, bad), "");
        EXPECT_EQ(dtg(UTCToDTG17, bad), "");
        EXPECT_NE(last_error().find("UTCToDTG17"), std::string::npos);
    }
}

}  // namespace
