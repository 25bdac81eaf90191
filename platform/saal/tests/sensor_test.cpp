// Sensor library: sensor files, value arrays, descriptions, keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "last_error.h"
#include "mutation_fuzzer.h"
#include "saal_standin/saal.h"
#include "odd_files.h"

namespace {

using SensorArray = std::array<double, 128>;

// Each test starts and ends with an empty sensor table, because SetUp and TearDown both call
// SensorRemoveAll; the files that load() writes are kept in paths_ and deleted only at TearDown,
// after the table is emptied.
class SensorFile : public ::testing::Test {
protected:
    void SetUp() override { SensorRemoveAll(); }
    void TearDown() override {
        SensorRemoveAll();
        for (const auto& path : paths_) std::filesystem::remove(path);
    }
    // Writes `contents` to a new file and loads it; returns the library's status.
    int load(const std::string& contents) {
        // The name joins the process id and the count of files this test has written so far, so
        // each load in one test gets a path of its own: the second load writes
        // orvantis-sensors-<pid>-1.
        const auto path = std::filesystem::temp_directory_path() /
                          ("orvantis-sensors-" + std::to_string(getpid()) + "-" + std::to_string(paths_.size()));
        // Binary mode writes the bytes as given, including the lone '\r' endings and the non-ASCII
        // name bytes some cases depend on.
        std::ofstream(path, std::ios::binary) << contents;
        // The path is recorded before the load runs, so the file is removed at TearDown whether or
        // not the library accepts it.
        paths_.push_back(path);
        return SensorLoadFile(path.c_str());
    }
    // The vector is sized from SensorGetCount before SensorGetLoaded fills it. Tests below match
    // keys[i] to the i-th sensor line of the file, so they rely on keys coming back in load order.
    static std::vector<saal_key> loaded() {
        std::vector<saal_key> keys(static_cast<size_t>(SensorGetCount()));
        SensorGetLoaded(2, keys.data());
        return keys;
    }
    // The values are filled with -1 first, so a slot the library never writes shows as -1 and
    // fails a comparison against an expected 0. The zeroed buffer of SAAL_TEXT_LENGTH + 1 bytes
    // keeps the description terminated.
    static std::pair<SensorArray, std::string> data(saal_key key) {
        SensorArray values;
        values.fill(-1.0);
        char description[SAAL_TEXT_LENGTH + 1] = {};
        EXPECT_EQ(SensorDataToArray(key, values.data(), description), 0) << last_error();
        return {values, description};
    }

private:
    std::vector<std::filesystem::path> paths_;
};

// The file mixes a comment line, a blank line, leading blanks and tabs, and a zero-padded number
// "007". Each sensor must come back in file order, with every slot of its array checked.
TEST_F(SensorFile, EachLocationKindFillsTheSlotsItIsReadFrom) {
    ASSERT_EQ(load("ORVANTIS-SENSORS 1\n"
                   "# number kind  three location values        six noise values            name\n"
                   "211 3  42.6167 -71.4911 0.131   0.01 0.012 0.025 0.0001 0.002 0.003  Millstone Hill\n"
                   "\n"
                   "  344\t1 -1510.5  -4700.25  4063.0   0.02 0.02 0 0 0 0\tEFG site\n"
                   "500 4  0 0 0                    0.001 0.001 0 0 0 0    Space fence 2\n"
                   "007 7  12.5 -45 0.0             0.03 0.03 0.1 0.001 0 0 Ship\n"),
              0)
        << last_error();
    struct Expected {
        int number, kind;
        std::array<double, 3> location;
        std::array<double, 6> noise;
        std::string description;
    };
    const Expected expected[] = {
        {211, 3, {42.6167, -71.4911, 0.131}, {0.01, 0.012, 0.025, 0.0001, 0.002, 0.003}, "211Millstone Hill          "},
        {344, 1, {-1510.5, -4700.25, 4063.0}, {0.02, 0.02, 0, 0, 0, 0}, "344EFG site                "},
        {500, 4, {0, 0, 0}, {0.001, 0.001, 0, 0, 0, 0}, "500Space fence 2           "},
        {7, 7, {12.5, -45.0, 0.0}, {0.03, 0.03, 0.1, 0.001, 0, 0}, "007Ship                    "},
    };
    const auto keys = loaded();
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.number);
        // The number-to-key lookup must agree with the key SensorGetLoaded gave for the same
        // position.
        EXPECT_EQ(SensorGetSenKey(e.number), keys[i]);
        const auto [values, description] = data(keys[i]);
        EXPECT_EQ(description, e.description);
        // Expected layout: the number is in slot 0, the kind in slot 10, the three location values
        // in 11 to 13 and the six noise values in 110 to 115. Every other slot is 0, so a stray
        // write anywhere in the 128 slots fails the whole-array comparison.
        SensorArray want{};
        want[0] = e.number;
        want[10] = e.kind;
        std::copy(e.location.begin(), e.location.end(), want.begin() + 11);
        std::copy(e.noise.begin(), e.noise.end(), want.begin() + 110);
        EXPECT_EQ(values, want);
    }
}

