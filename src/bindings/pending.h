// Classes registered with their final name, documentation and creation behaviour whose members
// are added as their core lands.
#pragma once

#include <algorithm>
#include <cstddef>

#include "bindings/py/class.h"

namespace orvantis::bindings {

template <std::size_t N>
struct ClassName {
    char text[N];
    constexpr ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <ClassName Name>
struct Pending {};

// `constructor` is the text signature of the Python constructor, or null when there is none.
template <ClassName Name>
py::ClassSpec& pending_class(const char* constructor = nullptr, bool subclassable = false) {
    static py::ClassSpec& spec = [&]() -> py::ClassSpec& {
        py::ClassBuilder<Pending<Name>> builder(Name.text);
        if (constructor != nullptr) builder.pending_constructor(constructor);
        if (subclassable) builder.subclassable();
        return builder.done();
    }();
    return spec;
}

}  // namespace orvantis::bindings
