/*
 * Tests Epoch, a day count since 1950 tagged with a time system, against reference values and the
 * saal time functions. It covers conversion between systems and the texts of failed routes, ISO
 * and DTG reading and writing, Greenwich angles, arithmetic with TimeSpan and between epochs,
 * equality, debug text, hashing of epoch keys, and the effect of a loaded time-constants file.
 * Most tests build epochs straight from a day count or through the utc helper, then compare either
 * bit for bit or within a tolerance. The fixture at the end reloads the header-only table in
 * TearDown, so a UT1 offset loaded by one test cannot reach later tests.
 */
#include "time/epoch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <unordered_map>

#include "../support/time_constants.h"
#include "common/internal_failure.h"
#include "saal/timefunc.h"

namespace {

using orvantis::Epoch;
using orvantis::InternalFailure;
using orvantis::TimeComponents;
using orvantis::TimeSpan;
using orvantis::TimeSystem;

constexpr double kSecond = 1.0 / 86400.0;
// The four systems, for checks that must hold the same way in each one.
constexpr TimeSystem kSystems[] = {TimeSystem::UTC, TimeSystem::TAI, TimeSystem::UT1, TimeSystem::TT};

// Reads ISO text as a UTC epoch; from_iso throws InternalFailure on malformed text, so a bad
// literal fails the test by exception rather than by a wrong value.
Epoch utc(const char* iso) { return Epoch::from_iso(iso, TimeSystem::UTC); }

// Every route of to_system, from 2024-03-05T06:00 with no time-constants file: the offsets are those of
// pyerfa (TAI - UTC 37 s, TT - TAI 32.184 s) and UT1 = UTC; every other cell fails with its text.
TEST(EpochToSystem, RouteTable) {
    // One raw count is reused under every source tag, so each row reads the same number in a
    // different system.
    const double day = 27093.25;
    struct Cell {
        TimeSystem from, to;
        std::optional<double> offset_seconds;  // nullopt: the conversion fails
    };
    // All 16 ordered pairs; the rows that succeed are the diagonal, every route out of UTC, and
    // TAI to UTC or UT1. UTC to TT is 37 + 32.184 = 69.184 s.
    const Cell cells[] = {
        {TimeSystem::UTC, TimeSystem::UTC, 0.0},          {TimeSystem::UTC, TimeSystem::TAI, 37.0},
        {TimeSystem::UTC, TimeSystem::UT1, 0.0},          {TimeSystem::UTC, TimeSystem::TT, 69.184},
        {TimeSystem::TAI, TimeSystem::UTC, -37.0},        {TimeSystem::TAI, TimeSystem::TAI, 0.0},
        {TimeSystem::TAI, TimeSystem::UT1, -37.0},        {TimeSystem::TAI, TimeSystem::TT, std::nullopt},
        {TimeSystem::UT1, TimeSystem::UTC, std::nullopt}, {TimeSystem::UT1, TimeSystem::TAI, std::nullopt},
        {TimeSystem::UT1, TimeSystem::UT1, 0.0},          {TimeSystem::UT1, TimeSystem::TT, std::nullopt},
        {TimeSystem::TT, TimeSystem::UTC, std::nullopt},  {TimeSystem::TT, TimeSystem::TAI, std::nullopt},
        {TimeSystem::TT, TimeSystem::UT1, std::nullopt},  {TimeSystem::TT, TimeSystem::TT, 0.0},
    };
    for (const auto& cell : cells) {
        const auto result = Epoch{day, cell.from}.to_system(cell.to);
        const std::string route = std::string(to_string(cell.from)) + "->" + std::string(to_string(cell.to));
        // Failing rows check the exact message, so rewording it breaks this test.
        if (!cell.offset_seconds) {
            ASSERT_FALSE(result.ok()) << route;
            EXPECT_EQ(result.error(), "Conversion from " + std::string(to_string(cell.from)) + " to " +
                                          std::string(to_string(cell.to)) + " not implemented");
            continue;
        }
        ASSERT_TRUE(result.ok()) << route << ": " << result.error();
        EXPECT_EQ(result->time_system, cell.to) << route;
        // An identity conversion must return the count bit for bit, not just within the tolerance
        // below.
        if (cell.from == cell.to) {
            EXPECT_EQ(result->days_since_1950, day) << route;
        }
        // The day difference times 86400 gives seconds; near 27093 one double step is about
        // 3.6e-12 days, or 3e-7 s, so 1e-6 s allows for rounding.
        EXPECT_NEAR((result->days_since_1950 - day) * 86400.0, *cell.offset_seconds, 1e-6) << route;
    }
    // Ties the UTC to TT route to saal::utc_to_et exactly.
    EXPECT_EQ(Epoch({day, TimeSystem::UTC}).to_system(TimeSystem::TT)->days_since_1950, saal::utc_to_et(day));
}

// A conversion result of exactly -1.0 is reported as a failure, so even an identity conversion of
// -1.0 fails, in every system.
TEST(EpochToSystem, MinusOneIsTheLibraryFailureValue) {
    for (TimeSystem system : kSystems) {
        const auto same = Epoch{-1.0, system}.to_system(system);
        ASSERT_FALSE(same.ok());
        EXPECT_EQ(same.error(), "Conversion from " + std::string(to_string(system)) + " to " +
                                    std::string(to_string(system)) + " not implemented");
    }
    // Before 1960 TAI - UTC is 0, so the library answers -1.0 for this TAI count.
    const auto tai = Epoch{-1.0 + 1e-9, TimeSystem::TAI}.to_system(TimeSystem::UTC);
    // A count just above -1.0 converts, so only the exact value is treated as failure.
    EXPECT_TRUE(tai.ok());
    // With TAI - UTC zero here, the UTC result equals the input -1.0 and is read as the failure
    // value.
    EXPECT_EQ(Epoch({-1.0, TimeSystem::TAI}).to_system(TimeSystem::UTC).error(),
              "Conversion from TAI to UTC not implemented");
}

// TAI - UTC across the leap second at the end of 2016 and in 1965; calendar values of astropy.time.
TEST(EpochToSystem, LeapSecondsAndDriftAgreeWithAstropy) {
    struct Case {
        const char* utc;
        TimeSystem to;
        const char* text;
    };
    // Before the 2016 leap second TAI - UTC is 36 s, so 23:59:59 becomes 00:00:35; after it, 37 s.
    // TT adds 32.184 s more: 12:00:00 plus 68.184 s gives 12:01:08.184. In 1965 the drift gives
    // 3.854 s, and 3.854 + 32.184 = 36.038.
    const Case cases[] = {
        {"2016-12-31T23:59:59", TimeSystem::TAI, "2017-01-01T00:00:35.000"},
        {"2017-01-01T00:00:00", TimeSystem::TAI, "2017-01-01T00:00:37.000"},
        {"2016-12-31T12:00:00", TimeSystem::TT, "2016-12-31T12:01:08.184"},
        {"1965-06-15T06:00:00", TimeSystem::TAI, "1965-06-15T06:00:03.854"},
        {"1965-06-15T06:00:00", TimeSystem::TT, "1965-06-15T06:00:36.038"},
        {"2024-03-05T07:08:09.250", TimeSystem::TT, "2024-03-05T07:09:18.434"},
    };
    // The result is dereferenced without an ok check, and to_iso writes the calendar of the target
    // system.
    for (const auto& c : cases) EXPECT_EQ(utc(c.utc).to_system(c.to)->to_iso(), c.text) << c.utc;
    // Back from TAI, on both sides of the inserted second and inside it.
    const auto tai_to_utc = [](const char* tai) {
        return Epoch::from_iso(tai, TimeSystem::TAI).to_system(TimeSystem::UTC)->to_iso();
    };
    // 35.5 s TAI lies before the leap, where the offset is 36 s.
    EXPECT_EQ(tai_to_utc("2017-01-01T00:00:35.500"), "2016-12-31T23:59:59.500");
    // A TAI reading inside the inserted second maps onto the first instant of the new UTC day.
    EXPECT_EQ(tai_to_utc("2017-01-01T00:00:36.500"), "2017-01-01T00:00:00.000");
    EXPECT_EQ(tai_to_utc("2017-01-01T00:00:37.500"), "2017-01-01T00:00:00.500");
    // Six decimals of the 1965 offset bring the reading back to 06:00:00.000 at millisecond
    // precision.
    EXPECT_EQ(tai_to_utc("1965-06-15T06:00:03.854294"), "1965-06-15T06:00:00.000");
}

// to_iso rounds the seconds to the millisecond and carries into minute, hour, day, month and year:
// 59.9996 rounds up and 59.9994 does not. Leap years 2024 and 2000 reach 29 February, 2023 and
// 1900 do not, and a year below 1000 is padded to four digits.
TEST(EpochIso, Formatting) {
    struct Case {
        TimeComponents c;
        const char* text;
    };
    const Case cases[] = {
        {{2024, 3, 5, 7, 8, 9.25}, "2024-03-05T07:08:09.250"},
        {{2024, 3, 5, 7, 8, 5.25}, "2024-03-05T07:08:05.250"},
        {{2023, 12, 31, 23, 59, 59.9996}, "2024-01-01T00:00:00.000"},
        {{2023, 12, 31, 23, 59, 59.9994}, "2023-12-31T23:59:59.999"},
        {{2024, 2, 28, 23, 59, 59.9996}, "2024-02-29T00:00:00.000"},
        {{2023, 2, 28, 23, 59, 59.9996}, "2023-03-01T00:00:00.000"},
        {{1900, 2, 28, 23, 59, 59.9996}, "1900-03-01T00:00:00.000"},
        {{2000, 2, 28, 23, 59, 59.9996}, "2000-02-29T00:00:00.000"},
        {{2024, 4, 30, 23, 59, 59.9996}, "2024-05-01T00:00:00.000"},
        {{2024, 6, 1, 12, 59, 59.9997}, "2024-06-01T13:00:00.000"},
        {{2024, 6, 1, 12, 30, 59.9996}, "2024-06-01T12:31:00.000"},
        {{999, 1, 2, 3, 4, 5.0}, "0999-01-02T03:04:05.000"},
    };
    for (const auto& k : cases) {
        const Epoch epoch = Epoch::from_time_components(k.c, TimeSystem::UTC);
        EXPECT_EQ(epoch.to_iso(), k.text) << k.c.repr();
    }
    // The components themselves stay unrounded.
    const Epoch late = Epoch::from_time_components({2023, 12, 31, 23, 59, 59.9996}, TimeSystem::TAI);
    // A TAI epoch gives back its own calendar fields, with no conversion.
    const TimeComponents c = late.to_time_components();
    EXPECT_EQ(c.year, 2023);
    EXPECT_EQ(c.minute, 59);
    EXPECT_NEAR(c.second, 59.9996, 1e-6);
}

// A trailing Z is accepted and is not written back; the count equals the one read as UTC.
TEST(EpochIso, ReadingTagsTheSystemWithoutConverting) {
    const Epoch tai = Epoch::from_iso("2024-03-05T07:08:09.250Z", TimeSystem::TAI);
    EXPECT_EQ(tai.time_system, TimeSystem::TAI);
    EXPECT_EQ(tai.to_iso(), "2024-03-05T07:08:09.250");
    EXPECT_EQ(tai.days_since_1950, utc("2024-03-05T07:08:09.250").days_since_1950);
    // A space separator and a time with no seconds field both throw.
    EXPECT_THROW(Epoch::from_iso("2024-03-05 07:08:09", TimeSystem::UTC), InternalFailure);
    EXPECT_THROW(Epoch::from_iso("2024-03-05T07:08", TimeSystem::UTC), InternalFailure);
}

TEST(EpochIso, TextsRoundTripOverTwoCenturies) {
    // A fixed seed makes the 2000 cases repeatable; days stop at 28 so every month is valid, and
    // millis spans 0 to 59.999 s.
    std::mt19937_64 random(20240305);
    std::uniform_int_distribution<int> year(1950, 2149), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59),
        millis(0, 59999);
    for (int i = 0; i < 2000; ++i) {
        const TimeComponents c{year(random), month(random), day(random), hour(random), minute(random), 0.0};
        const int ms = millis(random);
        char text[32];
        // The text already has three decimals, so to_iso must give it back byte for byte.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute,
                      ms / 1000, ms % 1000);
        EXPECT_EQ(utc(text).to_iso(), text);
    }
}

