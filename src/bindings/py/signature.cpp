/*
 * Parses a text signature such as "name($self, a, b=None)" into its parameter names and the count
 * of leading required ones. It then binds call arguments, in vectorcall form or as a tuple and
 * dict, into one slot per parameter. Binding runs in three steps: positional arguments first, then
 * keywords, then a check that each required slot is filled. Argument errors are raised as
 * TypeErrors prefixed with callable_. reword_argument_error prefixes a conversion's TypeError with
 * the argument's name.
 */
#include "bindings/py/signature.h"

#include <algorithm>

#include "common/internal_failure.h"

namespace orvantis::py {
namespace {

// Only spaces are trimmed; tabs or newlines stay part of the name.
std::string_view strip(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With one name the result is "'a'", with two "'a' and 'b'", with three "'a', 'b', and
        // 'c'".
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

}  // namespace

Signature::Signature(std::string_view text, std::string_view owner, bool constructor) : text_(text) {
    // The result is the signature line, "--" on a line of its own, and a blank line, the form in
    // which CPython splits a docstring into __text_signature__ and the documentation.
    doc_ = text_ + "\n--\n\n";
    const auto open = text.find('(');
    // rfind takes the last ')', so parentheses inside a default such as "f(a=g())" stay inside the
    // parameter list.
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        internal_failure("malformed text signature: " + text_);
    const std::string_view name = text.substr(0, open);
    // callable_ prefixes every error message: "f()" for a module function, "Owner.name()" for a
    // method, and "Owner.__new__()" for a constructor.
    if (owner.empty())
        callable_ = std::string(name) + "()";
    else
        callable_ = std::string(owner) + "." + (constructor ? std::string("__new__") : std::string(name)) + "()";

    std::string_view params = text.substr(open + 1, close - open - 1);
    bool seen_default = false;
    // Stopping once only spaces remain means that a trailing ", " adds no empty name.
    while (!strip(params).empty()) {
        const auto comma = params.find(',');
        std::string_view param = strip(params.substr(0, comma));
        params = comma == std::string_view::npos ? std::string_view{} : params.substr(comma + 1);
        // $self is dropped, so names_ and the slots cover only the arguments that follow self.
        if (param == "$self") continue;
        const auto equals = param.find('=');
        const bool has_default = equals != std::string_view::npos;
        // Only the text before '=' is kept, so "b=None" gives the name "b"; the default itself is
        // not stored.
        names_.emplace_back(strip(param.substr(0, equals)));
        // "f(a, b=1)" gives the names a and b with required_ 1; "f(a=1, b)" stops with an internal
        // failure.
        if (has_default)
            seen_default = true;
        else if (seen_default)
            internal_failure("required parameter after an optional one in " + text_);
        else
            ++required_;
    }
}

void Signature::too_many_positional(Py_ssize_t given) const {
    const std::string verb = given == 1 ? "was" : "were";
    // With 2 of 2 required and 3 given, this gives "f() takes 2 positional arguments but 3 were
    // given"; with 1 of 2 required, it gives "takes from 1 to 2 positional arguments".
    if (required_ == names_.size())
        raise_type_error(callable_ + " takes " + std::to_string(names_.size()) + " positional arguments but " +
                         std::to_string(given) + " " + verb + " given");
    raise_type_error(callable_ + " takes from " + std::to_string(required_) + " to " + std::to_string(names_.size()) +
                     " positional arguments but " + std::to_string(given) + " " + verb + " given");
}

void Signature::place_keyword(PyObject* key, PyObject* value, Py_ssize_t nargs, PyObject** slots) const {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(key, &size);
    // A key that is not a str fails this conversion and is passed up as the pending Python error.
    if (data == nullptr) throw ErrorAlreadySet{};
    const std::string_view keyword(data, static_cast<std::size_t>(size));
    const auto found = std::find(names_.begin(), names_.end(), keyword);
    if (found == names_.end())
        raise_type_error(callable_ + " got an unexpected keyword argument '" + std::string(keyword) + "'");
    const auto index = static_cast<std::size_t>(found - names_.begin());
    // A keyword clashes if its parameter was already filled positionally (index below nargs) or by
    // an earlier keyword.
    if (static_cast<Py_ssize_t>(index) < nargs || slots[index] != nullptr)
        raise_type_error(callable_ + " got multiple values for argument '" + std::string(keyword) + "'");
    slots[index] = value;
}

void Signature::check_missing(PyObject** slots) const {
    std::vector<std::string> missing;
    // Only the first required_ slots are checked; optional parameters may stay null.
    for (std::size_t i = 0; i < required_; ++i)
        if (slots[i] == nullptr) missing.push_back(names_[i]);
    if (missing.empty()) return;
    raise_type_error(callable_ + " missing " + std::to_string(missing.size()) + " required positional " +
                     (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_list(missing));
}

// slots must hold size() entries and start out all null, because place_keyword and check_missing
// read any non-null entry as already given.
void Signature::bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots) const {
    if (nargs > static_cast<Py_ssize_t>(names_.size())) too_many_positional(nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
    if (kwnames != nullptr) {
        // In vectorcall form, the keyword values follow the nargs positional values in args, in
        // kwnames order.
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < count; ++i)
            place_keyword(PyTuple_GET_ITEM(kwnames, i), args[nargs + i], nargs, slots);
    }
    check_missing(slots);
}

void Signature::bind(PyObject* args_tuple, PyObject* kwargs, PyObject** slots) const {
    // A null args tuple counts as zero positional arguments.
    const Py_ssize_t nargs = args_tuple ? PyTuple_GET_SIZE(args_tuple) : 0;
    if (nargs > static_cast<Py_ssize_t>(names_.size())) too_many_positional(nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = PyTuple_GET_ITEM(args_tuple, i);
    if (kwargs != nullptr) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t position = 0;
        while (PyDict_Next(kwargs, &position, &key, &value)) place_keyword(key, value, nargs, slots);
    }
    check_missing(slots);
}

void reword_argument_error(const std::string& name) {
    // Errors other than TypeError are passed up unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw ErrorAlreadySet{};
    Ref cause = take_pending_exception();
    std::string message;
    // If str() of the cause itself fails, that error is cleared and the message is left empty, so
    // the reworded TypeError is still raised.
    try {
        message = cause ? str_of(cause.get()) : std::string();
    } catch (const ErrorAlreadySet&) {
        PyErr_Clear();
    }
    // For the name "x" and the cause text "must be real number", the message becomes "argument
    // 'x': must be real number", and the original error is chained as its cause.
    raise_with_cause(PyExc_TypeError, "argument '" + name + "': " + message, std::move(cause));
}

}  // namespace orvantis::py
