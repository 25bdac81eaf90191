/*
 * Tests the sensor gateway: loading sensor files, listing them as SaalSensor records with number,
 * name, location and noise, reading the raw description back, and refusing bad paths before any
 * library call. Each test writes its file into a ScratchDir. The fixture removes all sensors and
 * drains the call log before each test and removes them again after, so calls() holds only the
 * current test's library calls. saturating_int is tested on its own at the end.
 */
#include "saal/sensor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "call_log.h"
#include "saal_standin/saal.h"
#include "scratch_dir.h"

namespace {

using saal::Vec3;
using Noise = std::array<std::optional<double>, 6>;
// Marks a noise value that is expected to come back absent.
constexpr std::nullopt_t kNone = std::nullopt;

class SensorGateway : public ::testing::Test {
protected:
    void SetUp() override {
        SensorRemoveAll();
        saal::call_log::take();
    }
    void TearDown() override { SensorRemoveAll(); }
    ScratchDir dir_;
};

std::vector<std::string> calls() {
    std::vector<std::string> names;
    for (const auto& c : saal::call_log::take()) names.push_back(c.function);
    return names;
}

// A name of exactly `length` bytes, relative to a directory: components of at most 200 bytes.
std::string relative_name_of_length(std::size_t length) {
    // Builds components of 199 'd' bytes plus a slash, 200 bytes each, then the rest as 'f'. For
    // example, 450 gives two components (400 bytes) and 50 'f'.
    std::string name;
    while (length > 200) {
        name += std::string(199, 'd') + "/";
        length -= 200;
    }
    return name + std::string(length, 'f');
}

TEST_F(SensorGateway, LocationsByKindNamesAndNoises) {
    const Vec3 site = {-33.8568, 151.2153, 0.058};
    Vec3 efg{};
    LLHToEFGPos(site.data(), efg.data());
    char line[256];
    // %.17g writes each double so that it reads back exactly, so the file holds the precise EFG
    // position of the site.
    std::snprintf(line, sizeof line, "31 1 %.17g %.17g %.17g 0.02 0.03 0 0 0 0\n", efg[0], efg[1], efg[2]);
    // The surrounding blanks of "  Millstone Hill  " are trimmed in the listing. Sensor 31 has no
    // name at all.
    ASSERT_TRUE(saal::sensor_load_file(dir_.write("sensors.txt",
                                                  "ORVANTIS-SENSORS 1\n"
                                                  "211 3 42.6167 -71.4911 0.131 0.01 0.012 0.025 0.0001 0.002 0.003 "
                                                  "  Millstone Hill  \n" +
                                                      std::string(line) +
                                                      "500 4 1 2 3 0 0 0.5 0 0 0 Orbiting\n"
                                                      "32 1 0 0 0 0 0 0 0 0 0 Zero EFG\n")));
    auto sensors = saal::get_loaded_sensors();
    ASSERT_TRUE(sensors) << sensors.error();
    ASSERT_EQ(sensors->size(), 4u);

    const saal::SaalSensor& kind3 = (*sensors)[0];
    EXPECT_EQ(kind3.number, 211);
    EXPECT_EQ(kind3.name, "Millstone Hill");
    EXPECT_EQ(kind3.location, (Vec3{42.6167, -71.4911, 0.131}));
    // All six noise values are nonzero, so all six are present.
    EXPECT_EQ(kind3.noise, (Noise{0.01, 0.012, 0.025, 0.0001, 0.002, 0.003}));

    const saal::SaalSensor& kind1 = (*sensors)[1];
    EXPECT_EQ(kind1.number, 31);
    EXPECT_FALSE(kind1.name.has_value());
    ASSERT_TRUE(kind1.location.has_value());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*kind1.location)[i], site[i], 1e-9) << i;
    // Noise values given as 0 come back absent, not as zero.
    EXPECT_EQ(kind1.noise, (Noise{0.02, 0.03, kNone, kNone, kNone, kNone}));

    const saal::SaalSensor& kind4 = (*sensors)[2];
    EXPECT_EQ(kind4.name, "Orbiting");
    EXPECT_FALSE(kind4.location.has_value());
    EXPECT_EQ(kind4.noise, (Noise{kNone, kNone, 0.5, kNone, kNone, kNone}));

    // An EFG position that cannot be placed gives no location, and no failure.
    EXPECT_EQ((*sensors)[3].name, "Zero EFG");
    EXPECT_FALSE((*sensors)[3].location.has_value());
}

