/*
 * Tests the observation gateway: loading B3 card files, listing them as SaalObservation records,
 * and how each record gets its sensor position. Cards are built in memory as 80-column strings
 * with fields written at fixed columns. They are written to a ScratchDir, loaded with
 * saal::obs_load_file and read back with saal::get_loaded_observations. The fixture empties both
 * observations and sensors before and after every test and drains the call log. As a result,
 * calls() returns only the library functions the code under test invoked, in order. Error texts,
 * path refusal and concurrent listing are checked as well.
 */
#include "saal/obs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "call_log.h"
#include "saal/sensor.h"
#include "saal_standin/saal.h"
#include "scratch_dir.h"

namespace {

using saal::SaalObservation;
using saal::Vec3;

// An 80-column card: each (column, text) is written over blanks starting at that 1-based column.
std::string card(std::initializer_list<std::pair<int, std::string_view>> fields) {
    // Columns are 1-based, hence column - 1. A field reaching past column 80 would make the string
    // longer.
    std::string c(80, ' ');
    for (const auto& [column, text] : fields) c.replace(static_cast<size_t>(column - 1), text.size(), text);
    return c;
}

// Satellite 25544, 2024 day 065 07:08:09.250 UTC; the sensor number follows.
std::string head(std::string_view sensor) {
    return card({{1, "U"}, {2, "25544"}, {7, sensor}, {10, "24065070809250"}});
}

// Takes the card by value, so the base card stays unchanged across all the variants built from it.
std::string with(std::string c, std::initializer_list<std::pair<int, std::string_view>> fields) {
    for (const auto& [column, text] : fields) c.replace(static_cast<size_t>(column - 1), text.size(), text);
    return c;
}

const std::pair<int, std::string_view> kEl{24, "+45123"}, kAz{30, "1234567"}, kDec{24, "-12345"}, kRa{30, "1230450"},
    kRange{37, "1234567"}, kExp{44, "3"}, kRate{45, "-123456"}, kElRate{52, "+012345"}, kAzRate{59, "-001000"},
    kAccel{66, " 000123"}, kX{47, "+01234567"}, kY{56, "-05678123"}, kZ{65, " 03000000"};
constexpr double kTimeDs50 = 27093.297329282406;

class ObsGateway : public ::testing::Test {
protected:
    void SetUp() override {
        // Both stores are emptied so that keys and counts from other tests cannot leak in.
        ObsRemoveAll();
        SensorRemoveAll();
        saal::call_log::take();
    }
    void TearDown() override {
        ObsRemoveAll();
        SensorRemoveAll();
    }
    // Sensor 211 is kind 3 with a latitude, longitude and height. Sensor 500 is kind 4 and has no
    // location.
    void load_sensors() {
        ASSERT_TRUE(saal::sensor_load_file(dir_.write("sensors.txt",
                                                      "ORVANTIS-SENSORS 1\n"
                                                      "211 3 42.6167 -71.4911 0.131 0.01 0.01 0 0 0 0 Site\n"
                                                      "500 4 0 0 0 0 0 0 0 0 0 Orbiting\n")));
    }
    ScratchDir dir_;
};

// Drains the log, so every call returns only what was logged since the previous drain.
std::vector<std::string> calls() {
    std::vector<std::string> names;
    for (const auto& c : saal::call_log::take()) names.push_back(c.function);
    return names;
}

TEST_F(ObsGateway, CardsOfEveryTypeBecomeRecords) {
    load_sensors();
    const std::string b = head("211");
    // Column 75 holds the type digit. Column 76 holds the equinox code for types 5 and 9. Each
    // card carries only the fields its type uses.
    const std::string cards[] = {
        with(b, {kRate, {75, "0"}}),
        with(b, {kEl, kAz, {75, "1"}}),
        with(b, {kEl, kAz, kRange, kExp, {75, "2"}}),
        with(b, {kEl, kAz, kRange, kExp, kRate, {75, "3"}}),
        with(b, {kEl, kAz, kRange, kExp, kRate, kElRate, kAzRate, kAccel, {75, "4"}}),
        with(b, {kDec, kRa, kRange, kExp, {75, "5"}, {76, "2"}}),
        with(b, {kRange, kExp, {75, "6"}}),
        with(b, {kEl, kAz, kRange, kExp, kX, kY, kZ, {75, "8"}}),
        with(b, {kDec, kRa, kRange, kExp, kX, kY, kZ, {75, "9"}, {76, "1"}}),
    };
    std::string file;
    for (const auto& c : cards) file += c + "\n";
    ASSERT_TRUE(saal::obs_load_file(dir_.write("obs.b3", file)));
    auto loaded = saal::get_loaded_observations();
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), std::size(cards));

    const Vec3 site_llh = {42.6167, -71.4911, 0.131};
    Vec3 site{};
    // The expected site is converted with the same LLHToEFGPos function, so exact equality is
    // possible.
    LLHToEFGPos(site_llh.data(), site.data());
    // The card's kX, kY and kZ are read with three decimals, for example "+01234567" gives
    // 1234.567.
    const Vec3 card_position = {1234.567, -5678.123, 3000.0};
    using O = std::optional<double>;
    struct Expected {
        int type;
        O elevation, declination, azimuth, right_ascension, range, range_rate, elevation_rate, azimuth_rate;
        std::optional<int32_t> equinox;
        Vec3 position;
    };
    const O n;
    // Type 0 carries only a range rate. Types 8 and 9 take their position from the card rather
    // than from the sensor.
    const Expected expected[] = {
        {0, n, n, n, n, n, -1.23456, n, n, {}, site},
        {1, 45.123, n, 123.4567, n, n, n, n, n, {}, site},
        {2, 45.123, n, 123.4567, n, 12345.67, n, n, n, {}, site},
        {3, 45.123, n, 123.4567, n, 12345.67, -1.23456, n, n, {}, site},
        {4, 45.123, n, 123.4567, n, 12345.67, -1.23456, 1.2345, -0.1, {}, site},
        {5, n, -12.345, n, 187.6875, 12345.67, n, n, n, 2, site},
        {6, n, n, n, n, 12345.67, n, n, n, {}, site},
        {8, 45.123, n, 123.4567, n, 12345.67, n, n, n, {}, card_position},
        {9, n, -12.345, n, 187.6875, 12345.67, n, n, n, 1, card_position},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SaalObservation& o = (*loaded)[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.type);
        EXPECT_EQ(o.type_index, e.type);
        EXPECT_EQ(o.satellite_number, 25544);
        EXPECT_EQ(o.sensor_number, 211);
        // 1e-11 day is under a microsecond.
        EXPECT_NEAR(o.epoch, kTimeDs50, 1e-11);
        EXPECT_EQ(o.elevation, e.elevation);
        EXPECT_EQ(o.declination, e.declination);
        EXPECT_EQ(o.azimuth, e.azimuth);
        EXPECT_EQ(o.right_ascension, e.right_ascension);
        EXPECT_EQ(o.range, e.range);
        EXPECT_EQ(o.range_rate, e.range_rate);
        EXPECT_EQ(o.elevation_rate, e.elevation_rate);
        EXPECT_EQ(o.azimuth_rate, e.azimuth_rate);
        EXPECT_EQ(o.equinox_code, e.equinox);
        EXPECT_EQ(o.sensor_position, e.position);
    }
}

