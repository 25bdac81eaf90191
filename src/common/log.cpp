#include "common/log.h"

#include <atomic>
#include <vector>

namespace orvantis::log {
namespace {

std::atomic<const Sink*> g_sink{nullptr};

struct Held {
    const Sink* sink;
    Level level;
    std::string target;
    const char* file;
    unsigned line;
    std::string message;
};

// The HeldRecords alive on this thread, and the records they hold.
thread_local int t_holders = 0;
thread_local std::vector<Held> t_held;

}  // namespace

bool install(const Sink* s) {
    const Sink* expected = nullptr;
    return g_sink.compare_exchange_strong(expected, s);
}

const Sink* sink() { return g_sink.load(std::memory_order_acquire); }

HeldRecords::HeldRecords() noexcept { ++t_holders; }

HeldRecords::~HeldRecords() {
    if (--t_holders > 0) return;
    // Taken out first: a record that the sink writes may itself be held by a new scope.
    std::vector<Held> held = std::move(t_held);
    t_held.clear();
    for (const Held& r : held) try {
            r.sink->write(r.level, r.target, r.file, r.line, r.message);
        } catch (...) {
        }
}

void write(const Sink& sink, Level level, std::string_view target, const char* file, unsigned line,
           std::string message) {
    if (t_holders == 0) {
        sink.write(level, target, file, line, message);
        return;
    }
    t_held.push_back(Held{&sink, level, std::string(target), file, line, std::move(message)});
}

}  // namespace orvantis::log