// Day counts checked with astropy.time: Time(iso, scale='utc').jd - 2433281.5.
TEST(EpochIso, DayCountsAgreeWithAstropy) {
    // The count is 1.0 at 1950-01-01T00:00, not 0, so noon on 2000-01-01 is 18263.5.
    EXPECT_EQ(utc("1950-01-01T00:00:00").days_since_1950, 1.0);
    EXPECT_EQ(utc("2000-01-01T12:00:00").days_since_1950, 18263.5);
    EXPECT_NEAR(utc("2024-03-05T07:08:09.250").days_since_1950, 27093.297329282406, 1e-11);
    // 2024-03-05 is day 31 + 29 + 5 = 65, and the fraction is the same as that of the day count.
    EXPECT_NEAR(utc("2024-03-05T07:08:09.250").day_of_year(), 65.297329282406, 1e-11);
}

// The layouts: 15 has a two-digit year, day of year and hhmmss.mmm; 17 has year/day of year with
// an eight-digit fractional day; 19 has year, month abbreviation, day and time; 20 has year/day of
// year, hhmm and ss.mmm.
TEST(EpochDtg, FourLayoutsRoundTrip) {
    const Epoch epoch = Epoch::from_iso("2024-03-05T07:08:09.250", TimeSystem::TAI);
    EXPECT_EQ(epoch.to_dtg_15(), "24065070809.250");
    EXPECT_EQ(epoch.to_dtg_17(), "2024/065.29732928");
    EXPECT_EQ(epoch.to_dtg_19(), "2024Mar05070809.250");
    EXPECT_EQ(epoch.to_dtg_20(), "2024/065 0708 09.250");
    for (const std::string& dtg : {epoch.to_dtg_15(), epoch.to_dtg_19(), epoch.to_dtg_20()}) {
        const Epoch back = Epoch::from_dtg(dtg, TimeSystem::TAI);
        EXPECT_EQ(back.time_system, TimeSystem::TAI);
        EXPECT_EQ(back.to_iso(), "2024-03-05T07:08:09.250") << dtg;
    }
    // Layout 17 holds the day only to 1e-8, so the count read back is compared within half a unit,
    // and writing it again must give the same text.
    const Epoch from17 = Epoch::from_dtg(epoch.to_dtg_17(), TimeSystem::TAI);
    EXPECT_NEAR(from17.days_since_1950, epoch.days_since_1950, 0.5e-8);
    EXPECT_EQ(from17.to_dtg_17(), epoch.to_dtg_17());
    // Unreadable text still gives an epoch: the library's fixed day count 0.0.
    const Epoch junk = Epoch::from_dtg("not a date", TimeSystem::UT1);
    // The junk epoch keeps the requested UT1 tag.
    EXPECT_EQ(junk, (Epoch{0.0, TimeSystem::UT1}));
    // Rounded to the millisecond before splitting.
    EXPECT_EQ(utc("2023-12-31T23:59:59.9996").to_dtg_20(), "2024/001 0000 00.000");
}

