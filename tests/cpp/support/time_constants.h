// Time constants loaded for one test from a text, through a file of the test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "saal/timefunc.h"

namespace orvantis::testing {

// Header line of every time-constants file; alone it makes a table that behaves as no file.
inline const std::string kNoTimeConstants = "ORVANTIS-TIME-CONSTANTS 1\n";

// Loads `contents` as the time constants in force, through a file that is removed again.
inline void load_time_constants(const std::string& contents) {
    const auto path = std::filesystem::temp_directory_path() / ("orvantis-tcon-" + std::to_string(getpid()));
    std::ofstream(path) << contents;
    const auto loaded = saal::tcon_load_file(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

}  // namespace orvantis::testing
