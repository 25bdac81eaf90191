// Allocations that fail on demand, through the test program's own operator new.
#pragma once

#include <cstddef>

namespace orvantis::testing {

// A failure armed by fail_allocation_of, disarmed when this goes out of scope if it has not come yet, so that it
// cannot reach a later test.
class [[nodiscard]] ArmedAllocationFailure {
public:
    ArmedAllocationFailure() = default;
    ArmedAllocationFailure(const ArmedAllocationFailure&) = delete;
    ArmedAllocationFailure& operator=(const ArmedAllocationFailure&) = delete;
    ~ArmedAllocationFailure();
};

// The allocation of exactly `bytes` bytes that follows `passing` more of that size throws std::bad_alloc, once; on
// any thread. Allocations of other sizes are not touched.
ArmedAllocationFailure fail_allocation_of(std::size_t bytes, int passing);

}  // namespace orvantis::testing
