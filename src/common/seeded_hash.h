// Hashing under random seeds, so that hash maps iterate in an order that differs between maps and processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvantis {

// A new seed on every call: a per-process random base, spread by a call counter.
std::uint64_t random_seed();

// Seeded hashing of a sequence of texts.
class KeyHasher {
public:
    explicit KeyHasher(std::uint64_t seed) : state_(seed) {}
    // Feeds a whole text, kept apart from the next one.
    void write(std::string_view bytes);
    std::uint64_t finish() const;

private:
    std::uint64_t state_;
};

// Hash-map hasher of text keys; every instance draws its own seed.
struct SeededTextHash {
    SeededTextHash();
    std::size_t operator()(std::string_view text) const;
    std::uint64_t seed;
};

}  // namespace orvantis