// The description is the three-digit number followed by the name padded to 24 bytes. The fourth
// name is 21 characters but 24 bytes, since each of its three accented letters takes two bytes in
// UTF-8. It must therefore fit exactly, showing that the limit counts bytes and not characters.
TEST_F(SensorFile, NamesOfNoneAndOfExactly24Bytes) {
    ASSERT_EQ(load("ORVANTIS-SENSORS 1\n"
                   "1 4 0 0 0 0 0 0 0 0 0\n"
                   "2 4 0 0 0 0 0 0 0 0 0    \n"
                   "3 4 0 0 0 0 0 0 0 0 0 Twenty-four bytes, whole\n"
                   "4 4 0 0 0 0 0 0 0 0 0 Caf\xC3\xA9 \xC3\xA0 la m\xC3\xA9tropole!!\n"),
              0)
        << last_error();
    // Sensor 1 has no name and sensor 2 has only trailing blanks; both give 24 spaces.
    EXPECT_EQ(data(SensorGetSenKey(1)).second, "001" + std::string(24, ' '));
    EXPECT_EQ(data(SensorGetSenKey(2)).second, "002" + std::string(24, ' '));
    EXPECT_EQ(data(SensorGetSenKey(3)).second, "003Twenty-four bytes, whole");
    EXPECT_EQ(data(SensorGetSenKey(4)).second, "004Caf\xC3\xA9 \xC3\xA0 la m\xC3\xA9tropole!!");
}

