// Base library: key mode and the thread-local last error text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "internal.h"
#include "saal_standin/dllmain.h"

namespace saal_standin {
namespace {
// Each thread keeps its own text, so one thread's failure never overwrites the text another thread
// is about to fetch with GetLastErrMsg.
thread_local std::string tls_last_error;

// The system's text for an error number.
std::string reason_of(int error) { return std::generic_category().message(error); }
}  // namespace

void set_error(std::string_view text) { tls_last_error.assign(text); }
const std::string& last_error() { return tls_last_error; }

// Either fd_ ends up holding the open descriptor, or it stays -1 and the last error names the
// function and the cause; is_open() looks only at fd_.
InputFile::InputFile(const char* function, const char* path) : function_(function), path_(path) {
    if (path == nullptr) {
        set_error(std::string(function) + ": no file name given.");
        return;
    }
    const auto cannot_open = [&](const std::string& reason) {
        set_error(std::string(function) + ": cannot open '" + path + "': " + reason + ".");
    };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and the
    // regular-file check below then refuses it.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        cannot_open(reason_of(errno));
        return;
    }
    struct stat info {};
    const bool described = ::fstat(fd, &info) == 0;
    if (!described || !S_ISREG(info.st_mode)) {
        // The descriptor is closed here because fd_ was never set, so the destructor would not
        // close it.
        cannot_open(described ? "not a regular file" : reason_of(errno));
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string shortest(double value) {
    char text[32];
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // and 32 bytes are enough for any double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

LineRead InputFile::read_line(std::string& line, std::size_t limit) {
    line.clear();
    for (;;) {
        if (next_ == end_) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                set_error(std::string(function_) + ": cannot read '" + path_ + "': " + reason_of(errno) + ".");
                return LineRead::Failed;
            }
            // A last line without a '\n' is still returned as Line; End comes only on the
            // following call, when nothing has been gathered.
            if (n == 0) return line.empty() ? LineRead::End : LineRead::Line;
            next_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const char* begin = buffer_.data() + next_;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - next_));
        const std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - begin) : end_ - next_;
        // A line of exactly `limit` bytes is accepted. For a longer one, only the allowance that
        // is left is skipped: with limit 81, an empty line and 100 bytes before the '\n', next_
        // moves by 81.
        if (line.size() + length > limit) {
            next_ += limit - line.size();
            return LineRead::TooLong;
        }
        line.append(begin, length);
        next_ += length;
        if (newline != nullptr) {
            ++next_;
            return LineRead::Line;
        }
    }
}

}  // namespace saal_standin

extern "C" int SetAllKeyMode(int keyMode) {
    if (keyMode != 1) {
        saal_standin::set_error("SetAllKeyMode: only key mode 1 (unique keys) is supported.");
        return 1;
    }
    return 0;
}

extern "C" void GetLastErrMsg(char* lastErrMsg) {
    if (lastErrMsg == nullptr) return;
    const std::string& text = saal_standin::last_error();
    // The text is cut to SAAL_TEXT_LENGTH bytes and then terminated, so the caller's buffer must
    // hold SAAL_TEXT_LENGTH + 1 bytes.
    const size_t n = text.size() < SAAL_TEXT_LENGTH ? text.size() : SAAL_TEXT_LENGTH;
    std::memcpy(lastErrMsg, text.data(), n);
    lastErrMsg[n] = '\0';
}
