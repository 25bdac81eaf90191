/*
 * Builds the refusal text for requests that memory cannot hold and does the size arithmetic behind
 * it, saturating at SIZE_MAX so that an overflowing size reads as "over" that many bytes; HeldRoom
 * uses bytes_of to take its block or throw std::bad_alloc.
 */
#include "common/held_room.h"

#include <limits>

namespace orvantis {
namespace {

constexpr std::size_t kMaxBytes = std::numeric_limits<std::size_t>::max();

std::string text_of(const std::string& what, std::size_t bytes) {
    return "Not enough memory for " + what + ": " + (bytes == kMaxBytes ? "over " : "") + std::to_string(bytes) +
           " bytes";
}

}  // namespace

RoomRefused::RoomRefused(const std::string& what, std::size_t bytes) : text_(text_of(what, bytes)) {}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::size_t bytes_of(std::size_t count, std::size_t bytes) noexcept {
    // Checked by division before multiplying: with bytes 8, any count above SIZE_MAX / 8 gives
    // SIZE_MAX, while bytes 0 gives 0 for any count.
    if (bytes != 0 && count > kMaxBytes / bytes) return kMaxBytes;
    return count * bytes;
}

std::size_t bytes_plus(std::size_t a, std::size_t b) noexcept { return a > kMaxBytes - b ? kMaxBytes : a + b; }

// Out of line, so that no caller's compiler sees an allocation that nothing reads and drops it.
HeldRoom::HeldRoom(std::size_t count, std::size_t bytes) {
    const std::size_t size = bytes_of(count, bytes);
    if (size == kMaxBytes) throw std::bad_alloc();
    block_ = ::operator new(size);
}

HeldRoom::~HeldRoom() { ::operator delete(block_); }

}  // namespace orvantis
