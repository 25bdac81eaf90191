// Test builds only: the library calls the gateway makes on this thread, in order, with their day counts.
#pragma once

#ifdef ORVANTIS_SAAL_CALL_LOG
#include <string>
#include <vector>

namespace saal::call_log {

struct Call {
    std::string function;
    double day_count;  // NaN for a call without one
};

void record(const char* function, double day_count);
// The calls recorded on this thread since the last take.
std::vector<Call> take();

}  // namespace saal::call_log

#define SAAL_RECORD_CALL(function, day_count) ::saal::call_log::record(function, day_count)
#else
#define SAAL_RECORD_CALL(function, day_count) ((void)0)
#endif
