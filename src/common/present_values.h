// The values present among optional results, such as those of a parallel map that skips some items.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace orvantis {

// The values present in `found`, moved out in their order; the empty ones are dropped.
template <class T>
std::vector<T> present_values(std::vector<std::optional<T>>&& found) {
    std::vector<T> values;
    for (auto& value : found)
        if (value) values.push_back(std::move(*value));
    return values;
}

}  // namespace orvantis
