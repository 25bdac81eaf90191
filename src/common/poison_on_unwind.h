// Poisoning of a lock whose holder fails: the flag that later takers of the lock check.
#pragma once

#include <atomic>
#include <exception>

namespace orvantis {

// Sets `flag` when the scope is left by an exception (a holder failing while it holds the lock).
class PoisonOnUnwind {
public:
    explicit PoisonOnUnwind(std::atomic<bool>& flag) : flag_(flag), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) flag_.store(true);
    }
    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

private:
    std::atomic<bool>& flag_;
    int exceptions_;
};

}  // namespace orvantis
