#include "catalogs/tle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "saal/lib.h"

namespace orvantis {
namespace {

constexpr std::size_t kReadChunk = 8192;  // bytes read per call
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string reason_of(int error) { return std::generic_category().message(error); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

Result<std::string> read_file(const std::string& path) {
    const std::string cannot_open = "Unable to open file " + path + ": ";
    // The C path would end at the NUL and name another file.
    if (path.find('\0') != std::string::npos) return fail(cannot_open + "the path contains a NUL byte");
    // Opened without blocking, so that a FIFO without a writer is refused below rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(cannot_open + reason_of(errno));
    const FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(cannot_open + reason_of(errno));
    if (!S_ISREG(info.st_mode)) return fail(cannot_open + "not a regular file");

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n == 0) return bytes;
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            return fail("Unable to read file " + path + ": " + reason_of(errno));
        }
    }
}

Result<std::vector<std::string_view>> split_lines(std::string_view bytes, const std::string& path) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!saal::is_utf8(line))
            return fail("Line " + std::to_string(lines.size() + 1) + " of " + path + " is not UTF-8");
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

Result<std::vector<TLE>> read_tle_file(const std::string& path) {
    const auto bytes = read_file(path);
    if (!bytes) return bytes.failure();
    const auto split = split_lines(bytes.value(), path);
    if (!split) return split.failure();
    const std::vector<std::string_view>& lines = split.value();

    if (lines.empty()) return fail("Invalid TLE format in " + path);
    std::size_t group = 2;  // a lone line is an incomplete set of either layout
    if (lines.size() > 1) {
        if (lines[1].starts_with('1'))
            group = 3;
        else if (!lines[1].starts_with('2'))
            return fail("Invalid TLE format in " + path);
    }

    std::vector<TLE> tles;
    tles.reserve(lines.size() / group);
    for (std::size_t first = 0; first < lines.size(); first += group) {
        if (lines.size() - first < group)
            return fail("Incomplete TLE set at line " + std::to_string(first + 1) + " in " + path);
        const std::optional<std::string_view> line_3 =
            group == 3 ? std::optional<std::string_view>(lines[first + 2]) : std::nullopt;
        auto tle = TLE::from_lines(lines[first], lines[first + 1], line_3);
        if (!tle) {
            // from_lines refuses a NUL naming the set's own line; the file's line is named here instead.
            if (const auto k = TLE::element_line_with_nul(lines[first], lines[first + 1], line_3))
                return fail("Line " + std::to_string(first + *k) + " of " + path + " contains a NUL byte");
            return fail("Line " + std::to_string(first + 1) + " of " + path + ": " + tle.error());
        }
        tles.push_back(std::move(tle).value());
    }
    return tles;
}

}  // namespace orvantis
