// Memory taken for what a later step will take, so that a request memory cannot hold whole fails before its work,
// saying what it asked for.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvantis {

// A request for room that memory cannot hold, counted before its work: a std::bad_alloc whose text names what was
// asked and its bytes, "Not enough memory for {what}: {bytes} bytes". Copied without allocating, like the
// standard exceptions, so that it crosses threads intact.
class RoomRefused : public std::bad_alloc {
public:
    // `bytes` is SIZE_MAX for a size that overflows: the text then says "over" it.
    RoomRefused(const std::string& what, std::size_t bytes);
    const char* what() const noexcept override { return text_.what(); }

private:
    std::runtime_error text_;
};

// "{count} {one}" or "{count} {many}": a count of things asked for, as a refusal names it.
std::string counted(std::size_t count, std::string_view one, std::string_view many);

// `count` items of `bytes` bytes each, SIZE_MAX when that overflows.
std::size_t bytes_of(std::size_t count, std::size_t bytes) noexcept;
// a + b, SIZE_MAX when that overflows.
std::size_t bytes_plus(std::size_t a, std::size_t b) noexcept;

// Runs take(), which takes the room of a request of `bytes` bytes; a std::bad_alloc it throws becomes a RoomRefused
// naming what(), which is called only then, and `bytes`.
template <class What, class Take>
void take_room(std::size_t bytes, What&& what, Take&& take) {
    try {
        take();
    } catch (const std::bad_alloc&) {
        throw RoomRefused(what(), bytes);
    }
}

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
