/*
 * Tests the 512-byte text buffer, UTF-8 read-back, validity checking and trimming, then how the
 * asset directory is found and what initialisation does with the files in it. The TextBuffer tests
 * call the free functions directly. The AssetDirectory fixture gives each test its own directory
 * under the temp path, and restores SAAL_ASSET_DIRECTORY afterwards, so a test may set that
 * variable freely. Initialisation that rejects a file ends the process, so those cases run as
 * death tests matched against the library's message. JPL registration is read back through
 * saal_standin::jpl_registration().
 */
#include "saal/lib.h"

#include "internal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Builds the string up to the first NUL, so the result is the text a C reader of the buffer would
// see.
std::string buffer_text(const saal::CBuffer& buffer) { return std::string(buffer.get()); }

// 512 bytes fill the text part, and index 512 is still read as the terminator, so the buffer holds
// at least 513 bytes.
TEST(TextBuffer, KeepsTextOfExactly512Bytes) {
    const std::string text(512, 'a');
    const auto buffer = saal::c_buffer_from_str(text);
    EXPECT_EQ(buffer_text(buffer), text);
    EXPECT_EQ(buffer.get()[512], '\0');
}

// 516 bytes go in. The last four are dropped without any error being reported.
TEST(TextBuffer, CutsLongerTextAt512Bytes) {
    const std::string text = std::string(512, 'b') + "cdef";
    EXPECT_EQ(buffer_text(saal::c_buffer_from_str(text)), std::string(512, 'b'));
}

TEST(TextBuffer, CutsInsideAMultiByteCharacterWithoutError) {
    // 511 ASCII bytes then a two-byte character: only its first byte fits.
    const std::string text = std::string(511, 'x') + "\xC3\xA9";
    // 511 + 2 = 513 bytes, so the cut keeps 512 and ends on the lone lead byte.
    const auto buffer = saal::c_buffer_from_str(text);
    EXPECT_EQ(std::string(buffer.get()).size(), 512u);
    // The lone lead byte reads back as one three-byte replacement sequence, so 511 + 3 bytes come
    // out.
    EXPECT_EQ(saal::string_from_c_buffer(buffer), std::string(511, 'x') + "\xEF\xBF\xBD");
}

TEST(TextBuffer, EmbeddedNulEndsTheText) {
    // The explicit length of 7 keeps the NUL inside the std::string, and conversion stops there.
    const std::string text("abc\0def", 7);
    EXPECT_EQ(buffer_text(saal::c_buffer_from_str(text)), "abc");
}

TEST(TextBuffer, ReadBackReplacesInvalidUtf8) {
    struct Case {
        std::string bytes, expected;
    };
    // A literal is split where a hex escape would take the letter after it; the formatter would break it there.
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                       // truncated sequence
        {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},           // maximal subpart is one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Longer texts, read eight ASCII bytes at a time up to the first that is not ASCII.
        {"abcdefgh\xFF" "ijklmnopq", "abcdefgh\xEF\xBF\xBD" "ijklmnopq"},
        {"abcdefg\xC3\xA9" "hijklmnop", "abcdefg\xC3\xA9" "hijklmnop"},
        {"abcdefghijklmno\xE2\x82", "abcdefghijklmno\xEF\xBF\xBD"},
        // Fewer than eight bytes after the last whole word: the text's last eight bytes are read as one.
        {"abcdefghij\xFF", "abcdefghij\xEF\xBF\xBD"},
        {"abcdefghi\xC3\xA9", "abcdefghi\xC3\xA9"},
        {"abcdefghijk", "abcdefghijk"},
    };
    // clang-format on
    for (const auto& c : cases) {
        saal::CBuffer buffer;
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.get());
        // Streaming c.bytes into the assertion names the failing input in the message.
        EXPECT_EQ(saal::string_from_c_buffer(buffer), c.expected) << c.bytes;
        // Exactly the texts that read back unchanged are valid.
        EXPECT_EQ(saal::is_utf8(c.bytes), c.expected == c.bytes) << c.bytes;
    }
}

TEST(TextBuffer, TrimRemovesUnicodeWhiteSpace) {
    EXPECT_EQ(saal::trim_unicode("  a b \t\r\n"), "a b");
    EXPECT_EQ(saal::trim_unicode("\xE3\x80\x80x\xC2\xA0"), "x");  // ideographic space, no-break space
    EXPECT_EQ(saal::trim_unicode("   "), "");
    // Bytes that are not UTF-8 are kept, and nothing is read beyond the text: the first byte of an
    // ideographic space alone is no space.
    const std::string ideographic_space = "\xE3\x80\x80";
    // The view covers only the lead byte and has no terminator, so trimming has to stay within the
    // view's length.
    EXPECT_EQ(saal::trim_unicode(std::string_view(ideographic_space).substr(0, 1)), "\xE3");
    EXPECT_EQ(saal::trim_unicode(" \xFF\xC2 "), "\xFF\xC2");
    EXPECT_EQ(saal::trim_unicode(" \x80 "), "\x80");
}

// Each test gets its own directory and a restored environment.
class AssetDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("SAAL_ASSET_DIRECTORY");
        // An unset variable is saved as nullopt, so TearDown unsets it again rather than setting
        // it to an empty value.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        // The process id in the name keeps test processes that run at the same time apart.
        dir_ = std::filesystem::temp_directory_path() / ("orvantis-assets-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (saved_)
            setenv("SAAL_ASSET_DIRECTORY", saved_->c_str(), 1);
        else
            unsetenv("SAAL_ASSET_DIRECTORY");
        // remove_all also deletes any files and subdirectories that the test created.
        std::filesystem::remove_all(dir_);
    }
    // Reads the Linux /proc link to this test binary. Its directory is the expected fallback.
    std::filesystem::path executable_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }
    std::optional<std::string> saved_;
    std::filesystem::path dir_;
};

