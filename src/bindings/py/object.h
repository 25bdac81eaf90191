// Instances: a Python object holding one C++ value and its borrow flag, and the guards that
// borrow it for reading (shared) or writing (exclusive).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "bindings/py/core.h"

namespace orvantis::py {

// Borrow flag: 0 free, n > 0 borrowed shared n times, -1 borrowed exclusively. Changed only
// with the interpreter lock held.
using BorrowFlag = Py_ssize_t;
inline constexpr BorrowFlag kExclusive = -1;

template <class T>
struct Box {
    PyObject_HEAD BorrowFlag borrow;
    T value;
};

// The one Python type of each C++ value type; set when the class is first registered.
template <class T>
struct TypeOf {
    static inline PyTypeObject* type = nullptr;
};

// The memory that an instance of T's class takes: the interpreter's allocator hands out blocks in multiples of
// 16 bytes.
template <class T>
std::size_t instance_bytes() {
    const auto bytes = static_cast<std::size_t>(TypeOf<T>::type->tp_basicsize);
    return (bytes + 15) / 16 * 16;
}

template <class T>
Box<T>* box(PyObject* object) {
    return reinterpret_cast<Box<T>*>(object);
}

template <class T>
bool is_instance(PyObject* object) {
    return TypeOf<T>::type != nullptr && PyObject_TypeCheck(object, TypeOf<T>::type);
}

// A new instance of `type` (the class of T or a Python subclass of it) holding `value`.
template <class T>
PyObject* make_instance(PyTypeObject* type, T&& value) {
    PyObject* object = type->tp_alloc(type, 0);
    if (object == nullptr) throw ErrorAlreadySet{};
    auto* b = box<std::decay_t<T>>(object);
    b->borrow = 0;
    try {
        new (&b->value) std::decay_t<T>(std::forward<T>(value));
    } catch (...) {
        // The value was never made: free the memory without running its destructor.
        PyTypeObject* tp = Py_TYPE(object);
        tp->tp_free(object);
        Py_DECREF(tp);
        throw;
    }
    return object;
}

// A new object of T's class holding `value`.
template <class T>
PyObject* wrap(T&& value) {
    return make_instance(TypeOf<std::decay_t<T>>::type, std::forward<T>(value));
}

template <class T>
void dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    std::destroy_at(&box<T>(object)->value);
    type->tp_free(object);
    Py_DECREF(type);
}

[[noreturn]] void raise_already_borrowed();
[[noreturn]] void raise_already_mutably_borrowed();

// Holds T borrowed for reading; another reader may hold it too, a writer may not.
template <class T>
class Shared {
public:
    explicit Shared(PyObject* object) : box_(box<T>(object)) {
        if (box_->borrow == kExclusive) raise_already_mutably_borrowed();
        ++box_->borrow;
        Py_INCREF(object);
    }
    Shared(Shared&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        if (box_ == nullptr) return;
        --box_->borrow;
        Py_DECREF(reinterpret_cast<PyObject*>(box_));
    }
    const T& operator*() const noexcept { return box_->value; }
    const T* operator->() const noexcept { return &box_->value; }
    const T& get() const noexcept { return box_->value; }
    PyObject* object() const noexcept { return reinterpret_cast<PyObject*>(box_); }

private:
    Box<T>* box_;
};

// Holds T borrowed exclusively: for changing it, or for a call that must see it unchanged.
template <class T>
class Exclusive {
public:
    explicit Exclusive(PyObject* object) : box_(box<T>(object)) {
        if (box_->borrow != 0) raise_already_borrowed();
        box_->borrow = kExclusive;
        Py_INCREF(object);
    }
    Exclusive(Exclusive&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    ~Exclusive() {
        if (box_ == nullptr) return;
        box_->borrow = 0;
        Py_DECREF(reinterpret_cast<PyObject*>(box_));
    }
    T& operator*() const noexcept { return box_->value; }
    T* operator->() const noexcept { return &box_->value; }
    T& get() const noexcept { return box_->value; }
    PyObject* object() const noexcept { return reinterpret_cast<PyObject*>(box_); }

private:
    Box<T>* box_;
};

}  // namespace orvantis::py
