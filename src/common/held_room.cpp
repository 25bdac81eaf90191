#include "common/held_room.h"

#include <limits>
#include <new>

namespace orvantis {

// Out of line, so that no caller's compiler sees an allocation that nothing reads and drops it.
HeldRoom::HeldRoom(std::size_t count, std::size_t bytes) {
    if (bytes != 0 && count > std::numeric_limits<std::size_t>::max() / bytes) throw std::bad_alloc();
    block_ = ::operator new(count * bytes);
}

HeldRoom::~HeldRoom() { ::operator delete(block_); }

}  // namespace orvantis
