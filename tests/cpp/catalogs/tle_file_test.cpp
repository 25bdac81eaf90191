#include "catalogs/tle_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../../../saal/tests/scratch_dir.h"
#include "../support/orbits.h"

namespace {

using namespace orvantis;
using orvantis::testing::kDeepSpaceLine1;
using orvantis::testing::kDeepSpaceLine2;
using orvantis::testing::kIssLine1;
using orvantis::testing::kIssLine2;

const std::string kSet = "ISS (ZARYA)\n" + kIssLine1 + "\n" + kIssLine2 + "\n";

// The sets the reader takes from the file, in file order, or its failure.
Result<std::vector<TLE>> read_tle_file(const std::string& path) {
    std::vector<TLE> tles;
    auto read = orvantis::read_tle_file(path, [&](TLE&& tle) { tles.push_back(std::move(tle)); });
    if (!read) return std::move(read).failure();
    return tles;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

TEST(TleFile, LayoutAndLineEndings) {
    const ScratchDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::size_t sets;
        bool named;
    };
    const Case cases[] = {
        {"two lines", kIssLine1 + "\n" + kIssLine2 + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n", 2, false},
        {"three lines", kSet + kSet + kSet, 3, true},
        {"CRLF", "ISS (ZARYA)\r\n" + kIssLine1 + "\r\n" + kIssLine2 + "\r\n", 1, true},
        {"no final line feed", "ISS (ZARYA)\n" + kIssLine1 + "\n" + kIssLine2, 1, true},
        // Line 2 without its checksum, which is not read (a failure below shows that the CR is removed).
        {"final CR without line feed", "ISS (ZARYA)\r\n" + kIssLine1 + "\r\n" + kIssLine2.substr(0, 68) + "\r", 1,
         true},
        {"byte-order mark", "\xEF\xBB\xBF" + kSet, 1, true},
    };
    for (const Case& c : cases) {
        const auto read = read_tle_file(dir.write("sets.tle", c.text));
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
        ASSERT_EQ(read->size(), c.sets) << c.name;
        for (const TLE& tle : read.value()) {
            EXPECT_EQ(tle.norad_id, 25544) << c.name;
            EXPECT_EQ(tle.name, c.named ? std::optional<std::string>("ISS (ZARYA)") : std::nullopt) << c.name;
            EXPECT_EQ(expect_ok(tle.get_lines()).second.substr(0, 63), kIssLine2.substr(0, 63)) << c.name;
        }
        // Every set is registered on its own, under its own id.
        if (c.sets > 1) {
            EXPECT_NE(read.value()[0].key(), read.value()[1].key());
            EXPECT_NE(read.value()[0].satellite_id, read.value()[1].satellite_id);
        }
    }
}

TEST(TleFile, FailuresNameTheLineAndThePath) {
    const ScratchDir dir;
    const std::string bad_class = kIssLine1.substr(0, 7) + "X" + kIssLine1.substr(8);
    const std::string bad_type = kIssLine1.substr(0, 62) + "5" + kIssLine1.substr(63);
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // {} stands for the path
    };
    const Case cases[] = {
        {"empty file", "", "Invalid TLE format in {}"},
        {"only a byte-order mark", "\xEF\xBB\xBF", "Invalid TLE format in {}"},
        {"one line", kIssLine1 + "\n", "Incomplete TLE set at line 1 in {}"},
        {"blank second line", kIssLine1 + "\n\n" + kIssLine2 + "\n", "Invalid TLE format in {}"},
        {"second line starts otherwise", "x\ny\n", "Invalid TLE format in {}"},
        {"two-line layout, one line left", kIssLine1 + "\n" + kIssLine2 + "\n" + kIssLine1 + "\n",
         "Incomplete TLE set at line 3 in {}"},
        {"three-line layout, one line left", kSet + "NAME\n", "Incomplete TLE set at line 4 in {}"},
        {"three-line layout, two lines left", kSet + "NAME\n" + kIssLine1, "Incomplete TLE set at line 4 in {}"},
        {"ends in a blank line", kSet + "\n", "Incomplete TLE set at line 4 in {}"},
        {"not UTF-8", kSet + "NAME \xFF\n" + kIssLine1 + "\n" + kIssLine2 + "\n", "Line 4 of {} is not UTF-8"},
        // The first fault ends the read: a line that is not UTF-8 after it, near or past the chunk of the file
        // read so far, is not reached.
        {"not UTF-8 after a set that does not parse", "N\n" + bad_class + "\n" + kIssLine2 + "\n\xC3\n",
         "Line 1 of {}: Invalid TLE classification: X"},
        {"not UTF-8 far after a set that does not parse",
         "N\n" + bad_class + "\n" + kIssLine2 + "\n" + std::string(100000, '\n') + "\xC3\n",
         "Line 1 of {}: Invalid TLE classification: X"},
        {"not UTF-8 far after a second line starting otherwise", "x\ny\n" + std::string(100000, '\n') + "a\xC3\n",
         "Invalid TLE format in {}"},
        {"not UTF-8 before a set that does not parse", "N \xC3\n" + bad_class + "\n" + kIssLine2 + "\n",
         "Line 1 of {} is not UTF-8"},
        {"UTF-8 across a chunk after a set that does not parse",
         "N\n" + bad_class + "\n" + kIssLine2 + "\n" + repeated("\xC3\xA9", 40000) + "\n",
         "Line 1 of {}: Invalid TLE classification: X"},
        {"classification", kSet + "N\n" + bad_class + "\n" + kIssLine2 + "\n",
         "Line 4 of {}: Invalid TLE classification: X"},
        {"ephemeris type", kIssLine1 + "\n" + kIssLine2 + "\n" + bad_type + "\n" + kIssLine2 + "\n",
         "Line 3 of {}: Invalid KeplerianType value: 5"},
        {"columns", "N\n" + kIssLine1 + "\n2 25544  51.6416 247.4627 0006703 130.5360 325.0288 xx.72125391563537\n",
         "Line 1 of {}: TleLinesToArray: line 2: bad mean motion in columns 53-63"},
        // A CR kept at the end of the last line would stand in column 68, the revolution number's last.
        {"final CR after a line cut short", "N\r\n" + kIssLine1 + "\r\n" + kIssLine2.substr(0, 67) + "\r",
         "Line 1 of {}: TleLinesToArray: line 2: ends at column 67, inside the revolution number in columns 64-68"},
        {"line cut short", kSet + "N\n" + kIssLine1.substr(0, 30) + "\n" + kIssLine2 + "\n",
         "Line 4 of {}: TleLinesToArray: line 1: ends at column 30, inside the epoch in columns 19-32"},
        {"column between fields",
         kIssLine1 + "\n" + kIssLine2 + "\n" + kIssLine1 + "\n" + kIssLine2.substr(0, 16) + "-" + kIssLine2.substr(17),
         "Line 3 of {}: TleLinesToArray: line 2: column 17 is not blank"},
        // The library reads an element line only up to a NUL, here into the epoch; the file's line is named.
        {"NUL in line 1", kSet + "N\n" + kIssLine1.substr(0, 30) + '\0' + kIssLine1.substr(31) + "\n" + kIssLine2,
         "Line 5 of {} contains a NUL byte"},
        {"NUL ending line 2", kIssLine1 + "\n" + kIssLine2 + '\0' + "\n", "Line 2 of {} contains a NUL byte"},
        // A line longer than 65536 bytes without its line end, whether ended, left open at the end of the file, or
        // not UTF-8 either, is refused as the line it is, before anything after it is read.
        {"a line one byte too long", kSet + std::string(65537, 'N') + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n",
         "Line 4 of {} is longer than 65536 bytes"},
        {"a line one byte too long before a CR", kSet + std::string(65537, 'N') + "\r\n" + kIssLine1,
         "Line 4 of {} is longer than 65536 bytes"},
        {"a long line without a line end", kSet + std::string(300000, 'N'), "Line 4 of {} is longer than 65536 bytes"},
        {"a long line that is not UTF-8", "\xFF" + std::string(70000, 'N') + "\n" + kSet,
         "Line 1 of {} is longer than 65536 bytes"},
        {"a long second line", "N\n" + std::string(65537, '1') + "\n", "Line 2 of {} is longer than 65536 bytes"},
        // The first set lacks a line, or its two lines were joined into one: the next set's line 1 comes second,
        // the file is read as sets of three lines, and the element line standing as a name line is refused.
        {"first set without its line 2", kDeepSpaceLine1 + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n",
         "Line 1 of {}: the name line is an element line 1: a set lacks a line"},
        {"first set without its line 1", kDeepSpaceLine2 + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n",
         "Line 1 of {}: the name line is an element line 2: a set lacks a line"},
        {"first set's lines joined", kDeepSpaceLine1 + kDeepSpaceLine2 + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n",
         "Line 1 of {}: the name line is an element line 1: a set lacks a line"},
        {"a later set without its name line and its line 2",
         kSet + kDeepSpaceLine1 + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n",
         "Line 4 of {}: the name line is an element line 1: a set lacks a line"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("bad.tle", c.text);
        std::string expected = c.expected;
        expected.replace(expected.find("{}"), 2, path);
        const auto read = read_tle_file(path);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error(), expected) << c.name;
    }
}

TEST(TleFile, OnlyRegularFilesAreRead) {
    const ScratchDir dir;
    const std::string fifo = (dir.root() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (dir.root() / "missing.tle").string();
    struct Case {
        std::string path, expected;
    };
    const Case cases[] = {
        {missing, "Unable to open file " + missing + ": No such file or directory"},
        {dir.root().string(), "Unable to open file " + dir.root().string() + ": not a regular file"},
        // Refused at once: opening it to wait for a writer would hang.
        {fifo, "Unable to open file " + fifo + ": not a regular file"},
        {"/dev/zero", "Unable to open file /dev/zero: not a regular file"},
        // Without the check the C path would end at the NUL and open the directory's file "sets.tle".
        {dir.write("sets.tle", kSet) + std::string(1, '\0') + ".bak",
         "Unable to open file " + (dir.root() / "sets.tle").string() + std::string(1, '\0') +
             ".bak: the path contains a NUL byte"},
        // A regular file whose reading fails: its first page is not mapped.
        {"/proc/self/mem", "Unable to read file /proc/self/mem: Input/output error"},
    };
    for (const Case& c : cases) {
        const auto read = read_tle_file(c.path);
        ASSERT_FALSE(read.ok()) << c.path;
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(TleFile, SetsAcrossReadChunksAreWhole) {
    const ScratchDir dir;
    // 1000 sets of 145 bytes (the name line of the second counting 2 bytes more): ends of lines fall all over
    // the chunks read.
    const std::string sets = repeated("ISS (ZARYA)\r\n" + kIssLine1 + "\r\n" + kIssLine2 + "\n", 500) +
                             repeated("\xC3\x89T\xC3\x89\n" + kIssLine1 + "\n" + kIssLine2 + "\r\n", 500);
    const auto read = read_tle_file(dir.write("sets.tle", "\xEF\xBB\xBF" + sets));
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->size(), 1000U);
    for (std::size_t k = 0; k < read->size(); ++k) {
        const TLE& tle = read.value()[k];
        ASSERT_EQ(tle.name, k < 500 ? "ISS (ZARYA)" : "\xC3\x89T\xC3\x89") << k;
        ASSERT_EQ(tle.norad_id, 25544) << k;
        ASSERT_EQ(tle.keplerian_state.elements.to_array(), read.value()[0].keplerian_state.elements.to_array()) << k;
    }
}

TEST(TleFile, LinesLongerThanTheReadBufferAreWhole) {
    const ScratchDir dir;
    const std::string name(20000, 'N');
    const auto read = read_tle_file(dir.write("long.tle", name + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n"));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value()[0].name, name);
    // The longest line read, 65536 bytes without its line end, after a set so that it spans two chunks.
    const std::string longest(65536, 'N');
    for (const char* end : {"\n", "\r\n"}) {
        const auto sets = read_tle_file(
            dir.write("longest.tle", kSet + longest + end + kIssLine1 + end + kIssLine2 + end));
        ASSERT_TRUE(sets.ok()) << sets.error();
        ASSERT_EQ(sets->size(), 2U);
        EXPECT_EQ(sets.value()[1].name, longest);
    }
}

}  // namespace