TEST_F(SensorGateway, KindSevenFailsTheWholeListing) {
    ASSERT_TRUE(saal::sensor_load_file(dir_.write("sensors.txt",
                                                  "ORVANTIS-SENSORS 1\n"
                                                  "1 3 10 20 0 0 0 0 0 0 0\n"
                                                  "2 7 10 20 0 0 0 0 0 0 0 Ship\n"
                                                  "3 3 10 20 0 0 0 0 0 0 0\n")));
    // Kind 7 loads without error, but listing then fails as a whole rather than skipping that one
    // sensor.
    auto sensors = saal::get_loaded_sensors();
    ASSERT_FALSE(sensors);
    EXPECT_EQ(sensors.error(), "Unknown sensor location type.");
}

TEST_F(SensorGateway, LibraryFailuresCarryItsText) {
    const std::string path =
        dir_.write("bad.txt", "ORVANTIS-SENSORS 1\n1 3 10 20 0 0 0 0 0 0 0\n2 9 0 0 0 0 0 0 0 0 0\n");
    auto loaded = saal::sensor_load_file(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "SensorLoadFile: line 3: location kind '9' is not 1, 3, 4 or 7");
    EXPECT_EQ(SensorGetCount(), 0);

    auto data = saal::sensor_data_to_array(99);
    ASSERT_FALSE(data);
    // Only the key is checked in the text, not its exact wording.
    EXPECT_NE(data.error().find("99"), std::string::npos) << data.error();
    EXPECT_FALSE(saal::SaalSensor::from_key(99));

    // An empty store lists successfully as an empty vector.
    auto none = saal::get_loaded_sensors();
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
}

TEST_F(SensorGateway, DescriptionIsReturnedUntrimmedAndRemoveAllEmpties) {
    ASSERT_TRUE(saal::sensor_load_file(dir_.write("s.txt", "ORVANTIS-SENSORS 1\n7 4 0 0 0 0 0 0 0 0 0 Name\n")));
    auto data = saal::sensor_data_to_array(SensorGetSenKey(7));
    ASSERT_TRUE(data) << data.error();
    // Returned as the library holds it: the number fills the first three characters and the
    // trailing padding is kept.
    EXPECT_EQ(data->second, "007Name                    ");
    // Index 0 holds the sensor number and index 10 holds its location kind.
    EXPECT_EQ(data->first[0], 7.0);
    EXPECT_EQ(data->first[10], 4.0);
    ASSERT_TRUE(saal::sensor_remove_all());
    EXPECT_EQ(SensorGetCount(), 0);
}

// A path the library would receive cut, or ending early at a NUL byte, could open another file.
TEST_F(SensorGateway, PathsLongerThan512BytesOrWithANulAreRefusedBeforeAnyCall) {
    const std::string contents = "ORVANTIS-SENSORS 1\n5 3 10 20 0 0 0 0 0 0 0\n";
    // The root, one separator and the relative name add up to exactly 512 bytes.
    const std::string whole = dir_.write(relative_name_of_length(512 - dir_.root().string().size() - 1), contents);
    ASSERT_EQ(whole.size(), 512u);
    ASSERT_TRUE(saal::sensor_load_file(whole));
    EXPECT_EQ(SensorGetCount(), 1);
    // The load made exactly one library call.
    EXPECT_EQ(calls(), std::vector<std::string>{"SensorLoadFile"});
    SensorRemoveAll();

    // The same file named by one byte more: a cut would open the 512-byte path above.
    const std::string longer = whole + "x";
    // Writes the file at the 513-byte path, so the refusal below cannot come from a missing file.
    dir_.write(longer.substr(dir_.root().string().size() + 1), contents);
    auto refused = saal::sensor_load_file(longer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Error loading sensor file: " + longer + " (the path is longer than 512 bytes)");

    const std::string plain = dir_.write("sensors", contents);
    const std::string with_nul = plain + std::string(1, '\0') + "-other";
    refused = saal::sensor_load_file(with_nul);
    ASSERT_FALSE(refused);
    // The message shows the NUL as a backslash and a zero.
    EXPECT_EQ(refused.error(), "Error loading sensor file: " + plain + "\\0-other (the path contains a NUL byte)");

    // None of the refused loads called the library.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(SensorGetCount(), 0);
}

TEST(SaturatingInt, TruncatesSaturatesAndMapsNanToZero) {
    const std::pair<double, int32_t> cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {2147483647.0, INT32_MAX},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // Values are truncated toward zero (2.9 gives 2, -2.9 gives -2), values outside the int32
    // range saturate, and NaN gives 0.
    for (const auto& [value, expected] : cases) EXPECT_EQ(saal::saturating_int(value), expected) << value;
}

}  // namespace
