// A set of satellites, each stored under a text key.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "bodies/satellite.h"
#include "common/seeded_hash.h"

namespace orvantis {

struct Constellation {
    std::optional<std::string> name;
    std::unordered_map<std::string, Satellite, SeededTextHash> satellites;
};

}  // namespace orvantis
