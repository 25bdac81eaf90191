// The log records of a test process, kept by a sink that the first use installs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/internal_failure.h"
#include "common/log.h"

namespace orvantis::testing {

struct RecordedLog {
    std::mutex mutex;
    std::vector<std::string> messages;
    // Runs as each record is written, before it is kept, on the writing thread and without the mutex.
    std::function<void(const std::string&)> on_write;

    std::vector<std::string> taken() {
        const std::lock_guard held(mutex);
        return std::exchange(messages, {});
    }
};

inline RecordedLog& recorded_log() {
    static RecordedLog log;
    static const log::Sink sink{[](log::Level, std::string_view) { return true; },
                                [](log::Level, std::string_view, const char*, unsigned, const std::string& message) {
                                    if (log.on_write) log.on_write(message);
                                    const std::lock_guard held(log.mutex);
                                    log.messages.push_back(message);
                                }};
    static const bool installed = log::install(&sink);
    if (!installed) internal_failure("Another log sink is installed in this test process");
    return log;
}

}  // namespace orvantis::testing
