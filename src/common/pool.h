// The process-wide worker pool: created once, on first use, and never shut down.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace orvantis::pool {

inline constexpr std::size_t kMaxThreads = 65535;

// Logical processors available to the process (its affinity), at least 1, at most kMaxThreads.
std::size_t default_size();
// The pool's size (the pool is created with the default size when it does not exist yet).
std::size_t thread_count();
// Creates the pool with `count` threads (0: the default size). An internal failure when it exists.
void set_thread_count(std::size_t count);
// The process pool, created with the default size on first use.
tbb::task_arena& arena();

// Runs body(i) for i in [0, n) on the pool. Every index runs even when some fail; the failure of
// the lowest failing index is rethrown in the caller once the loop has finished.
template <class Body>
void parallel_for(std::size_t n, Body&& body) {
    if (n == 0) return;
    std::mutex failure_mutex;
    std::exception_ptr failure;
    std::size_t failure_index = n;
    arena().execute([&] {
        tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (i < failure_index) failure_index = i, failure = std::current_exception();
            }
        });
    });
    if (failure) std::rethrow_exception(failure);
}

// Ordered results of body(i) for i in [0, n).
template <class Body>
auto map(std::size_t n, Body&& body) {
    using R = decltype(body(std::size_t{0}));
    std::vector<std::optional<R>> slots(n);
    parallel_for(n, [&](std::size_t i) { slots[i].emplace(body(i)); });
    std::vector<R> results;
    results.reserve(n);
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace orvantis::pool
