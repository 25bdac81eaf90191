// Memory held for what a later step will take, so that a request memory cannot hold whole fails before its work.
#pragma once

#include <cstddef>

namespace orvantis {

// Room for `count` items of `bytes` bytes each, held until it is destroyed: address space only, its pages never
// touched. std::bad_alloc when memory cannot hold it, also when its size overflows.
class HeldRoom {
public:
    HeldRoom(std::size_t count, std::size_t bytes);
    ~HeldRoom();
    HeldRoom(const HeldRoom&) = delete;
    HeldRoom& operator=(const HeldRoom&) = delete;

private:
    void* block_ = nullptr;
};

}  // namespace orvantis