// The UT1 count feeds GMST directly; greenwich_angle is the FK5 angle.
TEST(EpochGreenwich, AnglesOfTheUt1Reading) {
    // erfa.gmst82(2433281.5, 25000.5) with pyerfa.
    const Epoch ut1{25000.5, TimeSystem::UT1};
    EXPECT_NEAR(ut1.to_fk5_greenwich_angle(), 1.4096489991112762, 1e-12);
    EXPECT_EQ(ut1.greenwich_angle(), ut1.to_fk5_greenwich_angle());
    EXPECT_EQ(ut1.to_fk4_greenwich_angle(), saal::theta_grnwch_fk4(25000.5));
    const Epoch tai{25000.5, TimeSystem::TAI};
    // A TAI epoch goes through saal::tai_to_ut1 before the FK5 angle is taken.
    EXPECT_EQ(tai.to_fk5_greenwich_angle(), saal::theta_grnwch_fk5(saal::tai_to_ut1(25000.5)));
    // TT has no route to UT1, so both angle functions throw InternalFailure carrying the to_system
    // message.
    for (auto angle : {&Epoch::to_fk4_greenwich_angle, &Epoch::to_fk5_greenwich_angle}) {
        try {
            (Epoch{25000.5, TimeSystem::TT}.*angle)();
            ADD_FAILURE() << "a TT epoch has no Greenwich angle";
        } catch (const InternalFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find("Conversion from TT to UT1 not implemented"), std::string::npos);
        }
    }
}

