// Gateway to the platform libraries: text buffers, status shapes and start-up.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace saal {

using orvantis::fail;
using orvantis::Failure;
using orvantis::Result;

// Bytes a text buffer carries at most; the buffer has one more for the terminating NUL.
inline constexpr std::size_t kTextLength = 512;
inline constexpr std::size_t kBufferSize = kTextLength + 1;

// A zero-filled 513-byte buffer: inbound text for a library call, or room for it to write into. Held in place
// rather than on the heap: an element set passes several through the libraries, and each would cost an
// allocation.
class CBuffer {
public:
    CBuffer() { std::memset(bytes_, 0, kBufferSize); }
    char* get() noexcept { return bytes_; }
    const char* get() const noexcept { return bytes_; }

private:
    friend CBuffer c_buffer_from_str(std::string_view text);
    struct Unfilled {};
    explicit CBuffer(Unfilled) {}
    char bytes_[kBufferSize];
};

// The first min(length, 512) bytes of `text`, NUL-terminated.
CBuffer c_buffer_from_str(std::string_view text);
// The bytes before the first NUL, decoded as UTF-8 with invalid sequences replaced by U+FFFD.
std::string string_from_c_buffer(const CBuffer& buffer);
std::string string_from_c_buffer(const char* bytes, std::size_t capacity = kBufferSize);
// The library's last error text, untrimmed.
std::string get_last_err_msg();
// `bytes` as UTF-8, invalid sequences replaced by U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);
// Whether `bytes` are valid UTF-8 throughout.
bool is_utf8(std::string_view bytes);
// Unicode white space removed at both ends.
std::string trim_unicode(std::string_view text);

// Status shapes shared by the library operations.
inline Result<void> check_status(int status) {
    if (status == 0) return {};
    return fail(get_last_err_msg());
}
template <class T>
Result<T> status_result(int status, T value) {
    if (status == 0) return value;
    return fail(get_last_err_msg());
}
// Fails with the last error text when every value is 0.0 (a NaN counts as non-zero).
template <class Array>
Result<Array> zero_output_result(const Array& values) {
    for (double v : values)
        if (!(v == 0.0)) return values;
    return fail(get_last_err_msg());
}

// The records of the keys a listing gave, in order (Record::from_key); the first failure ends it.
template <class Record>
Result<std::vector<Record>> records_of_keys(const std::vector<int64_t>& keys) {
    std::vector<Record> records;
    records.reserve(keys.size());
    for (int64_t key : keys) {
        auto record = Record::from_key(key);
        if (!record) return std::move(record).failure();
        records.push_back(std::move(record).value());
    }
    return records;
}

// Start-up, run once when the extension library is loaded.
std::optional<std::filesystem::path> asset_directory();
void load_time_constants();
void load_jpl_file();
void initialize_saal();

}  // namespace saal