// A bad line anywhere fails the whole file, names the line, and leaves nothing of the file loaded.
TEST_F(SensorFile, MalformedLineFailsTheWholeFile) {
    const std::string good = "10 3 40 -70 0.1 0.01 0.01 0 0 0 0 Before\n";
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"11 2 1 2 3 0 0 0 0 0 0", "location kind '2'"},
        {"11 5 1 2 3 0 0 0 0 0 0", "location kind '5'"},
        {"11 1.0 1 2 3 0 0 0 0 0 0", "location kind '1.0'"},
        {"0 1 1 2 3 0 0 0 0 0 0", "sensor number '0'"},
        {"1000 1 1 2 3 0 0 0 0 0 0", "sensor number '1000'"},
        {"x12 1 1 2 3 0 0 0 0 0 0", "sensor number 'x12'"},
        {"11 3 90.5 0 0 0 0 0 0 0 0", "latitude"},
        {"11 1 1 2 3 0 0 -0.1 0 0 0", "noise value '-0.1'"},
        {"11 1 1 2 3 0 0 0 0 0", "missing noise value"},
        {"11 1 1 2", "missing location value"},
        {"11 1 1 nan 3 0 0 0 0 0 0", "location value 'nan'"},
        {"11 1 1 2 3 0 0 inf 0 0 0", "noise value 'inf'"},
        {"11 1 1,5 2 3 0 0 0 0 0 0", "location value '1,5'"},
        {"11 4 0 0 0 0 0 0 0 0 0 Twenty-five bytes, too long", "name longer than 24 bytes"},
        {"11 4 0 0 0 0 0 0 0 0 0 Bell\a", "control character"},
        {"11 4 0 0 0 0 0 0 0 0 0 Caf\xE9", "name is not UTF-8"},
        {"11 4 0 0 0 0 0 0 0 0 0 Caf\xC3", "name is not UTF-8"},
        {"11 4 0 0 0 0 0 0 0 0 0 \xED\xA0\x80", "name is not UTF-8"},
        {"10 4 0 0 0 0 0 0 0 0 0 Same number", "sensor 10 appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(load("ORVANTIS-SENSORS 1\n" + good + c.line + "\n12 1 1 2 3 0 0 0 0 0 0 After\n"), 0);
        const std::string error = last_error();
        // Only substrings are checked, so the wording around the line number and the reason may
        // vary.
        EXPECT_NE(error.find("SensorLoadFile: line 3: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(SensorGetCount(), 0);
        // Sensor 10 was read before the bad line, yet it must be absent too: the file loads
        // entirely or not at all.
        EXPECT_EQ(SensorGetSenKey(10), 0);
    }
}

// A site no sensor on or near the ground can have gives NaN angles later: heights run from -1 to 100000 km.
TEST_F(SensorFile, SitesOutsideTheHeightsOfAnEarthBoundSensorAreRefused) {
    struct Case {
        const char* line;
        const char* says;  // null when the line loads
    };
    // The bounds are inclusive: a height of -1 or 100000 loads, while -1.001 or 100000.5 fails.
    // For kind 1 the limit is a distance from the centre: 106378.1 loads and 106378.2 fails,
    // bracketing 6378.135 + 100000 = 106378.135. Text that overflows a double, such as 1e309, is
    // reported as not a number rather than as out of range.
    const Case cases[] = {
        {"11 3 42 -71 1e20 0 0 0 0 0 0", "height outside -1 to 100000 km"},
        {"11 3 42 -71 -1.001 0 0 0 0 0 0", "height outside -1 to 100000 km"},
        {"11 3 42 -71 100000.5 0 0 0 0 0 0", "height outside -1 to 100000 km"},
        {"11 3 42 -71 1e309 0 0 0 0 0 0", "location value '1e309' is not a number"},
        {"11 1 1e20 0 0 0 0 0 0 0 0", "EFG position more than 100000 km above the Earth"},
        {"11 1 0 -106378.2 0 0 0 0 0 0 0", "EFG position more than 100000 km above the Earth"},
        {"11 1 2e308 2e308 0 0 0 0 0 0 0", "location value '2e308' is not a number"},
        {"11 3 42 -71 -1 0 0 0 0 0 0", nullptr},
        {"11 3 42 -71 100000 0 0 0 0 0 0", nullptr},
        {"11 1 0 -106378.1 0 0 0 0 0 0 0", nullptr},
        {"11 1 0 0 0 0 0 0 0 0 0", nullptr},           // the library places no site there; the file still loads
        {"11 4 1e20 1e20 1e20 0 0 0 0 0 0", nullptr},  // no fixed site: kept as read
        {"11 3 42 -71 0.1 1e308 1e308 1e308 1e308 1e308 1e308", nullptr},  // finite noises are taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int status = load("ORVANTIS-SENSORS 1\n" + std::string(c.line) + "\n");
        if (c.says == nullptr) {
            EXPECT_EQ(status, 0) << last_error();
            EXPECT_EQ(SensorGetCount(), 1);
            // The accepted sensor is removed before the next case, which reuses number 11 and
            // would otherwise fail as already loaded.
            SensorRemoveAll();
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(last_error(), std::string("SensorLoadFile: line 2: ") + c.says);
        EXPECT_EQ(SensorGetCount(), 0);
    }
}

// Reading stops at the first line longer than the cap, so that a file without line ends cannot fill the memory.
TEST_F(SensorFile, LinesLongerThan4096BytesAreRefusedUnread) {
    const std::string sensor = "10 4 0 0 0 0 0 0 0 0 0\n";
    // The longest accepted line is "#" plus 4095 bytes, which makes 4096 bytes.
    const std::string longest = "#" + std::string(4095, 'x');
    EXPECT_EQ(load("ORVANTIS-SENSORS 1\n" + longest + "\n" + sensor), 0) << last_error();
    SensorRemoveAll();
    // The first line is one byte over the cap. The second is a valid sensor line followed by 5000
    // blanks, so trailing blanks count toward the length and are not trimmed first.
    for (const std::string& line : {longest + "x", "10 4 0 0 0 0 0 0 0 0 0 " + std::string(5000, ' ')}) {
        EXPECT_NE(load("ORVANTIS-SENSORS 1\n" + line + "\n" + sensor), 0);
        EXPECT_EQ(last_error(), "SensorLoadFile: line 2: the line is longer than 4096 bytes");
        EXPECT_EQ(SensorGetCount(), 0);
    }
    const odd_files::Scratch scratch;
    EXPECT_NE(SensorLoadFile(scratch.zeros().c_str()), 0);
    EXPECT_EQ(last_error(), "SensorLoadFile: line 1: the line is longer than 4096 bytes");
}

// A line is measured whole, not by the pieces two reads of the file give: each piece within the bound is not enough.
TEST_F(SensorFile, LinesAcrossAReadBlockAreMeasuredWhole) {
    const std::string head = "ORVANTIS-SENSORS 1\n";
    const std::string millstone = "211 3 42.6167 -71.4911 0.131 0.01 0.012 0.025 0.0001 0.002 0.003 Millstone Hill";
    struct Case {
        std::string line;
        std::size_t before;  // bytes of the line in the first read block
        bool loads;
    };
    // The first line is 6000 bytes split 3000 and 3000, so each piece is under the cap while the
    // whole is over. The second is 4097 bytes split 4000 and 97. The third is exactly 4096 bytes
    // and loads. The Millstone line is split after 20 bytes, so its fields must be joined across
    // the two reads.
    const Case cases[] = {
        {"#" + std::string(5999, 'x'), 3000, false},
        {"#" + std::string(4096, 'x'), 4000, false},
        {"#" + std::string(4095, 'x'), 2048, true},
        {millstone, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20) + " " + std::to_string(c.before));
        const std::string text = odd_files::across_a_read_block(head, c.line, c.before);
        // The text ends with the straddling line's own line feed, so counting line feeds gives
        // that line's number in the file.
        const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // A trailing sensor 10 checks that parsing goes on correctly after the straddling line.
        const int status = load(text + "10 4 0 0 0 0 0 0 0 0 0 After\n");
        if (!c.loads) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(last_error(),
                      "SensorLoadFile: line " + std::to_string(line) + ": the line is longer than 4096 bytes");
            EXPECT_EQ(SensorGetCount(), 0);
            continue;
        }
        ASSERT_EQ(status, 0) << last_error();
        EXPECT_EQ(data(SensorGetSenKey(10)).second.substr(0, 8), "010After");
        if (c.line == millstone) {
            const auto [values, description] = data(SensorGetSenKey(211));
            EXPECT_EQ(description.substr(0, 17), "211Millstone Hill");
            // Slots 11 and 115 hold the first location value and the last noise value; both must
            // come through whole, and the noise value lies past the block boundary.
            EXPECT_EQ(values[11], 42.6167);
            EXPECT_EQ(values[115], 0.003);
        }
        SensorRemoveAll();
    }
}