TEST(EpochArithmetic, ShiftAndDifference) {
    const Epoch a{25000.0, TimeSystem::UTC};
    // Adding or subtracting a TimeSpan shifts only the count and keeps the tag.
    EXPECT_EQ(a + TimeSpan::from_days(1.5), (Epoch{25001.5, TimeSystem::UTC}));
    EXPECT_EQ(a - TimeSpan::from_days(1.5), (Epoch{24998.5, TimeSystem::UTC}));
    const Epoch b{25000.0, TimeSystem::TAI};
    // The right operand is converted to the left one's system: 25000 TAI becomes 25000 UTC minus
    // 37 s, so a - b is +37 s.
    EXPECT_NEAR((a - b).in_seconds(), 37.0, 1e-6);
    EXPECT_EQ((a - b).days, 25000.0 - saal::tai_to_utc(25000.0));
    const Epoch tt{25000.0, TimeSystem::TT};
    // Here a is converted to TT through utc_to_et, which does have a route.
    EXPECT_EQ((tt - a).days, 25000.0 - saal::utc_to_et(25000.0));
    try {
        (void)(a - tt);
        ADD_FAILURE() << "UTC minus TT has no route";
    } catch (const InternalFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("Conversion from TT to UTC not implemented"), std::string::npos);
    }
}

