// Observation library: B3 cards of every supported type, malformed cards, keys, concurrent readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "last_error.h"
#include "mutation_fuzzer.h"
#include "saal_standin/saal.h"
#include "odd_files.h"

namespace {

using Measured = std::array<double, 7>;
using Vec3 = std::array<double, 3>;

// An 80-column card: each (column, text) is written over blanks starting at that 1-based column.
std::string card(std::initializer_list<std::pair<int, std::string_view>> fields) {
    // Starts from 80 blanks so unset columns read as blank; columns are 1-based, so {2, "25544"}
    // fills indices 1-5, which are columns 2-6. A text running past column 80 would lengthen the
    // card.
    std::string c(80, ' ');
    for (const auto& [column, text] : fields) c.replace(static_cast<size_t>(column - 1), text.size(), text);
    return c;
}

// Classification U, satellite 25544, sensor 211, 2024 day 065 07:08:09.250 UTC.
constexpr std::pair<int, std::string_view> kClass{1, "U"}, kSatellite{2, "25544"}, kSensor{7, "211"},
    kTime{10, "24065070809250"};
// Its day count, from astropy (Time('2024-03-05T07:08:09.25', scale='utc').jd - 2433281.5).
constexpr double kTimeDs50 = 27093.297329282406;

// What ObsGetAllFields returns for one observation: measured holds its seven values (for types 5
// and 9, slot 3 holds the equinox indicator), type the single observation-type character, and
// position the sensor position that only types 8 and 9 carry.
struct Fields {
    std::string classification;
    int satellite = 0, sensor = 0;
    double time = 0.0;
    Measured measured{};
    std::string type;
    Vec3 position{};
};

// Fills every output with sentinels ("?" and -1) before the call, so an output the library leaves
// unwritten shows as a mismatch instead of passing as zero; the spare integers, velocity and the
// 128-value extension must come back as zeros.
Fields fields_of(saal_key key) {
    Fields f;
    char classification[SAAL_TEXT_LENGTH + 1] = "?", type[SAAL_TEXT_LENGTH + 1] = "?";
    int spare[4] = {-1, -1, -1, -1};
    Vec3 velocity;
    velocity.fill(-1.0);
    std::array<double, 128> extension;
    extension.fill(-1.0);
    f.measured.fill(-1.0);
    EXPECT_EQ(ObsGetAllFields(key, classification, &f.satellite, &f.sensor, &f.time, &f.measured[0], &f.measured[1],
                              &f.measured[2], &f.measured[3], &f.measured[4], &f.measured[5], &f.measured[6], type,
                              &spare[0], &spare[1], &spare[2], &spare[3], f.position.data(), velocity.data(),
                              extension.data()),
              0)
        << last_error();
    for (int s : spare) EXPECT_EQ(s, 0);
    EXPECT_EQ(velocity, Vec3{});
    EXPECT_EQ(extension, (std::array<double, 128>{}));
    f.classification = classification;
    f.type = type;
    return f;
}

// Observations live in one process-wide table, so each test starts and ends with it emptied;
// TearDown also clears sensors, which the threaded test loads, and deletes every file that write
// made.
class ObsFile : public ::testing::Test {
protected:
    void SetUp() override { ObsRemoveAll(); }
    void TearDown() override {
        ObsRemoveAll();
        SensorRemoveAll();
        for (const auto& path : paths_) std::filesystem::remove(path);
    }
    std::string write(const std::string& contents) {
        // Names differ per process and per call (pid plus the number of files written so far), so
        // parallel test processes and repeated writes within one test do not share a file.
        const auto path = std::filesystem::temp_directory_path() /
                          ("orvantis-b3-" + std::to_string(getpid()) + "-" + std::to_string(paths_.size()));
        // Binary mode writes carriage returns and other bytes exactly as given.
        std::ofstream(path, std::ios::binary) << contents;
        paths_.push_back(path);
        return path.string();
    }
    int load(const std::string& contents) { return ObsLoadFile(write(contents).c_str()); }
    // Sized by ObsGetCount before ObsGetLoaded fills it; the tests index the result in file order,
    // keys[i] matching the i-th card loaded.
    static std::vector<saal_key> loaded() {
        std::vector<saal_key> keys(static_cast<size_t>(ObsGetCount()));
        ObsGetLoaded(9, keys.data());
        return keys;
    }

private:
    std::vector<std::filesystem::path> paths_;
};

// One card of each supported type 0-6, 8 and 9 in a single file, all with the same header fields;
// each case gives the seven measured values and sensor position its type must yield, and zeros for
// everything the type does not carry.
TEST_F(ObsFile, EveryTypeGivesItsMeasuredValuesAndPosition) {
    // Fields carry implied decimals: elevation +45123 is 45.123, azimuth 1234567 is 123.4567,
    // range rate -123456 is -1.23456, elevation rate +012345 is 1.2345, azimuth rate -001000 is
    // -0.1, column 66 000123 is 0.00123, and sensor x +01234567 is 1234.567.
    const std::pair<int, std::string_view> el{24, "+45123"}, az{30, "1234567"}, dec{24, "-12345"}, ra{30, "1230450"},
        range{37, "1234567"}, exponent{44, "3"}, range_rate{45, "-123456"}, el_rate{52, "+012345"},
        az_rate{59, "-001000"}, accel{66, " 000123"}, x{47, "+01234567"}, y{56, "-05678123"}, z{65, " 03000000"};
    // Range 1234567 with exponent 3 gives 12345.67 (digits times 10^(exponent-5)); right ascension
    // 1230450 is 12h 30m 45.0s, or 12.5125 h, which at 15 degrees per hour is 187.6875.
    const double kEl = 45.123, kAz = 123.4567, kDec = -12.345, kRa = 187.6875, kRange = 12345.67, kRangeRate = -1.23456;
    const Vec3 kPosition = {1234.567, -5678.123, 3000.0};
    struct Case {
        std::string card;
        Measured measured;
        Vec3 position;
    };
    // One case a row; the formatter would give the fields of a wrapped card a line each.
    // clang-format off
    const Case cases[] = {
        {card({kClass, kSatellite, kSensor, kTime, range_rate, {75, "0"}}), {0, 0, 0, kRangeRate, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, el, az, {75, "1"}}), {kEl, kAz, 0, 0, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, {75, "2"}}),
         {kEl, kAz, kRange, 0, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, range_rate, {75, "3"}}),
         {kEl, kAz, kRange, kRangeRate, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, range_rate, el_rate, az_rate, accel,
               {75, "4"}}),
         {kEl, kAz, kRange, kRangeRate, 1.2345, -0.1, 0.00123}, {}},
        {card({kClass, kSatellite, kSensor, kTime, dec, ra, range, exponent, {75, "5"}, {76, "2"}}),
         {kDec, kRa, kRange, 2.0, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, {37, "4216400"}, exponent, {75, "6"}}),
         {0, 0, 42164.0, 0, 0, 0, 0}, {}},
        {card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, x, y, z, {75, "8"}}),
         {kEl, kAz, kRange, 0, 0, 0, 0}, kPosition},
        {card({kClass, kSatellite, kSensor, kTime, dec, ra, range, exponent, x, y, z, {75, "9"}, {76, "3"}}),
         {kDec, kRa, kRange, 3.0, 0, 0, 0}, kPosition},
    };
    // clang-format on
    std::string file;
    // Every card goes into one file, so the loop below also checks that keys come back in card
    // order.
    for (const Case& c : cases) file += c.card + "\n";
    ASSERT_EQ(load(file), 0) << last_error();
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), std::size(cases));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(cases[i].card);
        const Fields f = fields_of(keys[i]);
        EXPECT_EQ(f.classification, "U");
        EXPECT_EQ(f.satellite, 25544);
        EXPECT_EQ(f.sensor, 211);
        EXPECT_NEAR(f.time, kTimeDs50, 1e-11);
        // The type text is the one character in column 75, index 74 of the card.
        EXPECT_EQ(f.type, std::string(1, cases[i].card[74]));
        // Types 5 and 9 give their column-76 equinox indicator (2 and 3) in slot 3, where the
        // other types give range rate.
        EXPECT_EQ(f.measured, cases[i].measured);
        EXPECT_EQ(f.position, cases[i].position);
    }
}