TEST_F(ObsGateway, PositionOnlyFromASensorWithALocation) {
    load_sensors();
    // Satellite 00005 with no sensor yet. Each line below writes its own sensor number into column
    // 7.
    const std::string az_el = with(card({{1, "U"}, {2, "00005"}, {10, "24065070809250"}}), {kEl, kAz, {75, "1"}});
    const std::string file =
        with(az_el, {{7, "211"}}) + "\n" + with(az_el, {{7, "500"}}) + "\n" + with(az_el, {{7, "999"}}) + "\n" +
        with(az_el, {{7, "999"}, kRange, kExp, {47, "+00000000+00000000+00000000"}, {75, "8"}}) + "\n";
    ASSERT_TRUE(saal::obs_load_file(dir_.write("obs.b3", file)));
    // Discards the calls made by the load, so the check below sees only the listing.
    calls();
    auto loaded = saal::get_loaded_observations();
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), 4u);
    EXPECT_TRUE((*loaded)[0].sensor_position.has_value());
    EXPECT_FALSE((*loaded)[1].sensor_position.has_value());    // orbiting sensor: no location
    EXPECT_FALSE((*loaded)[2].sensor_position.has_value());    // sensor 999 not loaded
    EXPECT_EQ((*loaded)[3].sensor_position, (Vec3{0, 0, 0}));  // type 8: the card's, no look-up
    // The listing first takes the count and the keys. Each record then reads its fields and type.
    // Sensor 211 goes on to its location conversion, the orbiting sensor 500 stops after its data,
    // unknown sensor 999 stops at the key look-up, and type 8 calls no sensor function.
    const std::vector<std::string> expected = {
        "ObsGetCount",     "ObsGetLoaded",      "ObsGetAllFields",   "ObsTypeCToI",
        "SensorGetSenKey", "SensorDataToArray", "LLHToEFGPos",       "ObsGetAllFields",
        "ObsTypeCToI",     "SensorGetSenKey",   "SensorDataToArray", "ObsGetAllFields",
        "ObsTypeCToI",     "SensorGetSenKey",   "ObsGetAllFields",   "ObsTypeCToI",
    };
    EXPECT_EQ(calls(), expected);
}

