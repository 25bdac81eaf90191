// Logging facade of the core. Records go to a sink installed by the host (the Python bridge);
// without one they are dropped.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace orvantis::log {

// Python's level numbers.
enum class Level : int { Trace = 5, Debug = 10, Info = 20, Warning = 30, Error = 40 };

struct Sink {
    // Cheap filter, called before the message is formatted; must not block.
    bool (*enabled)(Level level, std::string_view target);
    void (*write)(Level level, std::string_view target, const char* file, unsigned line, const std::string& message);
};

// Installs the process-wide sink; false when one is installed already.
bool install(const Sink* sink);
const Sink* sink();

// While one lives on a thread, the records written on that thread are held, and the outermost one writes them in
// order when it ends. For code that holds a lock while it logs: the sink runs the host's log handlers, which may
// call back into code that takes the same lock, so they must run once it is given back. Declare it before the lock.
class HeldRecords {
public:
    HeldRecords() noexcept;
    // A record that the sink fails to write then (out of memory) is dropped, as it drops one it cannot build.
    ~HeldRecords();
    HeldRecords(const HeldRecords&) = delete;
    HeldRecords& operator=(const HeldRecords&) = delete;
};

// Hands the record to the sink, or keeps it while a HeldRecords lives on this thread.
void write(const Sink& sink, Level level, std::string_view target, const char* file, unsigned line,
           std::string message);

// Formats the message only when the sink wants the record.
template <class MakeMessage>
void record(Level level, std::string_view target, MakeMessage&& make_message,
            std::source_location where = std::source_location::current()) {
    const Sink* s = sink();
    if (s == nullptr || !s->enabled(level, target)) return;
    write(*s, level, target, where.file_name(), static_cast<unsigned>(where.line()), make_message());
}

template <class MakeMessage>
void debug(std::string_view target, MakeMessage&& make_message,
           std::source_location where = std::source_location::current()) {
    record(Level::Debug, target, std::forward<MakeMessage>(make_message), where);
}

template <class MakeMessage>
void warning(std::string_view target, MakeMessage&& make_message,
             std::source_location where = std::source_location::current()) {
    record(Level::Warning, target, std::forward<MakeMessage>(make_message), where);
}

}  // namespace orvantis::log