TEST(EpochValue, EqualityAndDebugText) {
    // Equality compares the count with double == and the tag, so 0.0 equals -0.0 and NaN differs
    // from itself.
    EXPECT_NE((Epoch{25000.0, TimeSystem::UTC}), (Epoch{25000.0, TimeSystem::TAI}));
    EXPECT_EQ((Epoch{0.0, TimeSystem::TT}), (Epoch{-0.0, TimeSystem::TT}));
    const Epoch nan{std::nan(""), TimeSystem::UTC};
    EXPECT_NE(nan, nan);
    // fmt_debug writes the shortest text that keeps the value, with ".0" on whole numbers and
    // exponent form such as 1e-5.
    EXPECT_EQ((Epoch{25000.5, TimeSystem::UTC}).fmt_debug(), "Epoch { days_since_1950: 25000.5, time_system: UTC }");
    EXPECT_EQ((Epoch{25000.0, TimeSystem::TAI}).fmt_debug(), "Epoch { days_since_1950: 25000.0, time_system: TAI }");
    EXPECT_EQ((Epoch{1e-5, TimeSystem::UT1}).fmt_debug(), "Epoch { days_since_1950: 1e-5, time_system: UT1 }");
    EXPECT_EQ((Epoch{27093.297329282406, TimeSystem::TT}).fmt_debug(),
              "Epoch { days_since_1950: 27093.297329282406, time_system: TT }");
}