TEST_F(SensorFile, TheLastLineNeedsNoLineEnd) {
    const std::string first = "ORVANTIS-SENSORS 1\n10 4 0 0 0 0 0 0 0 0 0 First\n";
    // The last line may end with nothing or with a lone '\r'. Either way the name comes back as
    // "Last" padded with 20 spaces, so the '\r' is not kept in the name.
    for (const char* end : {"", "\r"}) {
        SCOPED_TRACE(std::string(end).size());
        ASSERT_EQ(load(first + "11 3 42.6 -71.5 0.1 0 0 0 0 0 0.25 Last" + end), 0) << last_error();
        const auto keys = loaded();
        ASSERT_EQ(keys.size(), 2u);
        const auto [values, description] = data(keys[1]);
        EXPECT_EQ(description, "011Last" + std::string(20, ' '));
        EXPECT_EQ(values[115], 0.25);
        SensorRemoveAll();
    }
    // A malformed last line fails the load as any other.
    EXPECT_NE(load(first + "11 3 42.6 -71.5"), 0);
    // rfind with position 0 checks that the error text starts with this prefix.
    EXPECT_EQ(last_error().rfind("SensorLoadFile: line 3: ", 0), 0u) << last_error();
    EXPECT_EQ(SensorGetCount(), 0);
}