// Range is digits times 10^(exponent-5) km: 1234567 with exponent 0 is 12.34567 and with exponent
// 9 is 1.234567e10, and 0050000 with exponent 2 is 50.0.
TEST_F(ObsFile, RangeExponentAndRightAscensionFields) {
    struct Case {
        std::string_view range, exponent;
        double km;
    };
    const Case ranges[] = {{"0000000", "0", 0.0},
                           {"1234567", "0", 12.34567},
                           {"0050000", "2", 50.0},
                           {"9999999", "5", 9999999.0},
                           {"1234567", "9", 1.234567e10}};
    std::string file;
    for (const Case& c : ranges)
        file += card({kClass, kSatellite, kSensor, kTime, {37, c.range}, {44, c.exponent}, {75, "6"}}) + "\n";
    // Right ascension HHMMSSS: hours, minutes, seconds and tenths of a second of time.
    const std::pair<std::string_view, double> angles[] = {
        {"0000000", 0.0}, {"0000001", 15.0 / 36000.0}, {"2359599", 86399.9 / 240.0}, {"0600000", 90.0}};
    // Type 5 cards with zero declination, range 1000000 exponent 4 and equinox indicator 0,
    // varying only the right ascension; 2359599 is 23h 59m 59.9s, or 86399.9 s of time, divided by
    // 240 seconds per degree.
    for (const auto& [text, degrees] : angles)
        file += card({kClass,
                      kSatellite,
                      kSensor,
                      kTime,
                      {24, "+00000"},
                      {30, text},
                      {37, "1000000"},
                      {44, "4"},
                      {75, "5"},
                      {76, "0"}}) +
                "\n";
    ASSERT_EQ(load(file), 0) << last_error();
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), std::size(ranges) + std::size(angles));
    // Slot 2 holds range, compared within four units in the last place.
    for (size_t i = 0; i < std::size(ranges); ++i) EXPECT_DOUBLE_EQ(fields_of(keys[i]).measured[2], ranges[i].km) << i;
    for (size_t i = 0; i < std::size(angles); ++i) {
        const Fields f = fields_of(keys[std::size(ranges) + i]);
        // Slot 1 holds right ascension in degrees.
        EXPECT_NEAR(f.measured[1], angles[i].second, 1e-12) << angles[i].first;
        EXPECT_EQ(f.measured[3], 0.0);  // equinox of date
    }
}

