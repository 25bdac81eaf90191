// A list of texts kept end to end in one buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis {

// Texts in order, their characters in one buffer with the end of each: the room for many texts is taken in two
// allocations, where a list of strings allocates every text longer than a string holds inline on its own.
class TextList {
public:
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    // The i-th text, valid until the next push_back.
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_).substr(begin, ends_[i] - begin);
    }

    void push_back(std::string_view text) {
        chars_ += text;
        ends_.push_back(chars_.size());
    }
    // Room for `texts` texts of `characters` characters in all, so that adding them allocates nothing;
    // std::bad_alloc when memory cannot hold it.
    void reserve(std::size_t texts, std::size_t characters) {
        ends_.reserve(texts);
        chars_.reserve(characters);
    }

private:
    std::string chars_;
    std::vector<std::size_t> ends_;
};

}  // namespace orvantis
