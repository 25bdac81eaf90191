// Random version-4 UUIDs.
#pragma once

#include <string>

namespace orvantis {

// 36 lowercase characters with hyphens, from 16 bytes of the operating system's random source.
std::string new_uuid();

}  // namespace orvantis
