/*
 * Seeds come from one per-process value drawn once from std::random_device, offset by an atomic
 * call counter and scrambled by mix, so each call feeds mix a different input. KeyHasher folds a
 * text into its state in eight-byte words, then the zero-padded rest and the length; finish
 * scrambles the state once more. SeededTextHash hashes each text with a fresh KeyHasher under the
 * seed it drew at construction.
 */
#include "common/seeded_hash.h"

#include <atomic>
#include <cstring>
#include <random>

namespace orvantis {
namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::uint64_t random_seed() {
    static const std::uint64_t base = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    return mix(base + 0x9E3779B97F4A7C15ull * counter.fetch_add(1, std::memory_order_relaxed));
}

void KeyHasher::write(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        state_ = mix(state_ ^ word) + 0x9E3779B97F4A7C15ull;
    }
    std::uint64_t tail = 0;
    // An 11-byte text takes one full word above and a 3-byte tail here; an empty text takes only a
    // zero tail and its length.
    if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    // The length ends the text, so ("ab", "c") and ("a", "bc") feed different streams.
    state_ = mix(state_ ^ tail) + 0x9E3779B97F4A7C15ull;
    state_ = mix(state_ ^ (bytes.size() * 0xD6E8FEB86659FD93ull));
}

std::uint64_t KeyHasher::finish() const { return mix(state_ ^ 0xA0761D6478BD642Full); }

SeededTextHash::SeededTextHash() : seed(random_seed()) {}

std::size_t SeededTextHash::operator()(std::string_view text) const {
    KeyHasher hasher(seed);
    hasher.write(text);
    return static_cast<std::size_t>(hasher.finish());
}

}  // namespace orvantis