// Loaded sensors hold finite values within their fields' domains, and place their sites finitely.
void expect_sound_sensor(const SensorArray& v, const std::string& description, const std::string& what) {
    // An ASSERT here returns only from this helper, so the checks below are skipped for a sensor
    // that has a non-finite value.
    for (double x : v) ASSERT_TRUE(std::isfinite(x)) << what;
    // The sensor number must be a whole number from 1 to 999.
    EXPECT_TRUE(v[0] >= 1 && v[0] <= 999 && v[0] == std::floor(v[0])) << what;
    const double kind = v[10];
    EXPECT_TRUE(kind == 1 || kind == 3 || kind == 4 || kind == 7) << what;
    const double location[3] = {v[11], v[12], v[13]};
    double converted[3] = {0.0, 0.0, 0.0};
    // For kind 3 the location is latitude, longitude and height, and converting it to an EFG
    // position must give finite numbers.
    if (kind == 3) {
        EXPECT_TRUE(std::fabs(location[0]) <= 90.0 && location[2] >= -1.0 && location[2] <= 100000.0) << what;
        LLHToEFGPos(location, converted);
    }
    // For kind 1 the location is an EFG position within 6378.135 + 100000 km of the centre. When
    // EFGPosToLLH succeeds, the height it gives must not exceed 100000 km.
    if (kind == 1) {
        EXPECT_LE(std::hypot(location[0], location[1], location[2]), 6378.135 + 100000.0) << what;
        if (EFGPosToLLH(location, converted) == 0) {
            EXPECT_LE(converted[2], 100000.0) << what;
        }
    }
    for (double x : converted) EXPECT_TRUE(std::isfinite(x)) << what;
    for (size_t i = 110; i < 116; ++i) EXPECT_GE(v[i], 0.0) << what;
    // Noise values may be as large as 1e308, yet pairs must still combine finitely: hypot(1e308,
    // 1e308) is about 1.414e308, which is below the largest double, about 1.797e308.
    EXPECT_TRUE(std::isfinite(std::hypot(v[110], v[111])) && std::isfinite(std::hypot(v[114], v[115]))) << what;
    // Every description is 27 bytes: three digits for the number and 24 bytes for the name.
    EXPECT_EQ(description.size(), 27u) << what;
}

TEST_F(SensorFile, FuzzedFilesLoadSoundlyOrNameTheirLine) {
    // Seed: every location kind, blanks and tabs, a comment, a name of 24 bytes of UTF-8, the edges of the heights.
    const std::string seed =
        "ORVANTIS-SENSORS 1\n"
        "# number kind  location values        noise: az    el    range  rate    az-rate el-rate  name\n"
        "211      3     42.6167 -71.4911 0.131        0.01  0.012 0.025  0.0001  0.002   0.003    Millstone Hill\n"
        "  344\t1 -1510.5  -4700.25  4063.0   0.02 0.02 0 0 0 0\tEFG site\n"
        "500 4  0 0 0                    0.001 0.001 0 0 0 0    Space fence 2\n"
        "007 7  12.5 -45 0.0             0.03 0.03 0.1 0.001 0 0 Ship\n"
        "\n"
        "999 3 -90 180 100000 1e308 1e308 0 0 1e308 1e308 Caf\xC3\xA9 \xC3\xA0 la m\xC3\xA9tropole!!\n"
        "1 3 90 -180 -1 0 0 0 0 0 0\n";
    // The seed is checked to load before it is mutated, so any later failure comes from a
    // mutation. The table is then emptied for the fuzzer.
    ASSERT_EQ(load(seed), 0) << last_error();
    SensorRemoveAll();
    // The first callback reports whether the table is empty, and the second checks every loaded
    // sensor with expect_sound_sensor and then empties the table again.
    mutation_fuzzer::fuzz_file(
        3, seed, SensorLoadFile, "SensorLoadFile", [] { return SensorGetCount() == 0; },
        [](const std::string& what) {
            for (saal_key key : loaded()) {
                const auto [values, description] = data(key);
                expect_sound_sensor(values, description, what);
            }
            SensorRemoveAll();
        });
}

