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

// Formats the message only when the sink wants the record.
template <class MakeMessage>
void record(Level level, std::string_view target, MakeMessage&& make_message,
            std::source_location where = std::source_location::current()) {
    const Sink* s = sink();
    if (s == nullptr || !s->enabled(level, target)) return;
    s->write(level, target, where.file_name(), static_cast<unsigned>(where.line()), make_message());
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
