/*
 * Keeps each thread's recorded library calls in test builds; take hands them over and leaves an
 * empty list.
 */
#include "call_log.h"

#ifdef ORVANTIS_SAAL_CALL_LOG
#include <utility>

namespace saal::call_log {
namespace {
thread_local std::vector<Call> tls_calls;
}

void record(const char* function, double day_count) { tls_calls.push_back({function, day_count}); }

std::vector<Call> take() { return std::exchange(tls_calls, {}); }

}  // namespace saal::call_log
#endif