// Two-digit years 57-99 mean 1957-1999 and 00-56 mean 2000-2056, shown by the edge cases; year 00
// day 060 must be 29 February since 2000 is a leap year, and day 366 of 56 is valid since 2056 is
// one too.
TEST_F(ObsFile, TwoDigitYearsAndTimes) {
    struct Case {
        std::string_view time;
        double ds50;
    };
    const Case cases[] = {
        {"57001000000000", TimeComps2ToUTC(1957, 1, 1, 0, 0, 0.0)},
        {"99365235959999", TimeComps2ToUTC(1999, 12, 31, 23, 59, 59.999)},
        {"00060120000000", TimeComps2ToUTC(2000, 2, 29, 12, 0, 0.0)},
        {"56366235959999", TimeComps2ToUTC(2056, 12, 31, 23, 59, 59.999)},
    };
    std::string file;
    // Right-aligned satellite and sensor numbers with leading blanks ('   42', '  7') and a range
    // rate with a blank sign are accepted.
    for (const Case& c : cases)
        file += card({{1, "C"}, {2, "   42"}, {7, "  7"}, {10, c.time}, {45, " 000000"}, {75, "0"}}) + "\n";
    ASSERT_EQ(load(file), 0) << last_error();
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), std::size(cases));
    // 1957-01-01 is 2558 days after the count's zero (JD 2433281.5, 1949-12-31): one day to 1950,
    // then seven years with two leap days, 2557.
    EXPECT_EQ(cases[0].ds50, 2558.0);
    for (size_t i = 0; i < keys.size(); ++i) {
        const Fields f = fields_of(keys[i]);
        EXPECT_NEAR(f.time, cases[i].ds50, 1e-10) << cases[i].time;
        EXPECT_EQ(f.classification, "C");
        EXPECT_EQ(f.satellite, 42);
        EXPECT_EQ(f.sensor, 7);
    }
}

