// Foundation of the binding layer: owned references, and the C++ exceptions that carry Python
// errors to the boundary where every entry from Python turns them into a pending exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

namespace orvantis::py {

// An owned (strong) reference.
class Ref {
public:
    Ref() = default;
    static Ref steal(PyObject* object) { return Ref(object); }
    static Ref borrow(PyObject* object) {
        Py_XINCREF(object);
        return Ref(object);
    }
    Ref(const Ref& other) : object_(other.object_) { Py_XINCREF(object_); }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit Ref(PyObject* object) : object_(object) {}
    PyObject* object_ = nullptr;
};

// A Python exception is pending; the boundary returns the error indicator.
struct ErrorAlreadySet {};

// Raises `type` with `text` as its single argument: all of it, NUL bytes included, bytes that are not UTF-8
// replaced.
[[noreturn]] void raise(PyObject* type, const std::string& text);
[[noreturn]] inline void raise_type_error(const std::string& text) { raise(PyExc_TypeError, text); }
// Throws ErrorAlreadySet when a Python exception is pending.
inline void throw_if_error() {
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
}
// A new reference from a C API call; null means a pending exception.
inline Ref checked(PyObject* new_reference) {
    if (new_reference == nullptr) throw ErrorAlreadySet{};
    return Ref::steal(new_reference);
}
inline void check_status(int status) {
    if (status < 0) throw ErrorAlreadySet{};
}

// The pending exception, normalised with its traceback attached; null when none is pending.
Ref take_pending_exception();
// Raises `type` with `text`, `cause` attached as its __cause__.
[[noreturn]] void raise_with_cause(PyObject* type, const std::string& text, Ref cause);

// The class of internal-failure exceptions: derived directly from BaseException.
PyObject* internal_error_type();

// Turns the C++ exception in flight into a pending Python exception.
void set_error_from_current_exception() noexcept;

// Runs `body` for an entry point that returns a new reference (null on error).
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// The same for entry points returning an int status (-1 on error).
template <class Body>
int guarded_status(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        set_error_from_current_exception();
        return -1;
    }
}

// str(object) as UTF-8 text.
std::string str_of(PyObject* object);
// The name of a type, and of an object's type.
std::string type_name(PyTypeObject* type);
std::string type_name(PyObject* object);

}  // namespace orvantis::py