TEST(EpochDatetime, IsoformatExchange) {
    // Only a zero offset, written as Z or +00:00, is accepted; text with no offset and non-zero
    // offsets are rejected.
    EXPECT_TRUE(Epoch::is_utc_datetime_iso("2024-01-01T12:00:00Z"));
    EXPECT_TRUE(Epoch::is_utc_datetime_iso("2024-01-01T12:00:00+00:00"));
    EXPECT_FALSE(Epoch::is_utc_datetime_iso("2024-01-01T14:00:00+02:00"));
    EXPECT_FALSE(Epoch::is_utc_datetime_iso("2024-01-01T12:00:00"));
    const Epoch noon = Epoch::from_utc_datetime_iso("2024-01-01T12:00:00+00:00");
    EXPECT_EQ(noon, utc("2024-01-01T12:00:00.000"));
    // to_datetime_iso writes milliseconds and +00:00, and reading is not limited to milliseconds:
    // microseconds are kept.
    EXPECT_EQ(noon.to_datetime_iso(), "2024-01-01T12:00:00.000+00:00");
    EXPECT_EQ(Epoch::from_utc_datetime_iso(noon.to_datetime_iso()), noon);
    const Epoch micro = Epoch::from_utc_datetime_iso("2024-01-01T12:00:00.123456+00:00");
    EXPECT_NEAR(micro.to_time_components().second, 0.123456, 1e-6);
}

// Key equality includes the time system but hashing ignores it, so UTC and TAI keys share a hash
// and still stay separate map entries.
TEST(EpochKey, HashIgnoresTheTimeSystemButKeysStayDistinct) {
    const orvantis::EpochStringKey utc_key{{25000.5, TimeSystem::UTC}, "obs-1"};
    const orvantis::EpochStringKey tai_key{{25000.5, TimeSystem::TAI}, "obs-1"};
    EXPECT_NE(utc_key, tai_key);
    // Both hashers get the same seed, so equal inputs must give equal results.
    orvantis::KeyHasher h1(42), h2(42);
    EXPECT_EQ(orvantis::hash_epoch_string_key(utc_key.epoch, utc_key.id, h1),
              orvantis::hash_epoch_string_key(tai_key.epoch, tai_key.id, h2));
    const orvantis::EpochStringKeyHash hash;
    EXPECT_EQ(hash(utc_key), hash(tai_key));
    EXPECT_NE(hash(utc_key), hash({{25000.5, TimeSystem::UTC}, "obs-2"}));
    // The texts are kept apart: moving a byte from the ISO text to the identifier changes the hash.
    orvantis::KeyHasher h3(7), h4(7);
    h3.write("ab");
    h3.write("c");
    h4.write("a");
    h4.write("bc");
    EXPECT_NE(h3.finish(), h4.finish());
    // The map keeps both keys because their equality differs even though their hashes match.
    std::unordered_map<orvantis::EpochStringKey, int, orvantis::EpochStringKeyHash> map;
    map[utc_key] = 1;
    map[tai_key] = 2;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(utc_key), 1);
}

// A time-constants file gives UT1 - UTC; an empty one restores the values without a file.
class EpochWithTimeConstants : public ::testing::Test {
protected:
    // Reloads the header-only table, which behaves as no file, so a loaded UT1 offset stays within
    // its test.
    void TearDown() override { load(orvantis::testing::kNoTimeConstants); }
    void load(const std::string& contents) { orvantis::testing::load_time_constants(contents); }
};

TEST_F(EpochWithTimeConstants, FileChangesUt1) {
    const Epoch epoch = utc("2024-03-05T07:08:09.250");
    const double angle_without = epoch.to_fk5_greenwich_angle();
    // With no file, UT1 equals UTC.
    EXPECT_EQ(epoch.to_system(TimeSystem::UT1)->to_iso(), "2024-03-05T07:08:09.250");
    load("ORVANTIS-TIME-CONSTANTS 1\n2024-01-01 37 0.3 0.1 0.2\n");
    // The loaded row shifts UT1 by 0.3 s.
    EXPECT_EQ(epoch.to_system(TimeSystem::UT1)->to_iso(), "2024-03-05T07:08:09.550");
    // Going through TAI reaches the same UT1 reading.
    EXPECT_EQ(epoch.to_system(TimeSystem::TAI)->to_system(TimeSystem::UT1)->to_iso(), "2024-03-05T07:08:09.550");
    // 0.3 s of UT1 turn the Earth by 0.3 x 7.292e-5 rad (sidereal rate in UT1 seconds x 1.0027).
    EXPECT_NEAR(epoch.to_fk5_greenwich_angle() - angle_without, 0.3 * 7.2921158e-5, 1e-9);
}

}  // namespace
