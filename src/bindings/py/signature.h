// Text signatures and the argument binder: every parameter is positional-or-keyword, named as in
// the member's text signature; argument errors carry the interpreter's usual wording.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bindings/py/core.h"

namespace orvantis::py {

class Signature {
public:
    Signature() = default;
    // `text` is the text signature, "name($self, a, b=None)"; `owner` the class name ("" for a
    // module function). The constructor's signature starts with the class name.
    Signature(std::string_view text, std::string_view owner, bool constructor);

    const std::string& text() const noexcept { return text_; }
    // The text-signature block used as documentation: signature, newline, "--", blank line.
    const std::string& doc() const noexcept { return doc_; }
    const std::string& callable() const noexcept { return callable_; }
    const std::vector<std::string>& names() const noexcept { return names_; }
    std::size_t size() const noexcept { return names_.size(); }
    std::size_t required() const noexcept { return required_; }

    // Places each argument in slots[0..size()); absent optional parameters stay null.
    void bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots) const;
    void bind(PyObject* args_tuple, PyObject* kwargs, PyObject** slots) const;

private:
    void too_many_positional(Py_ssize_t given) const;
    void place_keyword(PyObject* key, PyObject* value, Py_ssize_t nargs, PyObject** slots) const;
    void check_missing(PyObject** slots) const;

    std::string text_;
    std::string doc_;
    std::string callable_;
    std::vector<std::string> names_;
    std::size_t required_ = 0;
};

// Raises TypeError "argument '{name}': {message}" from the pending TypeError, chained as its cause;
// other pending errors are left as they are. Always throws ErrorAlreadySet.
[[noreturn]] void reword_argument_error(const std::string& name);

// Runs a conversion, rewording a TypeError with the parameter's name.
template <class Convert>
auto convert_argument(const std::string& name, Convert&& convert) {
    try {
        return convert();
    } catch (const ErrorAlreadySet&) {
        reword_argument_error(name);
    }
}

}  // namespace orvantis::py
