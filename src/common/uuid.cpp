#include "common/uuid.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/internal_failure.h"

namespace orvantis {
namespace {

// Random bytes are drawn from the operating system this many at a time: one system call per identifier
// would cost more than everything else a parsed element set needs.
constexpr std::size_t kPoolBytes = 4096;
constexpr std::size_t kUuidBytes = 16;

// Counts forks, so that a child process never hands out bytes that its parent drew too.
std::atomic<unsigned> g_forks{0};

void count_fork() { g_forks.fetch_add(1, std::memory_order_relaxed); }

void fill_from_os(std::uint8_t* bytes, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            internal_failure("the operating system's random source failed");
        }
        filled += static_cast<std::size_t>(n);
    }
}

struct RandomPool {
    std::array<std::uint8_t, kPoolBytes> bytes{};
    std::size_t used = kPoolBytes;
    unsigned forks = 0;
};

std::array<std::uint8_t, kUuidBytes> random_uuid_bytes() {
    std::array<std::uint8_t, kUuidBytes> out{};
    static const bool fork_safe = pthread_atfork(nullptr, nullptr, &count_fork) == 0;
    if (!fork_safe) {
        fill_from_os(out.data(), out.size());
        return out;
    }
    thread_local RandomPool pool;
    const unsigned forks = g_forks.load(std::memory_order_relaxed);
    if (pool.used == kPoolBytes || pool.forks != forks) {
        fill_from_os(pool.bytes.data(), kPoolBytes);
        pool.used = 0;
        pool.forks = forks;
    }
    std::memcpy(out.data(), pool.bytes.data() + pool.used, kUuidBytes);
    pool.used += kUuidBytes;
    return out;
}

}  // namespace

std::string new_uuid() {
    std::array<std::uint8_t, kUuidBytes> bytes = random_uuid_bytes();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    // Written in place, then made a string at once.
    char text[36];
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = '-';
        text[n++] = kHex[bytes[i] >> 4];
        text[n++] = kHex[bytes[i] & 0x0F];
    }
    return std::string(text, sizeof text);
}

}  // namespace orvantis
