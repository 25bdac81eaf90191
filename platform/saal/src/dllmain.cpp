// Base library: key mode and the thread-local last error text.
#include <charconv>
#include <cstring>
#include <istream>

#include "internal.h"
#include "saal_standin/dllmain.h"

namespace saal_standin {
namespace {
thread_local std::string tls_last_error;
}

void set_error(std::string_view text) { tls_last_error.assign(text); }
const std::string& last_error() { return tls_last_error; }

bool open_input(const char* function, const char* path, std::ifstream& in) {
    if (path == nullptr) {
        set_error(std::string(function) + ": no file name given.");
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        set_error(std::string(function) + ": cannot open '" + path + "'.");
        return false;
    }
    return true;
}

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

LineRead read_line(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (c == '\n') return LineRead::Line;
        if (line.size() == limit) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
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
    const size_t n = text.size() < SAAL_TEXT_LENGTH ? text.size() : SAAL_TEXT_LENGTH;
    std::memcpy(lastErrMsg, text.data(), n);
    lastErrMsg[n] = '\0';
}