TEST_F(SensorFile, SignatureIsRequired) {
    for (const char* contents : {"", "\n", "10 3 40 -70 0.1 0 0 0 0 0 0\n", "ORVANTIS-SENSORS 2\n"}) {
        SCOPED_TRACE(contents);
        EXPECT_NE(load(contents), 0);
        EXPECT_NE(last_error().find("SensorLoadFile: line 1: "), std::string::npos) << last_error();
    }
    // Blanks around the signature and CRLF line endings are accepted, and a file with only a
    // comment loads with no sensors.
    EXPECT_EQ(load("  ORVANTIS-SENSORS 1  \r\n# none yet\r\n"), 0) << last_error();
    EXPECT_EQ(SensorGetCount(), 0);
}

// A number already in the table fails the second file at the line that repeats it. That file's
// earlier sensor 21 is not kept, while sensor 20 keeps its key and its description from the first
// file.
TEST_F(SensorFile, ANumberAlreadyLoadedFailsTheSecondFileOnly) {
    ASSERT_EQ(load("ORVANTIS-SENSORS 1\n20 3 40 -70 0.1 0 0 0 0 0 0 First\n"), 0) << last_error();
    const saal_key first = SensorGetSenKey(20);
    EXPECT_NE(load("ORVANTIS-SENSORS 1\n21 3 41 -70 0.1 0 0 0 0 0 0\n20 3 42 -70 0.1 0 0 0 0 0 0 Again\n"), 0);
    EXPECT_NE(last_error().find("line 3: sensor 20 is already loaded"), std::string::npos) << last_error();
    EXPECT_EQ(SensorGetCount(), 1);
    EXPECT_EQ(SensorGetSenKey(21), 0);
    EXPECT_EQ(SensorGetSenKey(20), first);
    EXPECT_EQ(data(first).second.substr(0, 8), "020First");
}

// An unknown key is reported with its value. Looking up an unloaded number returns 0 and also sets
// last_error, and a path in a missing directory is reported as unopenable.
TEST_F(SensorFile, UnknownKeysNumbersAndFilesAreReported) {
    SensorArray values{};
    char description[SAAL_TEXT_LENGTH + 1] = {};
    EXPECT_NE(SensorDataToArray(12345, values.data(), description), 0);
    EXPECT_NE(last_error().find("12345"), std::string::npos) << last_error();
    EXPECT_EQ(SensorGetSenKey(77), 0);
    EXPECT_NE(last_error().find("sensor 77 is not loaded"), std::string::npos) << last_error();
    EXPECT_NE(SensorLoadFile("/nonexistent/orvantis/sensors.txt"), 0);
    EXPECT_NE(last_error().find("cannot open '/nonexistent/orvantis/sensors.txt'"), std::string::npos);
}

// After SensorRemoveAll an old key is refused. Reloading the same file gives keys above every
// earlier key, still increasing in load order.
TEST_F(SensorFile, RemoveAllEmptiesTheTableAndKeysAreNeverReused) {
    const std::string file = "ORVANTIS-SENSORS 1\n30 4 0 0 0 0 0 0 0 0 0\n31 4 0 0 0 0 0 0 0 0 0\n";
    ASSERT_EQ(load(file), 0) << last_error();
    const auto before = loaded();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(SensorRemoveAll(), 0);
    EXPECT_EQ(SensorGetCount(), 0);
    SensorArray values{};
    EXPECT_NE(SensorDataToArray(before[0], values.data(), nullptr), 0);
    ASSERT_EQ(load(file), 0) << last_error();
    const auto after = loaded();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_GT(after[0], before[1]);
    EXPECT_LT(after[0], after[1]);
}

// The sensor and satellite tables share no keys: a satellite's key differs from the sensor's, and
// SensorDataToArray refuses it.
TEST_F(SensorFile, KeysDoNotCollideWithSatelliteKeys) {
    ASSERT_EQ(load("ORVANTIS-SENSORS 1\n40 4 0 0 0 0 0 0 0 0 0\n"), 0) << last_error();
    double tle[64] = {};
    tle[0] = 1;
    tle[1] = 27000.0;
    tle[20] = 51.6;
    tle[25] = 15.5;
    const saal_key satellite = TleAddSatFrArray(tle, "U");
    ASSERT_GT(satellite, 0);
    EXPECT_NE(satellite, SensorGetSenKey(40));
    SensorArray values{};
    EXPECT_NE(SensorDataToArray(satellite, values.data(), nullptr), 0);
    // The fixture clears only sensors, so the satellite is removed here.
    TleRemoveSat(satellite);
}

}  // namespace