// Empty and blank-only lines are skipped, a carriage return before the line end is dropped, and a
// card cut after column 75 reads as padded with blanks, so the short card decodes like the full
// one.
TEST_F(ObsFile, BlankLinesCarriageReturnsAndShortCardsAreAccepted) {
    const std::string full = card({kClass, kSatellite, kSensor, kTime, {24, "+45123"}, {30, "1234567"}, {75, "1"}});
    const std::string short_card = full.substr(0, 75);
    ASSERT_EQ(load("\n   \n" + full + "\r\n" + short_card + "\n\n"), 0) << last_error();
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(fields_of(keys[1]).measured, fields_of(keys[0]).measured);
}

// A bad card anywhere fails the whole file, names its line, and leaves nothing of the file loaded; what an
// earlier file loaded stays.
TEST_F(ObsFile, MalformedCardFailsTheWholeFile) {
    // good is a valid type 2 card; the first file loads it, and its key is kept to show that a
    // later failing load leaves earlier loads in place.
    const std::string good = card(
        {kClass, kSatellite, kSensor, kTime, {24, "+45123"}, {30, "1234567"}, {37, "1234567"}, {44, "3"}, {75, "2"}});
    ASSERT_EQ(load(good + "\n"), 0) << last_error();
    const saal_key kept = loaded().at(0);

    // Copies good and overwrites from a 1-based column, so the card stays 80 columns unless the
    // text reaches past column 80.
    auto with = [&](int column, std::string_view text) {
        std::string c = good;
        c.replace(static_cast<size_t>(column - 1), text.size(), text);
        return c;
    };
    struct Case {
        std::string card;
        std::string says;
    };
    // Numbers must fill their fields: a trailing blank ('+4512 '), an inner blank ('25 44') or an
    // all-blank field fails. Day 367 fails as a field, while day 366 fails only against its year.
    const Case cases[] = {
        {with(1, "X"), "column 1 (classification)"},
        {with(1, " "), "column 1 (classification)"},
        {with(2, "2554A"), "columns 2-6 (satellite number)"},
        {with(2, "     "), "columns 2-6 (satellite number)"},
        {with(2, "25 44"), "columns 2-6 (satellite number)"},
        {with(7, "2x1"), "columns 7-9 (sensor number)"},
        {with(10, " 4"), "columns 10-11 (year)"},
        {with(12, "367"), "columns 12-14 (day of year)"},
        {with(10, "23366"), "day of year 366 is not in 2023"},
        {with(12, "000"), "day of year 0 is not in 2024"},
        {with(15, "24"), "columns 15-16 (hour)"},
        {with(17, "60"), "columns 17-18 (minute)"},
        {with(19, "60"), "columns 19-20 (second)"},
        {with(21, "2 0"), "columns 21-23 (millisecond)"},
        {with(24, "+90001"), "columns 24-29 (elevation) hold an invalid value '+90001'"},
        {with(24, "*45123"), "columns 24-29 (elevation)"},
        {with(24, "+4512 "), "columns 24-29 (elevation)"},
        {with(30, "3600001"), "columns 30-36 (azimuth)"},
        {with(30, "-123456"), "columns 30-36 (azimuth)"},
        {with(37, "12a4567"), "columns 37-43 (range)"},
        {with(44, " "), "column 44 (range exponent)"},
        {with(75, "7"), "observation type 7 is not supported"},
        {with(75, "A"), "column 75 (observation type) holds an invalid value 'A'"},
        {with(75, " "), "column 75 (observation type)"},
        {good + "X", "longer than 80 columns"},
        {good.substr(0, 74), "column 75 (observation type)"},
        // Fields that only some types carry.
        {with(75, "3"), "columns 45-51 (range rate)"},
        {with(75, "4").replace(44, 7, "+100000"), "columns 52-58 (elevation rate)"},
        {with(75, "5"), "column 76 (equinox indicator)"},
        {with(30, "2400000").replace(74, 2, "50"), "columns 30-36 (right ascension)"},
        {with(30, "1260000").replace(74, 2, "50"), "columns 30-36 (right ascension)"},
        {with(30, "1200000").replace(74, 2, "54"), "column 76 (equinox indicator)"},
        {with(75, "8"), "columns 47-55 (sensor x)"},
        {with(75, "8").replace(46, 18, "+01234567+0123456 "), "columns 56-64 (sensor y)"},
    };
    // good has no range rate, rates, equinox or sensor position, so switching its type to 3, 4, 5
    // or 8 fails at the first field the new type needs; each replace fills one field to reach the
    // next, as '+100000' lets type 4 reach elevation rate. Right ascension 24 hours or 60 minutes
    // and equinox 4 are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        // A good card after the bad one shows that the whole file is refused, not only what
        // follows the error.
        EXPECT_NE(load(good + "\n" + c.card + "\n" + good + "\n"), 0);
        const std::string error = last_error();
        EXPECT_EQ(error.rfind("ObsLoadFile: line 2: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Only the key from the first file survives: nothing of the failed file is added.
        EXPECT_EQ(loaded(), std::vector<saal_key>{kept});
    }
}

// Reading stops after a card and its carriage return, so that a file without line ends cannot fill the memory.
TEST_F(ObsFile, ReadingStopsAfter81Bytes) {
    // A type 0 card carrying only a range rate; it is the valid second line of every case below.
    const std::string good = card({kClass, kSatellite, kSensor, kTime, {45, " 000001"}, {75, "0"}});
    struct Case {
        std::string line;
        const char* says;  // null when the card loads
    };
    // 80 columns plus one carriage return (81 bytes) loads; an 82nd byte fails, even a second
    // carriage return, and even a line of blanks that would otherwise be skipped.
    const Case cases[] = {
        {good + "\r", nullptr},
        {good + "X", "ObsLoadFile: line 1: the card is longer than 80 columns"},
        {good + "\r\r", "ObsLoadFile: line 1: the card is longer than 80 columns"},
        {good + std::string(10000, 'X'), "ObsLoadFile: line 1: the card is longer than 80 columns"},
        {std::string(100, ' '), "ObsLoadFile: line 1: the card is longer than 80 columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        const int status = load(c.line + "\n" + good + "\n");
        if (c.says == nullptr) {
            EXPECT_EQ(status, 0) << last_error();
            EXPECT_EQ(ObsGetCount(), 2);
            // Emptied so the next case's count starts from zero.
            ObsRemoveAll();
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(last_error(), c.says);
        // The good card after the long line is not loaded either.
        EXPECT_EQ(ObsGetCount(), 0);
    }
    const odd_files::Scratch scratch;
    // The zeros() file of odd_files::Scratch is refused by the same length rule on its first line.
    EXPECT_NE(ObsLoadFile(scratch.zeros().c_str()), 0);
    EXPECT_EQ(last_error(), "ObsLoadFile: line 1: the card is longer than 80 columns");
}

// A card is measured whole, not by the pieces two reads of the file give: each piece within 81 bytes is not enough.
TEST_F(ObsFile, CardsAcrossAReadBlockAreMeasuredWhole) {
    // good is a valid type 1 card and after a valid type 0 card for satellite 42 that follows each
    // case, so a load that reads past the split line shows two keys.
    const std::string good = card({kClass, kSatellite, kSensor, kTime, {24, "+45123"}, {30, "1234567"}, {75, "1"}});
    const std::string after = card({kClass, {2, "   42"}, kSensor, kTime, {45, " 000001"}, {75, "0"}});
    struct Case {
        std::string line;
        std::size_t before;  // bytes of the line in the first read block
        bool loads;
    };
    // Each line is split so both pieces fit within 81 bytes: 100 bytes as 50 and 50, and 82 bytes
    // as 80 and 2, must still fail as one line, while 81 bytes as 41 and 40 and 80 bytes as 30 and
    // 50 load.
    const Case cases[] = {
        {good + std::string(20, 'X'), 50, false},
        {good + "\r\r", 80, false},
        // Read whole, it would pass for a blank line and be skipped.
        {std::string(100, ' '), 50, false},
        {good + "\r", 41, true},
        {good, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        SCOPED_TRACE(c.before);
        const std::string text = odd_files::across_a_read_block("", c.line, c.before);
        // The failing line is expected to be the one closed by the last line end of the generated
        // text, numbered by counting them.
        const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const int status = load(text + after + "\n");
        if (!c.loads) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(last_error(),
                      "ObsLoadFile: line " + std::to_string(line) + ": the card is longer than 80 columns");
            EXPECT_EQ(ObsGetCount(), 0);
            continue;
        }
        ASSERT_EQ(status, 0) << last_error();
        const auto keys = loaded();
        ASSERT_EQ(keys.size(), 2u);
        const Fields f = fields_of(keys[0]);
        EXPECT_EQ(f.satellite, 25544);
        // Exact equality: the split card must decode to the very same day count as the constant.
        EXPECT_EQ(f.time, kTimeDs50);
        EXPECT_EQ(f.measured, (Measured{45.123, 123.4567, 0, 0, 0, 0, 0}));
        EXPECT_EQ(fields_of(keys[1]).satellite, 42);
        ObsRemoveAll();
    }
}

// The final card is accepted with no line end or with only a carriage return, which is dropped as
// it is before a line feed.
TEST_F(ObsFile, TheLastCardNeedsNoLineEnd) {
    const std::string first = card({kClass, kSatellite, kSensor, kTime, {45, " 000001"}, {75, "0"}});
    const std::string last = card({kClass, {2, "   42"}, kSensor, kTime, {24, "+45123"}, {30, "1234567"}, {75, "1"}});
    for (const char* end : {"", "\r"}) {
        SCOPED_TRACE(std::string(end).size());
        ASSERT_EQ(load(first + "\n" + last + end), 0) << last_error();
        const auto keys = loaded();
        ASSERT_EQ(keys.size(), 2u);
        const Fields f = fields_of(keys[1]);
        EXPECT_EQ(f.satellite, 42);
        EXPECT_EQ(f.type, "1");
        EXPECT_EQ(f.measured, (Measured{45.123, 123.4567, 0, 0, 0, 0, 0}));
        ObsRemoveAll();
    }
    // A short last card is read as filled with blanks; a malformed one fails the load as any other.
    ASSERT_EQ(load(first + "\n" + last.substr(0, 75)), 0) << last_error();
    EXPECT_EQ(ObsGetCount(), 2);
    ObsRemoveAll();
    EXPECT_NE(load(first + "\n" + last.substr(0, 74)), 0);
    EXPECT_EQ(last_error(), "ObsLoadFile: line 2: column 75 (observation type) holds an invalid value ' '");
    EXPECT_EQ(ObsGetCount(), 0);
}

// Loaded observations hold finite values within their fields' domains.
void expect_sound_observation(const Fields& f, const std::string& what) {
    EXPECT_TRUE(f.classification == "U" || f.classification == "C" || f.classification == "S") << what;
    EXPECT_TRUE(f.satellite >= 0 && f.satellite <= 99999 && f.sensor >= 0 && f.sensor <= 999) << what;
    EXPECT_TRUE(f.time >= TimeComps2ToUTC(1957, 1, 1, 0, 0, 0.0) && f.time < TimeComps2ToUTC(2057, 1, 1, 0, 0, 0.0))
        << what;
    // ASSERT ends this function for this observation, since the type checks below need exactly one
    // character.
    ASSERT_EQ(f.type.size(), 1u) << what;
    const int type = ObsTypeCToI(f.type[0]);
    // ObsTypeCToI gives 10 for any non-digit, so this also rejects a type that is not a digit.
    EXPECT_TRUE(type >= 0 && type <= 9 && type != 7) << what;
    for (double x : f.measured) EXPECT_TRUE(std::isfinite(x)) << what;
    for (double x : f.position) EXPECT_TRUE(std::isfinite(x)) << what;
    EXPECT_LE(std::fabs(f.measured[0]), 90.0) << what;
    EXPECT_TRUE(f.measured[1] >= 0.0 && f.measured[1] <= 360.0) << what;
    EXPECT_GE(f.measured[2], 0.0) << what;
}

// Starts from a file that loads whole, then has mutation_fuzzer::fuzz_file change it 20000 times
// by default; each mutant must load observations that pass expect_sound_observation or fail naming
// its line with the table left empty.
TEST_F(ObsFile, FuzzedCardsLoadSoundlyOrNameTheirLine) {
    // Seed: a card of every supported type, the edges of the time fields, a short card and a carriage return.
    const std::pair<int, std::string_view> el{24, "+45123"}, az{30, "1234567"}, dec{24, "-90000"}, ra{30, "2359599"},
        range{37, "1234567"}, exponent{44, "3"}, range_rate{45, "-123456"}, el_rate{52, "+012345"},
        az_rate{59, "-001000"}, accel{66, " 000123"}, x{47, "+01234567"}, y{56, "-05678123"}, z{65, " 03000000"};
    // One card a row; the formatter would give the fields of a wrapped card a line each.
    // clang-format off
    const std::string cards[] = {
        card({kClass, kSatellite, kSensor, kTime, range_rate, {75, "0"}}),
        card({kClass, kSatellite, kSensor, {10, "57001000000000"}, el, az, {75, "1"}}),
        card({{1, "C"}, {2, "   42"}, {7, "  7"}, {10, "56366235959999"}, el, az, range, exponent, {75, "2"}}),
        card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, range_rate, {75, "3"}}),
        card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, range_rate, el_rate, az_rate, accel,
              {75, "4"}}),
        card({{1, "S"}, kSatellite, kSensor, kTime, dec, ra, range, exponent, {75, "5"}, {76, "2"}}),
        card({kClass, kSatellite, kSensor, kTime, {37, "9999999"}, {44, "9"}, {75, "6"}}),
        card({kClass, kSatellite, kSensor, kTime, el, az, range, exponent, x, y, z, {75, "8"}}),
        card({kClass, kSatellite, kSensor, kTime, dec, ra, range, exponent, x, y, z, {75, "9"}, {76, "3"}}),
    };
    // clang-format on
    std::string seed;
    // The seed puts fields at their edges: declination -90.000, right ascension 23h 59m 59.9s,
    // range 9999999 with exponent 9, and the first and last times of the two-digit-year window.
    for (const std::string& c : cards) seed += c + "\n";
    // A card cut to 75 columns, then a carriage return, line feed and an empty line, so mutants
    // also start from the line-end cases.
    seed += cards[1].substr(0, 75) + "\r\n\n";
    // The seed itself must load, or refused mutants would say nothing about the mutations.
    ASSERT_EQ(load(seed), 0) << last_error();
    ObsRemoveAll();
    // Stream 4 gives this reader its own random sequence; the refusal check asks for an empty
    // table, which holds because the fixture starts empty and each loaded mutant is removed after
    // its check.
    mutation_fuzzer::fuzz_file(
        4, seed, ObsLoadFile, "ObsLoadFile", [] { return ObsGetCount() == 0; },
        [](const std::string& what) {
            for (saal_key key : loaded()) expect_sound_observation(fields_of(key), what);
            ObsRemoveAll();
        });
}

