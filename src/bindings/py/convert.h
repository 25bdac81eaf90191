// Conversions between Python objects and C++ values. FromPy<T>::convert raises a Python
// exception (TypeError for a value of the wrong kind) and throws ErrorAlreadySet; the argument
// binder rewords TypeErrors with the parameter's name.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bindings/py/object.h"
#include "common/result.h"
#include "common/text_list.h"

namespace orvantis::py {

template <class T, class = void>
struct FromPy;

// Types with a conversion of their own rather than the registered-class copy.
template <class T>
struct HasOwnConversion : std::false_type {};
template <>
struct HasOwnConversion<std::string> : std::true_type {};
template <class T>
struct HasOwnConversion<std::vector<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<std::optional<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<Shared<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<Exclusive<T>> : std::true_type {};
template <>
struct HasOwnConversion<Ref> : std::true_type {};

template <class T>
inline constexpr bool kIsRegisteredValue = (std::is_class_v<T> || std::is_enum_v<T>)&&!HasOwnConversion<T>::value;

// Any class or enumeration value registered as a Python class: copied under a shared borrow.
template <class T>
struct FromPy<T, std::enable_if_t<kIsRegisteredValue<T>>> {
    static T convert(PyObject* object);
};

[[noreturn]] void raise_cannot_cast(PyObject* object, PyTypeObject* expected);

template <class T>
const T& checked_value(PyObject* object) {
    if (!is_instance<T>(object)) raise_cannot_cast(object, TypeOf<T>::type);
    return box<T>(object)->value;
}

template <class T>
T FromPy<T, std::enable_if_t<kIsRegisteredValue<T>>>::convert(PyObject* object) {
    if (!is_instance<T>(object)) raise_cannot_cast(object, TypeOf<T>::type);
    Shared<T> borrowed(object);
    return *borrowed;
}

template <>
struct FromPy<double> {
    static double convert(PyObject* object) {
        const double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) throw ErrorAlreadySet{};
        return value;
    }
};

template <>
struct FromPy<bool> {
    static bool convert(PyObject* object);
};

template <>
struct FromPy<std::string> {
    static std::string convert(PyObject* object);
};

long long index_as_long_long(PyObject* object);
unsigned long long index_as_unsigned_long_long(PyObject* object);
[[noreturn]] void raise_integer_overflow(const char* c_type);

template <class T>
struct FromPy<T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>>> {
    static T convert(PyObject* object) {
        const long long value = index_as_long_long(object);
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
            raise_integer_overflow(sizeof(T) == 4 ? "int" : "long");
        return static_cast<T>(value);
    }
};

template <class T>
struct FromPy<T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>>> {
    static T convert(PyObject* object) {
        const unsigned long long value = index_as_unsigned_long_long(object);
        if (value > std::numeric_limits<T>::max()) raise_integer_overflow("unsigned int");
        return static_cast<T>(value);
    }
};

template <class T>
struct FromPy<std::optional<T>> {
    static std::optional<T> convert(PyObject* object) {
        if (object == nullptr || object == Py_None) return std::nullopt;
        return FromPy<T>::convert(object);
    }
};

// The items of a sequence other than text.
Ref sequence_items(PyObject* object);

template <class T>
struct FromPy<std::vector<T>> {
    static std::vector<T> convert(PyObject* object) {
        Ref items = sequence_items(object);
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
        PyObject** item = PySequence_Fast_ITEMS(items.get());
        std::vector<T> values;
        values.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) values.push_back(FromPy<T>::convert(item[i]));
        return values;
    }
};

// The object itself, unconverted (borrowed for the call).
template <>
struct FromPy<PyObject*> {
    static PyObject* convert(PyObject* object) { return object; }
};

// Borrowed arguments: held for the whole call.
template <class T>
struct FromPy<Shared<T>> {
    static Shared<T> convert(PyObject* object) {
        if (!is_instance<T>(object)) raise_cannot_cast(object, TypeOf<T>::type);
        return Shared<T>(object);
    }
};

template <class T>
struct FromPy<Exclusive<T>> {
    static Exclusive<T> convert(PyObject* object) {
        if (!is_instance<T>(object)) raise_cannot_cast(object, TypeOf<T>::type);
        return Exclusive<T>(object);
    }
};

// ---- C++ values to new Python objects ----

// A new list of n items, item(i) a new reference to the i-th.
template <class Item>
PyObject* list_of(std::size_t n, Item&& item) {
    Ref list = checked(PyList_New(static_cast<Py_ssize_t>(n)));
    for (std::size_t i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item(i));
    return list.release();
}

template <class T, class = void>
struct ToPy {
    // Registered classes and enumerations.
    static PyObject* convert(T value) { return wrap(std::move(value)); }
};

template <>
struct ToPy<double> {
    static PyObject* convert(double value) { return checked(PyFloat_FromDouble(value)).release(); }
};