TEST_F(AssetDirectory, UsesAnExistingEnvironmentPath) {
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    EXPECT_EQ(saal::asset_directory(), dir_);
}

TEST_F(AssetDirectory, FallsBackToTheExecutableDirectory) {
    // A path that does not exist and an empty value are both passed over in favour of the
    // executable's directory.
    for (const char* value : {"/no/such/orvantis/dir", ""}) {
        setenv("SAAL_ASSET_DIRECTORY", value, 1);
        EXPECT_EQ(saal::asset_directory(), executable_dir()) << value;
    }
    unsetenv("SAAL_ASSET_DIRECTORY");
    // An unset variable leads to the same fallback.
    EXPECT_EQ(saal::asset_directory(), executable_dir());
}

TEST_F(AssetDirectory, ExistingDirectoryWithoutFilesSkipsBothSteps) {
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    saal::initialize_saal();  // neither file exists: nothing is loaded, nothing fails
    SUCCEED();
}

TEST_F(AssetDirectory, RejectedTimeConstantsFileEndsTheProcessWithItsText) {
    std::ofstream(dir_ / "time_constants.dat") << "not a time-constants file\n";
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    // The process exits on the rejected file, so EXPECT_DEATH runs the call in a child process and
    // matches the library's text on stderr.
    EXPECT_DEATH(saal::initialize_saal(), "TConLoadFile: line 1: missing signature");
}

TEST_F(AssetDirectory, MalformedRowNamesItsLine) {
    std::ofstream(dir_ / "time_constants.dat") << "ORVANTIS-TIME-CONSTANTS 1\n2016-01-01 36 0.1\n2017-01-01 x\n";
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    EXPECT_DEATH(saal::initialize_saal(), "line 3");
}

TEST_F(AssetDirectory, PathThatIsNotUtf8IsUsedAsBytes) {
    // The two appended bytes are not valid UTF-8. asset_directory must return the path byte for
    // byte.
    const auto odd = dir_ / "assets-\xff\xfe";
    std::filesystem::create_directories(odd);
    std::ofstream(odd / "time_constants.dat") << "rejected\n";
    setenv("SAAL_ASSET_DIRECTORY", odd.c_str(), 1);
    EXPECT_EQ(saal::asset_directory(), odd);
    // The load failure shows the file was reached through the non-UTF-8 path exactly as given.
    EXPECT_DEATH(saal::initialize_saal(), "TConLoadFile: line 1: missing signature");
}

TEST_F(AssetDirectory, JplFileIsRegisteredWithItsSpan) {
    // An empty file is enough, because only its path and the registered span are checked.
    std::ofstream(dir_ / "JPLcon_1950_2050.405") << "";
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    saal::initialize_saal();
    const auto registered = saal_standin::jpl_registration();
    EXPECT_EQ(registered.path, (dir_ / "JPLcon_1950_2050.405").string());
    EXPECT_EQ(registered.start, 3653.0);  // 1960-01-01
    EXPECT_EQ(registered.stop, 36526.0);  // 2050-01-01
}

TEST_F(AssetDirectory, JplPathLongerThan512BytesIsNotRegistered) {
    auto deep = dir_;
    while (deep.native().size() <= 520) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::ofstream(deep / "JPLcon_1950_2050.405") << "";
    setenv("SAAL_ASSET_DIRECTORY", deep.c_str(), 1);
    testing::internal::CaptureStderr();
    // Called directly, so the over-long path produces a warning on stderr instead of ending the
    // process.
    saal::load_jpl_file();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("longer than 512 bytes, not registered"), std::string::npos) << err;
    // An earlier registration may still be in place, so the check is only that this path was not
    // registered.
    EXPECT_NE(saal_standin::jpl_registration().path, (deep / "JPLcon_1950_2050.405").string());
}

// The longest path the library takes reaches it whole.
TEST_F(AssetDirectory, JplPathOf512BytesIsRegisteredWhole) {
    const std::string name = "JPLcon_1950_2050.405";
    auto deep = dir_;
    while (deep.native().size() + 61 + 1 + name.size() <= 512) deep /= std::string(60, 'd');
    // The last component fills what is left: 512 minus the directory, two separators and the name.
    deep /= std::string(512 - deep.native().size() - 1 - 1 - name.size(), 'e');
    const auto file = deep / name;
    // ASSERT stops the test here if the arithmetic above missed 512, because the rest would then
    // test nothing.
    ASSERT_EQ(file.native().size(), 512u);
    std::filesystem::create_directories(deep);
    std::ofstream(file) << "";
    setenv("SAAL_ASSET_DIRECTORY", deep.c_str(), 1);
    saal::load_jpl_file();
    EXPECT_EQ(saal_standin::jpl_registration().path, file.string());
}

TEST_F(AssetDirectory, ValidTimeConstantsFileLoads) {
    // A signature line, a comment line, one row with three values and one row with all five.
    std::ofstream(dir_ / "time_constants.dat")
        << "ORVANTIS-TIME-CONSTANTS 1\n# date TAI-UTC UT1-UTC xp yp\n2016-01-01 36 0.1\n2017-01-01 37 0.4 0.1 0.3\n";
    setenv("SAAL_ASSET_DIRECTORY", dir_.c_str(), 1);
    saal::initialize_saal();
    SUCCEED();
}

}  // namespace
