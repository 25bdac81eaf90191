#include "catalogs/tle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "saal/lib.h"

namespace orvantis {
namespace {

constexpr std::size_t kReadChunk = 65536;  // bytes read per call
// The longest line read, without its line end. A set's lines hold 69 bytes and its name a few dozen, so only a file
// that is no catalogue passes it; it is refused as soon as it does, so that a file without line ends cannot fill
// the memory.
constexpr std::size_t kMaxLineBytes = 65536;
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

Result<void> open_file(const std::string& path, std::optional<FileDescriptor>& file) {
    const std::string cannot_open = "Unable to open file " + path + ": ";
    // The C path would end at the NUL and name another file.
    if (path.find('\0') != std::string::npos) return fail(cannot_open + "the path contains a NUL byte");
    // Opened without blocking, so that a FIFO without a writer is refused below rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(cannot_open + reason_of(errno));
    file.emplace(fd);
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) return fail(cannot_open + reason_of(errno));
    if (!S_ISREG(info.st_mode)) return fail(cannot_open + "not a regular file");
    return {};
}

// The lines of an open file, read a chunk at a time, so that only the unread part of the current chunk and the
// line being read are held. The byte-order mark is skipped, the carriage return ending a line dropped.
class LineReader {
public:
    LineReader(int fd, const std::string& path) : fd_(fd), path_(path) {}

    // Puts the next line into `line` and counts it; false at the end of the file. Fails when reading fails, or
    // when the line is longer than kMaxLineBytes or not UTF-8.
    Result<bool> next(std::string& line) {
        if (!mark_skipped_) {
            while (buffer_.size() < kByteOrderMark.size() && !at_end_)
                if (auto read = read_chunk(); !read) return read.failure();
            if (std::string_view(buffer_).starts_with(kByteOrderMark)) start_ = kByteOrderMark.size();
            mark_skipped_ = true;
        }
        std::size_t end = buffer_.find('\n', start_);
        while (end == std::string::npos && !at_end_) {
            const std::size_t searched = buffer_.size() - start_;
            // Past the longest line and a carriage return ending it, and no line feed yet.
            if (searched > kMaxLineBytes + 1) return too_long();
            if (auto read = read_chunk(); !read) return read.failure();
            end = buffer_.find('\n', start_ + searched);
        }
        if (start_ == buffer_.size()) return false;
        if (end == std::string::npos) end = buffer_.size();
        std::string_view text(buffer_.data() + start_, end - start_);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (text.size() > kMaxLineBytes) return too_long();
        start_ = std::min(end + 1, buffer_.size());
        ++count_;
        if (!saal::is_utf8(text)) return fail("Line " + std::to_string(count_) + " of " + path_ + " is not UTF-8");
        line.assign(text);
        return true;
    }

    // Lines read so far.
    std::size_t count() const noexcept { return count_; }

private:
    // The failure of the line being read, which is longer than kMaxLineBytes.
    Failure too_long() const {
        return fail("Line " + std::to_string(count_ + 1) + " of " + path_ + " is longer than " +
                    std::to_string(kMaxLineBytes) + " bytes");
    }

    // Appends a chunk to the unread bytes, dropping those before them; sets at_end_ at the end of the file.
    Result<void> read_chunk() {
        buffer_.erase(0, start_);
        start_ = 0;
        const std::size_t size = buffer_.size();
        buffer_.resize(size + kReadChunk);
        ssize_t n;
        do n = ::read(fd_, buffer_.data() + size, kReadChunk);
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail("Unable to read file " + path_ + ": " + reason_of(errno));
        buffer_.resize(size + static_cast<std::size_t>(n));
        at_end_ = n == 0;
        return {};
    }

    int fd_;
    const std::string& path_;
    std::string buffer_;  // bytes from start_ on are unread
    std::size_t start_ = 0;
    std::size_t count_ = 0;
    bool at_end_ = false;
    bool mark_skipped_ = false;
};

}  // namespace

Result<void> read_tle_file(const std::string& path, const std::function<void(TLE&&)>& take) {
    std::optional<FileDescriptor> file;
    if (auto opened = open_file(path, file); !opened) return opened.failure();
    // The first fault ends the read: a file that is no catalogue fails at its first bad group, whatever follows.
    LineReader reader(file->get(), path);

    std::array<std::string, 3> lines;
    std::size_t group = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        auto more = reader.next(lines[k]);
        if (!more) return more.failure();
        if (!*more) {
            if (k == 0) return fail("Invalid TLE format in " + path);
            // A lone line is an incomplete set of either layout.
            return fail("Incomplete TLE set at line 1 in " + path);
        }
    }
    if (lines[1].starts_with('1'))
        group = 3;
    else if (lines[1].starts_with('2'))
        group = 2;
    else
        return fail("Invalid TLE format in " + path);

    for (std::size_t have = 2;; have = 0) {
        const std::size_t first = reader.count() - have + 1;
        for (; have < group; ++have) {
            auto more = reader.next(lines[have]);
            if (!more) return more.failure();
            if (!*more) break;
        }
        if (have == 0) return {};
        if (have < group)
            return fail("Incomplete TLE set at line " + std::to_string(first) + " in " + path);
        const std::optional<std::string_view> line_3 =
            group == 3 ? std::optional<std::string_view>(lines[2]) : std::nullopt;
        auto tle = TLE::from_lines(lines[0], lines[1], line_3);
        if (!tle) {
            // from_lines refuses a NUL naming the set's own line; the file's line is named here instead.
            if (const auto k = TLE::element_line_with_nul(lines[0], lines[1], line_3))
                return fail("Line " + std::to_string(first - 1 + *k) + " of " + path + " contains a NUL byte");
            return fail("Line " + std::to_string(first) + " of " + path + ": " + tle.error());
        }
        take(std::move(tle).value());
    }
}

}  // namespace orvantis
