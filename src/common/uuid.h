// Random version-4 UUIDs.
#pragma once

#include <string>

namespace orvantis {

// 36 lowercase characters with hyphens, from 16 bytes of the operating system's random source (drawn ahead in
// blocks per thread; a forked child draws anew).
std::string new_uuid();

}  // namespace orvantis
