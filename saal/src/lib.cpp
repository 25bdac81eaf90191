#include "saal/lib.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "saal/astro.h"
#include "saal_standin/saal.h"

namespace saal {
namespace {

constexpr char kTimeConstantsFile[] = "time_constants.dat";
constexpr char kJplFile[] = "JPLcon_1950_2050.405";
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `s`, or 0 with `bad` set to the maximal invalid subpart.
std::size_t utf8_sequence(const unsigned char* s, std::size_t n, std::size_t& bad) {
    const unsigned char c = s[0];
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1;
    else if (c == 0xE0)
        need = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        need = 2;
    else if (c == 0xED)
        need = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
        need = 2;
    else if (c == 0xF0)
        need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        need = 3;
    else if (c == 0xF4)
        need = 3, hi = 0x8F;
    else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char lower = i == 1 ? lo : 0x80;
        const unsigned char upper = i == 1 ? hi : 0xBF;
        if (i >= n || s[i] < lower || s[i] > upper) {
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load_word(const unsigned char* s) {
    std::uint64_t word;
    std::memcpy(&word, s, sizeof word);
    return word;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at s[i]; an invalid or cut sequence reads as U+FFFD and never
// reaches past the end of `s`.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    const auto first = static_cast<unsigned char>(s[i]);
    if (first < 0x80) {  // ASCII, the common case
        length = 1;
        return first;
    }
    std::size_t bad = 0;
    length = utf8_sequence(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, bad);
    if (length == 0) {
        length = bad;
        return 0xFFFD;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

[[noreturn]] void end_process(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "orvantis: %s: %s\n", what.c_str(), text.c_str());
    std::fflush(stderr);
    std::abort();
}

// The path of `name` in the asset directory when a file-system entry of it exists.
std::optional<std::filesystem::path> asset_file(const char* name) {
    const auto directory = asset_directory();
    if (!directory) return std::nullopt;
    auto path = *directory / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return path;
}

}  // namespace

CBuffer c_buffer_from_str(std::string_view text) {
    // Each byte written once: the text, then zeros to the end.
    CBuffer buffer{CBuffer::Unfilled{}};
    const std::size_t n = std::min(text.size(), kTextLength);
    std::memcpy(buffer.get(), text.data(), n);
    std::memset(buffer.get() + n, 0, kBufferSize - n);
    return buffer;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence(s + i, bytes.size() - i, bad);
        if (length > 0) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            out += kReplacement;
            i += bad;
        }
    }
    return out;
}

bool is_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII, the common case, is passed over eight bytes at a time.
        if (i + 8 <= bytes.size() && (load_word(s + i) & kHighBits) == 0) {
            i += 8;
            continue;
        }
        // Fewer than eight bytes left: the last eight of the text, read again in part, are ASCII when they all are.
        if (i + 8 > bytes.size() && bytes.size() >= 8 && (load_word(s + bytes.size() - 8) & kHighBits) == 0)
            return true;
        std::size_t bad = 0;
        const std::size_t length = utf8_sequence(s + i, bytes.size() - i, bad);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string string_from_c_buffer(const char* bytes, std::size_t capacity) {
    const std::size_t n = strnlen(bytes, capacity);
    return utf8_lossy(std::string_view(bytes, n));
}

std::string string_from_c_buffer(const CBuffer& buffer) { return string_from_c_buffer(buffer.get(), kBufferSize); }

std::string get_last_err_msg() {
    CBuffer buffer;
    GetLastErrMsg(buffer.get());
    return string_from_c_buffer(buffer);
}

std::string trim_unicode(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t length = 0;
        if (!is_white_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        if (!is_white_space(decode_at(text, start, length))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::filesystem::path> asset_directory() {
    // Paths are bytes here: one that is not UTF-8 is used as it is.
    if (const char* value = std::getenv("SAAL_ASSET_DIRECTORY")) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(value), ec)) return std::filesystem::path(value);
    }
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !executable.has_parent_path()) return std::nullopt;
    return executable.parent_path();
}

void load_time_constants() {
    const auto path = asset_file(kTimeConstantsFile);
    if (!path) return;
    // A path is bytes on this system: it is handed over unchanged and whole.
    if (TConLoadFile(path->c_str()) != 0) end_process("cannot load " + path->string(), get_last_err_msg());
}

void load_jpl_file() {
    const auto path = asset_file(kJplFile);
    if (!path) return;
    const std::string& text = path->native();
    // A cut path could name another file: such a path is not registered at all.
    if (text.size() > kTextLength) {
        std::fprintf(stderr, "orvantis: planetary ephemeris path longer than %zu bytes, not registered: %s\n",
                     kTextLength, text.c_str());
        return;
    }
    jpl_set_parameters(text, YrDaysToUTC(1960, 1.0), YrDaysToUTC(2050, 1.0));
}

void initialize_saal() {
    if (SetAllKeyMode(1) != 0) end_process("cannot set the key mode", get_last_err_msg());
    load_time_constants();
    load_jpl_file();
}

}  // namespace saal
