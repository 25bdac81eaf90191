/*
 * Tests load_observation_files, which reads a sensor file and a B3 observation file into
 * observations. The tests check that the library's loaded-sensor table is empty after failed and
 * successful loads alike. They check that each combined noise is the hypot of a pair of the file's
 * noises, that both paths are checked before anything is read, and that concurrent loads each
 * succeed. The fixture writes its inputs into a temporary directory that is removed after every
 * test.
 */
#include "estimation/observation_file.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/internal_failure.h"
#include "saal/sensor.h"

namespace {

using namespace orvantis;

class ObservationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once from sharing files.
        dir_ = std::filesystem::temp_directory_path() / ("orvantis-obs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the loader opens it.
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path dir_;
};

// The six numbers before the name are the noises, in the order the Case comment below lists them.
const char* kSensors = "ORVANTIS-SENSORS 1\n211 3 42.6167 -71.4911 0.131 0.01 0.01 0 0 0 0 Site\n";
// Satellite 25544 seen by sensor 211, 2024 day 065 07:08:09.250, elevation 45.123, azimuth 123.4567.
const std::string kCard = [] {
    std::string card =
        "U25544211"
        "24065070809250"
        "+45123"
        "1234567";
    // Padded to an 80-column card; column 74 holds the observation type.
    card.resize(80, ' ');
    card[74] = '1';
    return card + "\n";
}();

TEST_F(ObservationFiles, LoadingEmptiesTheTablesOnEveryWayOut) {
    const std::string sensors = write("sensors.txt", kSensors);
    const std::string good = write("good.b3", kCard);
    const std::string bad = write("bad.b3", std::string(kCard).replace(74, 1, "7"));  // type 7 is refused

    const auto failed = load_observation_files(sensors, bad);
    ASSERT_FALSE(failed.ok());
    // The failed load left no sensors in the library table.
    EXPECT_TRUE(expect_ok(saal::get_loaded_sensors()).empty());
    // The sensors of the failed load did not stay behind: loading the same file again succeeds.
    const auto loaded = load_observation_files(sensors, good);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].sensor.id, "211");
    EXPECT_EQ((*loaded)[0].observed_satellite_id, "25544");
    // A successful load also empties the table once its observations are built.
    EXPECT_TRUE(expect_ok(saal::get_loaded_sensors()).empty());
}

// The combined noises of the file's two angles and two angle rates, whose squares would overflow near 1e308.
TEST_F(ObservationFiles, CombinedNoisesStayFiniteForTheLargestNoises) {
    // Satellite 25544 by sensor 211 at 2024 day 065 07:08:09.250: elevation, azimuth and their rates, type 4.
    std::string card =
        "U25544211"
        "24065070809250"
        "+45123"
        "1234567"
        "1234567"
        "3"
        "-123456"
        "+012345"
        "-001000"
        " 000123";
    card.resize(80, ' ');
    card[74] = '4';
    struct Case {
        const char* noises;  // azimuth, elevation, range, range rate, azimuth rate, elevation rate
        double angular, angular_rate;
    };
    // Each case's expected values are hypot(azimuth, elevation) and hypot(azimuth rate, elevation
    // rate). For 1e308 the sum of squares overflows, but hypot gives about 1.414e308. 1 beside
    // 1.7e308 adds nothing, and 0.03 with 0.04 gives 0.05.
    const Case cases[] = {
        {"1e308 1e308 0 0 1e308 1e308", std::hypot(1e308, 1e308), std::hypot(1e308, 1e308)},
        {"1.7e308 1 0 0 1 1.7e308", 1.7e308, 1.7e308},
        {"0.03 0.04 0 0 0.3 0.4", 0.05, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noises);
        const std::string sensors =
            write("sensors.txt", std::string("ORVANTIS-SENSORS 1\n211 3 42.6167 -71.4911 0.131 ") + c.noises + "\n");
        const auto loaded = load_observation_files(sensors, write("cards.b3", card + "\n"));
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_EQ(loaded->size(), 1u);
        const Sensor& sensor = (*loaded)[0].sensor;
        // Compared exactly, so the loader must match hypot to the last bit.
        EXPECT_EQ(sensor.angular_noise, c.angular);
        EXPECT_EQ(sensor.angular_rate_noise, c.angular_rate);
    }
}

// The sensor file is malformed, so an error naming the B3 path shows that this path was checked
// first.
TEST_F(ObservationFiles, BothPathsAreCheckedBeforeAnyLibraryCall) {
    // A malformed sensor file would fail first if it were read before the observation path is checked.
    const std::string broken = write("broken.txt", "not a sensor file\n");
    const std::string long_path = std::string(600, 'x') + ".b3";
    const auto failed = load_observation_files(broken, long_path);
    ASSERT_FALSE(failed.ok());
    // rfind at position 0 tests for the prefix only.
    EXPECT_EQ(failed.error().rfind("Error loading B3 file: " + long_path, 0), 0u) << failed.error();
    // The 12-character path holds an embedded NUL, which the error message shows escaped as \0.
    const auto nul = load_observation_files(std::string("sensors\0.txt", 12), write("good.b3", kCard));
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().rfind("Error loading sensor file: sensors\\0.txt", 0), 0u) << nul.error();
}

class ObservationFilesThreads : public ObservationFiles {};

// Four threads run ten loads each, so 40 loads must each return one observation; any interference
// through the library's shared tables would lower the count.
TEST_F(ObservationFilesThreads, LoadsFromSeveralThreadsAreSerialised) {
    const std::string sensors = write("sensors.txt", kSensors);
    const std::string good = write("good.b3", kCard);
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 10; ++k)
                if (auto r = load_observation_files(sensors, good); r.ok() && r->size() == 1) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 40);
}

}  // namespace