// Type 6 reads only range and exponent: letters in the angle and range-rate columns and '?' in the
// equinox column, which a type 5 card would refuse, are ignored and give zero.
TEST_F(ObsFile, FieldsATypeDoesNotCarryAreNotRead) {
    // A range-only card with other text in the angle and range-rate columns.
    ASSERT_EQ(load(card({kClass,
                         kSatellite,
                         kSensor,
                         kTime,
                         {24, "elev.."},
                         {30, "azimuth"},
                         {37, "4216400"},
                         {44, "3"},
                         {45, "rate..."},
                         {75, "6"},
                         {76, "?"}}) +
                   "\n"),
              0)
        << last_error();
    EXPECT_EQ(fields_of(loaded().at(0)).measured, (Measured{0, 0, 42164.0, 0, 0, 0, 0}));
}

// A lookup of an unknown key fails, names the key and writes nothing, so satellite and time keep
// -7 and the null outputs are left alone.
TEST_F(ObsFile, UnknownKeysAndFiles) {
    int satellite = -7;
    double time = -7.0;
    EXPECT_NE(ObsGetAllFields(424242, nullptr, &satellite, nullptr, &time, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_NE(last_error().find("424242"), std::string::npos) << last_error();
    EXPECT_EQ(satellite, -7);
    EXPECT_EQ(time, -7.0);
    // An unopenable path is refused with a message quoting it; a null path is refused too.
    EXPECT_NE(ObsLoadFile("/nonexistent/orvantis/obs.b3"), 0);
    EXPECT_NE(last_error().find("cannot open '/nonexistent/orvantis/obs.b3'"), std::string::npos) << last_error();
    EXPECT_NE(ObsLoadFile(nullptr), 0);
}

// Three identical cards get three distinct keys, increasing in load order; after ObsRemoveAll
// returns 0 the table is empty and an old key no longer resolves.
TEST_F(ObsFile, RemoveAllEmptiesTheTable) {
    const std::string c = card({kClass, kSatellite, kSensor, kTime, {45, " 000001"}, {75, "0"}}) + "\n";
    ASSERT_EQ(load(c + c + c), 0) << last_error();
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_LT(keys[0], keys[1]);
    EXPECT_LT(keys[1], keys[2]);
    EXPECT_EQ(ObsRemoveAll(), 0);
    EXPECT_EQ(ObsGetCount(), 0);
    EXPECT_NE(ObsGetAllFields(keys[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

// Only '0'-'9' map to their values; every other byte tried, including NUL, DEL and bytes above
// 0x7F, gives 10.
TEST(ObsType, DigitsGiveTheirValueEverythingElseTen) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(ObsTypeCToI(c), c - '0');
    for (char c : {'X', 'A', 'a', ' ', '\0', '-', '+', '/', ':', '\x7F', '\xB2', '\xFF'})
        EXPECT_EQ(ObsTypeCToI(c), 10) << static_cast<int>(c);
}

// The threaded test gets a suite of its own while keeping ObsFile's setup and cleanup.
class ObsFileThreads : public ObsFile {};

// Readers see every loaded record unchanged while another thread loads files, whole or not at all.
TEST_F(ObsFileThreads, ConcurrentReadersSeeWholeFilesOnly) {
    // A sensor file holding sensor 211, the sensor of the cards; readers check that sensor records
    // stay readable while observations load.
    const std::string sensors_path = write("ORVANTIS-SENSORS 1\n211 3 42.6 -71.5 0.1 0.01 0.01 0.02 0 0 0 Site\n");
    ASSERT_EQ(SensorLoadFile(sensors_path.c_str()), 0) << last_error();
    const saal_key sensor = SensorGetSenKey(211);
    const std::string c1 = card({kClass, kSatellite, kSensor, kTime, {24, "+45123"}, {30, "1234567"}, {75, "1"}});
    const std::string c2 = card({kClass, kSatellite, kSensor, kTime, {37, "4216400"}, {44, "3"}, {75, "6"}});
    const std::string c3 = card({kClass, kSatellite, kSensor, kTime, {45, "-100000"}, {75, "0"}});
    const std::string file = write(c1 + "\n" + c2 + "\n" + c3 + "\n");
    const std::string bad = write(c1 + "\n" + c2 + "\n" + c3.substr(0, 74) + "\n");
    // The first load gives the three keys and their expected fields before any reader starts.
    ASSERT_EQ(ObsLoadFile(file.c_str()), 0) << last_error();
    const auto keys = loaded();
    std::vector<Fields> expected;
    for (saal_key key : keys) expected.push_back(fields_of(key));

    constexpr int kLoads = 200;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0}, partial{0};
    // Each reader loops until done, comparing every first-loaded record with its expected fields
    // and requiring a table size that is a multiple of three; any other count would show a file
    // half loaded.
    auto reader = [&] {
        do {
            for (size_t i = 0; i < keys.size(); ++i) {
                const Fields f = fields_of(keys[i]);
                if (f.measured != expected[i].measured || f.time != expected[i].time || f.type != expected[i].type)
                    ++mismatches;
            }
            double values[128];
            char description[SAAL_TEXT_LENGTH + 1];
            // values[0] must stay the sensor number 211.
            if (SensorDataToArray(sensor, values, description) != 0 || values[0] != 211.0) ++mismatches;
            if (ObsGetCount() % 3 != 0) ++partial;
        } while (!done.load());
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    // Each round adds one file of three cards and refuses one, and the refused load must add
    // nothing.
    for (int i = 0; i < kLoads; ++i) {
        EXPECT_EQ(ObsLoadFile(file.c_str()), 0);
        EXPECT_NE(ObsLoadFile(bad.c_str()), 0);
    }
    // Set only after all loads, so readers run through every one of them.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    // The first load plus 200 good loads of three cards each: 3 * 201 = 603, with nothing left by
    // the refused loads.
    EXPECT_EQ(ObsGetCount(), 3 * (kLoads + 1));
}

}  // namespace
