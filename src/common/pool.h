// The process-wide worker pool: created once, on first use, and never shut down.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#ifdef ORVANTIS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace orvantis::pool {

inline constexpr std::size_t kMaxThreads = 65535;

// Logical processors available to the process (its affinity), at least 1, at most kMaxThreads.
std::size_t default_size();
// The pool's size (the pool is created with the default size when it does not exist yet).
std::size_t thread_count();
// Creates the pool with `count` threads (0: the default size). An internal failure when it exists.
void set_thread_count(std::size_t count);

namespace detail {

// A loop on the pool gives this order: what the caller did before the loop happens before each body,
// and each body before the loop returns. oneTBB keeps it by synchronisation inside the library, which
// ThreadSanitizer does not see, as the library is not instrumented; a ThreadSanitizer build states the
// two edges to it. Elsewhere these are no-ops.
inline void happens_before([[maybe_unused]] const char* token) {
#ifdef ORVANTIS_TSAN
    __tsan_release(const_cast<char*>(token));
#endif
}
inline void happens_after([[maybe_unused]] const char* token) {
#ifdef ORVANTIS_TSAN
    __tsan_acquire(const_cast<char*>(token));
#endif
}

// Runs body(context, i) for i in [0, n) inside the pool's arena and returns once every index has run.
// oneTBB's loop is compiled there once, in a unit that a ThreadSanitizer build leaves uninstrumented
// like the rest of the library: its tasks, tree nodes and waits live on the stacks of the threads that
// take part, and no access to them may be recorded against the later frames that reuse those stacks.
void run_on_pool(std::size_t n, void (*body)(const void* context, std::size_t i), const void* context);

// One loop. The order's two tokens are members, so that a worker reaches them from `this` alone,
// before it reads anything the caller wrote; they are distinct, so that bodies are not ordered among
// themselves.
template <class Body>
class Loop {
public:
    Loop(std::size_t n, Body& body) : n_(n), body_(body), failure_index_(n) {}

    // Runs the loop and rethrows the failure of the lowest failing index.
    void run() {
        happens_before(&started_);
        run_on_pool(n_, &Loop::call, this);
        happens_after(&finished_);
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static void call(const void* loop, std::size_t i) { static_cast<const Loop*>(loop)->run_one(i); }

    void run_one(std::size_t i) const {
        happens_after(&started_);
        try {
            body_(i);
        } catch (...) {
            std::lock_guard lock(failure_mutex_);
            if (i < failure_index_) failure_index_ = i, failure_ = std::current_exception();
        }
        happens_before(&finished_);
    }

    char started_ = 0, finished_ = 0;
    std::size_t n_;
    Body& body_;
    mutable std::mutex failure_mutex_;
    mutable std::exception_ptr failure_;
    mutable std::size_t failure_index_;
};

}  // namespace detail

// Runs body(i) for i in [0, n) on the pool. Every index runs even when some fail; the failure of
// the lowest failing index is rethrown in the caller once the loop has finished.
template <class Body>
void parallel_for(std::size_t n, Body&& body) {
    if (n == 0) return;
    detail::Loop<std::remove_reference_t<Body>> loop(n, body);
    loop.run();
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
