#include "bodies/constellation.h"

#include <atomic>
#include <random>

#include "time/epoch.h"

namespace orvantis {
namespace {

std::uint64_t draw_seed() {
    static const std::uint64_t base = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    return base ^ (0x9E3779B97F4A7C15ull * (counter.fetch_add(1, std::memory_order_relaxed) + 1));
}

}  // namespace

SeededTextHash::SeededTextHash() : seed(draw_seed()) {}

std::size_t SeededTextHash::operator()(std::string_view text) const {
    KeyHasher hasher(seed);
    hasher.write(text);
    return static_cast<std::size_t>(hasher.finish());
}

}  // namespace orvantis
