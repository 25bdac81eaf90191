// The lock that serialises the library calls of batch least squares' parallel phases, across every solve.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

#include "common/internal_failure.h"
#include "common/log.h"
#include "common/poison_on_unwind.h"

namespace orvantis {

// A mutual-exclusion lock without data. A holder that fails while holding it breaks it for good: every later
// attempt to take it is an internal failure, since the libraries' state behind it can no longer be trusted.
class SaalBlsLock {
public:
    // Runs `body` holding the lock and returns its result; an internal failure when the lock is broken. The log
    // records that `body` writes reach the sink once the lock is given back: a Python log handler may start another
    // solve, whose phases take this lock.
    template <class Body>
    decltype(auto) run(Body&& body) {
        const log::HeldRecords records;
        const std::lock_guard held(mutex_);
        if (poisoned_.load()) internal_failure("saal bls lock poisoned");
        const PoisonOnUnwind poison(poisoned_);
        return std::forward<Body>(body)();
    }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

// The one lock of the process, shared by all solves; made on first use and never destroyed.
SaalBlsLock& saal_bls_lock();

}  // namespace orvantis
