#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_failing_size{0};  // 0: none
std::atomic<int> g_passing{0};

}  // namespace

namespace orvantis::testing {

ArmedAllocationFailure fail_allocation_of(std::size_t bytes, int passing) {
    g_passing.store(passing);
    g_failing_size.store(bytes);
    return {};
}

ArmedAllocationFailure::~ArmedAllocationFailure() { g_failing_size.store(0); }

}  // namespace orvantis::testing

// The operator new of the whole test program: std::malloc, unless an armed failure is due. The default operator
// delete frees with std::free.
void* operator new(std::size_t bytes) {
    if (bytes != 0 && bytes == g_failing_size.load(std::memory_order_relaxed) && g_passing.fetch_sub(1) == 0) {
        g_failing_size.store(0);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}
