// A set of satellites, each stored under a text key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bodies/satellite.h"

namespace orvantis {

// Hashing of keys with a seed drawn for every map, so the iteration order differs between maps and processes.
struct SeededTextHash {
    SeededTextHash();
    std::size_t operator()(std::string_view text) const;
    std::uint64_t seed;
};

struct Constellation {
    std::optional<std::string> name;
    std::unordered_map<std::string, Satellite, SeededTextHash> satellites;
};

}  // namespace orvantis