template <>
struct ToPy<bool> {
    static PyObject* convert(bool value) { return Py_NewRef(value ? Py_True : Py_False); }
};

template <class T>
struct ToPy<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static PyObject* convert(T value) {
        if constexpr (std::is_signed_v<T>)
            return checked(PyLong_FromLongLong(value)).release();
        else
            return checked(PyLong_FromUnsignedLongLong(value)).release();
    }
};

template <>
struct ToPy<std::string> {
    static PyObject* convert(const std::string& value) {
        return checked(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()))).release();
    }
};

template <class T>
struct ToPy<std::optional<T>> {
    static PyObject* convert(std::optional<T> value) {
        if (!value) return Py_NewRef(Py_None);
        return ToPy<T>::convert(std::move(*value));
    }
};

// A list of new objects, one per item: moved out of a vector given whole, made straight from one read where it is
// kept (a field), so that reading a column holds no more than the list it makes.
template <class T>
struct ToPy<std::vector<T>> {
    static PyObject* convert(std::vector<T>&& values) {
        return list_of(values.size(), [&](std::size_t i) { return ToPy<T>::convert(std::move(values[i])); });
    }
    static PyObject* convert(const std::vector<T>& values) {
        return list_of(values.size(), [&](std::size_t i) { return ToPy<T>::convert(values[i]); });
    }
};

template <>
struct ToPy<TextList> {
    static PyObject* convert(const TextList& texts) {
        return list_of(texts.size(), [&](std::size_t i) {
            const std::string_view text = texts[i];
            return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
        });
    }
};

// A list of lists. Every list is made, empty, before any item: making a list counts towards the cyclic
// collector's next pass, which then finds the lists of the result without items to visit, rather than
// visiting each item of those already filled (a pass of a million instances, for a batch of states). The
// instances of the registered classes are not tracked by the collector, so filling the lists provokes none. (From
// Python 3.12 the collector runs between bytecodes, never within a call, and the order makes no difference.)
template <class T>
struct ToPy<std::vector<std::vector<T>>> {
    static PyObject* convert(std::vector<std::vector<T>> rows) {
        Ref list = checked(PyList_New(static_cast<Py_ssize_t>(rows.size())));
        for (std::size_t i = 0; i < rows.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                            checked(PyList_New(static_cast<Py_ssize_t>(rows[i].size()))).release());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PyObject* row = PyList_GET_ITEM(list.get(), static_cast<Py_ssize_t>(i));
            for (std::size_t k = 0; k < rows[i].size(); ++k)
                PyList_SET_ITEM(row, static_cast<Py_ssize_t>(k), ToPy<T>::convert(std::move(rows[i][k])));
        }
        return list.release();
    }
};

// A new reference made by the caller (null: a pending exception).
template <>
struct ToPy<PyObject*> {
    static PyObject* convert(PyObject* value) {
        if (value == nullptr) throw ErrorAlreadySet{};
        return value;
    }
};

template <class A, class B>
struct ToPy<std::pair<A, B>> {
    static PyObject* convert(std::pair<A, B> values) {
        Ref first = Ref::steal(ToPy<A>::convert(std::move(values.first)));
        Ref second = Ref::steal(ToPy<B>::convert(std::move(values.second)));
        return checked(PyTuple_Pack(2, first.get(), second.get())).release();
    }
};

// A map keyed by text: a new dict, entries inserted in the map's iteration order.
template <class T, class Hash>
struct ToPy<std::unordered_map<std::string, T, Hash>> {
    static PyObject* convert(std::unordered_map<std::string, T, Hash> values) {
        Ref dict = checked(PyDict_New());
        for (auto& [key, value] : values) {
            Ref k = Ref::steal(ToPy<std::string>::convert(key));
            Ref v = Ref::steal(ToPy<T>::convert(std::move(value)));
            check_status(PyDict_SetItem(dict.get(), k.get(), v.get()));
        }
        return dict.release();
    }
};

template <class T, std::size_t N>
struct ToPy<std::array<T, N>> {
    static PyObject* convert(const std::array<T, N>& values) {
        return ToPy<std::vector<T>>::convert(std::vector<T>(values.begin(), values.end()));
    }
};

template <>
struct ToPy<Ref> {
    static PyObject* convert(Ref value) { return value.release(); }
};

template <class T>
PyObject* to_py(T&& value) {
    return ToPy<std::decay_t<T>>::convert(std::forward<T>(value));
}

// The value of a core result, or `type` raised with its failure text.
template <class T>
T value_or_raise(Result<T> result, PyObject* type) {
    if (!result.ok()) raise(type, result.error());
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// The value of a core result, or its failure text raised as `refused` where the core refused the input and as
// `failed` where the operation failed while it ran.
template <class T>
T value_or_raise(Result<T> result, PyObject* refused, PyObject* failed) {
    if (!result.ok()) raise(result.refused() ? refused : failed, result.error());
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace orvantis::py
