#include "common/log.h"

#include <atomic>

namespace orvantis::log {
namespace {
std::atomic<const Sink*> g_sink{nullptr};
}

bool install(const Sink* s) {
    const Sink* expected = nullptr;
    return g_sink.compare_exchange_strong(expected, s);
}

const Sink* sink() { return g_sink.load(std::memory_order_acquire); }

}  // namespace orvantis::log