// The library's text of a failed read comes back, not one that a sensor look-up left behind.
TEST_F(ObsGateway, FailedReadKeepsItsOwnTextAndLooksUpNoSensor) {
    load_sensors();
    calls();
    // A key that was never loaded.
    auto read = SaalObservation::from_key(987654321);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "ObsGetAllFields: no observation with key 987654321 is loaded.");
    // After the failed read only one library call was made, so no sensor look-up took place.
    EXPECT_EQ(calls(), std::vector<std::string>{"ObsGetAllFields"});
}

TEST_F(ObsGateway, TypeLetters) {
    EXPECT_EQ(saal::obs_type_index(""), 10);  // read as "X"
    EXPECT_EQ(saal::obs_type_index("5"), 5);
    // Only the first character decides the type.
    EXPECT_EQ(saal::obs_type_index("9 trailing"), 9);
    EXPECT_EQ(saal::obs_type_index("A"), 10);
    // Types with no measured value of their own: 7 and anything above 9.
    for (int32_t type : {7, 10, 11, -1}) {
        SaalObservation o;
        // Seven nonzero values, so any field that a type did set would show up as present.
        saal::assign_measured_values(o, type, {1, 2, 3, 4, 5, 6, 7});
        EXPECT_FALSE(o.elevation || o.declination || o.azimuth || o.right_ascension || o.range || o.range_rate ||
                     o.elevation_rate || o.azimuth_rate || o.equinox_code)
            << type;
    }
    // The equinox code of types 5 and 9 is the fourth value as an integer.
    SaalObservation o;
    // The fourth value, 2.0, becomes equinox code 2. Type 5 has no range rate, so the sixth value
    // is ignored.
    saal::assign_measured_values(o, 5, {1, 2, 3, 2.0, 5, 6, 7});
    EXPECT_EQ(o.equinox_code, 2);
    EXPECT_FALSE(o.range_rate.has_value());
}

