#include "common/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/internal_failure.h"

namespace orvantis::pool {
namespace {

// Never destroyed: a static destructor after interpreter finalisation must not tear workers down.
std::atomic<tbb::task_arena*> g_arena{nullptr};
std::mutex g_create_mutex;

tbb::task_arena* create(std::size_t count) {
    const int size = static_cast<int>(std::min(count == 0 ? default_size() : count, kMaxThreads));
    // Allow TBB as many threads as the pool has (the library otherwise caps at the processor count).
    new tbb::global_control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(size));
    auto* created = new tbb::task_arena(size);
    created->initialize();
    return created;
}

// The process pool, created with the default size on first use.
tbb::task_arena& arena() {
    if (auto* existing = g_arena.load(std::memory_order_acquire)) return *existing;
    std::lock_guard lock(g_create_mutex);
    if (auto* existing = g_arena.load(std::memory_order_relaxed)) return *existing;
    auto* created = create(0);
    g_arena.store(created, std::memory_order_release);
    return *created;
}

}  // namespace

std::size_t default_size() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t count = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) count = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::clamp<std::size_t>(count, 1, kMaxThreads);
}

// There is one pool, so a worker thread's pool is the process pool.
std::size_t thread_count() { return static_cast<std::size_t>(arena().max_concurrency()); }

void set_thread_count(std::size_t count) {
    std::lock_guard lock(g_create_mutex);
    if (auto* existing = g_arena.load(std::memory_order_relaxed))
        internal_failure("The worker pool already exists with " + std::to_string(existing->max_concurrency()) +
                         " threads; its size can no longer be set");
    tbb::task_arena* created = nullptr;
    try {
        created = create(count);
    } catch (const std::exception& e) {
        internal_failure(std::string("Failed to start the worker pool: ") + e.what());
    }
    g_arena.store(created, std::memory_order_release);
}

void detail::run_on_pool(std::size_t n, void (*body)(const void*, std::size_t), const void* context) {
    arena().execute([&] { tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { body(context, i); }); });
}

}  // namespace orvantis::pool
