/*
 * Tests the saal time bindings: component and day-of-year round trips, time-scale conversions, the
 * four DTG text forms, empty text for values the library cannot format, the 512-byte cut on DTG
 * input, and time-constant file loading with its error text and long paths.
 */
#include "saal/timefunc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(TimeOperations, ComponentsComeBackInLibraryOrder) {
    const double ds50 = saal::time_comps2_to_utc(2024, 3, 5, 7, 8, 9.25);
    const saal::TimeComps c = saal::utc_to_time_comps2(ds50);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.hour, 7);
    EXPECT_EQ(c.minute, 8);
    EXPECT_NEAR(c.second, 9.25, 1e-6);
    // Day 65 is 31 + 29 + 5 in leap 2024, and 7 h 8 min 9.25 s is 25689.25 s, which is
    // 0.2973292824 of 86400 s.
    const saal::YearDays yd = saal::utc_to_yr_days(ds50);
    EXPECT_EQ(yd.year, 2024);
    EXPECT_NEAR(yd.day_of_year, 65.297329282406, 1e-11);
}

TEST(TimeOperations, ConversionsPassTheLibraryValues) {
    const double utc = 27093.25;
    // ET and TAI differ by the fixed 32.184 s. Their gap in days times 86400 must give that value
    // whatever the leap seconds are at this date.
    EXPECT_NEAR((saal::utc_to_et(utc) - saal::utc_to_tai(utc)) * 86400.0, 32.184, 1e-6);
    EXPECT_NEAR(saal::tai_to_utc(saal::utc_to_tai(utc)), utc, 1e-11);
    EXPECT_NEAR(saal::tai_to_ut1(saal::utc_to_tai(utc)), saal::utc_to_ut1(utc), 1e-11);
    EXPECT_GE(saal::theta_grnwch_fk4(utc), 0.0);
    EXPECT_NEAR(saal::theta_grnwch_fk5(25000.5), 1.4096489991112762, 1e-12);  // pyerfa gmst82
}

TEST(TimeOperations, DtgTextsRoundTrip) {
    const double ds50 = saal::time_comps2_to_utc(2024, 3, 5, 7, 8, 9.25);
    EXPECT_EQ(saal::utc_to_dtg15(ds50), "24065070809.250");
    EXPECT_EQ(saal::utc_to_dtg17(ds50), "2024/065.29732928");
    EXPECT_EQ(saal::utc_to_dtg19(ds50), "2024Mar05070809.250");
    EXPECT_EQ(saal::utc_to_dtg20(ds50), "2024/065 0708 09.250");
    EXPECT_NEAR(saal::dtg_to_utc(saal::utc_to_dtg20(ds50)), ds50, 1e-9);
}

TEST(TimeOperations, EmptyLibraryTextComesBackEmpty) {
    EXPECT_EQ(saal::utc_to_dtg20(std::nan("")), "");
    // Both a NaN and a day count of a billion come back as empty strings rather than malformed
    // text.
    EXPECT_EQ(saal::utc_to_dtg15(1e9), "");
}

TEST(TimeOperations, LongDtgTextReachesTheLibraryCutAt512Bytes) {
    const std::string dtg = "2024/065 0708 09.250";
    // The padding brings the text to exactly 512 bytes, so the appended junk starts at byte 512
    // and is cut away.
    const std::string padded = dtg + std::string(512 - dtg.size(), ' ');
    // Whole, the trailing text makes it unreadable; cut at 512 bytes only the padded group is left.
    EXPECT_EQ(saal::dtg_to_utc(padded + "junk"), saal::dtg_to_utc(dtg));
    // With the padding one byte shorter, the 'j' of the junk falls inside the first 512 bytes. The
    // text then fails to parse, the call answers 0.0, and the last error names DTGToUTC.
    EXPECT_EQ(saal::dtg_to_utc(padded.substr(1) + "junk"), 0.0);
    EXPECT_NE(saal::get_last_err_msg().find("DTGToUTC"), std::string::npos);
}

TEST(TimeOperations, TimeConstantsFileLoadReportsTheLibraryText) {
    const auto result = saal::tcon_load_file("/no/such/orvantis/time_constants.dat");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("cannot open"), std::string::npos);
}

TEST(TimeOperations, TimeConstantsPathIsNotCutAt512Bytes) {
    auto dir = std::filesystem::temp_directory_path() / ("orvantis-tcon-" + std::to_string(getpid()));
    const auto root = dir;
    while (dir.native().size() < 600) dir /= std::string(200, 'd');
    std::filesystem::create_directories(dir);
    const auto path = dir / "time_constants.dat";
    std::ofstream(path) << "ORVANTIS-TIME-CONSTANTS 1\n";  // no rows: the library keeps ERFA's values
    const auto result = saal::tcon_load_file(path.string());
    // The tree is removed before the check, so a failed load still leaves no directory behind.
    std::filesystem::remove_all(root);
    EXPECT_TRUE(result.ok()) << result.error();
}

}  // namespace