TEST_F(ObsGateway, LoadFailuresGiveTheLibrarysReason) {
    const std::string good = with(head("211"), {kEl, kAz, {75, "1"}});
    // The second card is identical except for type 7.
    const std::string path = dir_.write("bad.b3", good + "\n" + with(good, {{75, "7"}}) + "\n");
    auto failed = saal::obs_load_file(path);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ObsLoadFile: line 2: observation type 7 is not supported");
    // A count of 0 shows that the first, valid card was not kept either.
    EXPECT_EQ(ObsGetCount(), 0);

    const std::string missing = (dir_.root() / "missing.b3").string();
    failed = saal::obs_load_file(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ObsLoadFile: cannot open '" + missing + "': No such file or directory.");
    // This path opens but cannot be read, so the open failure and the read failure get different
    // texts.
    failed = saal::obs_load_file("/proc/self/mem");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ObsLoadFile: cannot read '/proc/self/mem': Input/output error.");
}

TEST_F(ObsGateway, PathsLongerThan512BytesOrWithANulAreRefusedBeforeAnyCall) {
    const std::string contents = with(head("211"), {kEl, kAz, {75, "1"}}) + "\n";
    const std::string plain = dir_.write("obs.b3", contents);
    std::string long_path = plain;
    while (long_path.size() < 600) long_path.insert(dir_.root().string().size(), "/.");
    long_path.resize(600, 'x');
    calls();
    auto refused = saal::obs_load_file(long_path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Error loading B3 file: " + long_path + " (the path is longer than 512 bytes)");

    // A reader that stops at the NUL would see plain and open the valid file. The gateway refuses
    // instead.
    refused = saal::obs_load_file(plain + std::string(1, '\0') + ".old");
    ASSERT_FALSE(refused);
    // The NUL is shown as a backslash and a zero in the message.
    EXPECT_EQ(refused.error(), "Error loading B3 file: " + plain + "\\0.old (the path contains a NUL byte)");
    // Neither refusal reached the library.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(ObsGetCount(), 0);

    // The same file loads through its plain path, so both refusals were about the path alone.
    ASSERT_TRUE(saal::obs_load_file(plain));
    EXPECT_EQ(ObsGetCount(), 1);
    saal::obs_remove_all();
    EXPECT_EQ(ObsGetCount(), 0);
}

class ObsGatewayThreads : public ObsGateway {};

TEST_F(ObsGatewayThreads, ConcurrentListingsAgree) {
    load_sensors();
    std::string file;
    for (int i = 0; i < 50; ++i) {
        file += with(head("211"), {kEl, kAz, kRange, kExp, {75, "2"}}) + "\n";
        file += with(head("211"), {kDec, kRa, kRange, kExp, kX, kY, kZ, {75, "9"}, {76, "2"}}) + "\n";
    }
    ASSERT_TRUE(saal::obs_load_file(dir_.write("obs.b3", file)));
    auto reference = saal::get_loaded_observations();
    ASSERT_TRUE(reference) << reference.error();
    // Compares the fields that type 2 and type 9 cards fill, plus the epoch and the type.
    auto same = [](const SaalObservation& a, const SaalObservation& b) {
        return a.elevation == b.elevation && a.declination == b.declination && a.azimuth == b.azimuth &&
               a.right_ascension == b.right_ascension && a.range == b.range && a.equinox_code == b.equinox_code &&
               a.sensor_position == b.sensor_position && a.epoch == b.epoch && a.type_index == b.type_index;
    };
    // Atomic, because all four threads increment it.
    std::atomic<int> differences{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                auto listed = saal::get_loaded_observations();
                auto sensors = saal::get_loaded_sensors();
                // A failed or wrong-sized listing counts once and skips the element comparison.
                // load_sensors always gives 2 sensors.
                if (!listed || !sensors || listed->size() != reference->size() || sensors->size() != 2) {
                    ++differences;
                    continue;
                }
                for (size_t i = 0; i < listed->size(); ++i)
                    if (!same((*listed)[i], (*reference)[i])) ++differences;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(differences.load(), 0);
}

}  // namespace
