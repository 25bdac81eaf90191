// Allocations that fail on demand, through the test program's own operator new.
#pragma once

#include <cstddef>

namespace orvantis::testing {

// The allocation of exactly `bytes` bytes that follows `passing` more of that size throws std::bad_alloc, once; on
// any thread. Allocations of other sizes are not touched.
void fail_allocation_of(std::size_t bytes, int passing);

}  // namespace orvantis::testing
