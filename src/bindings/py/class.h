// Declaring a Python class: a table of members built once, from which the type object is made.
//
//   ClassBuilder<CartesianVector>("CartesianVector")
//       .constructor<&make_vector>("CartesianVector(x, y, z)")
//       .property<&get_x, &set_x>("x", "x")
//       .field<&CartesianVector::y>("y")
//       .method<&magnitude>("magnitude($self)")
//       .done();
//
// A member is a plain function. Its first parameter says how the instance is taken: `const T&`
// borrows it shared, `T&` exclusively, `PyObject*` not at all. The other parameters are converted
// in order by FromPy (a parameter with a default in the signature must be std::optional), and the
// result by ToPy. A field is a data member, read-only, converted as a function returning it would be.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/py/convert.h"
#include "bindings/py/function_traits.h"
#include "bindings/py/signature.h"
#include "common/internal_failure.h"

namespace orvantis::py {

// What a class declares; kept for the life of the process (never freed: the interpreter may use
// the tables until it exits).
struct ClassSpec {
    std::string name;
    std::string doc;      // the constructor's text-signature block, or empty
    std::string summary;  // follows `doc` in the class's documentation
    unsigned long flags = Py_TPFLAGS_DEFAULT;
    int basicsize = 0;
    PyTypeObject** type = nullptr;
    std::deque<Signature> signatures;
    std::deque<std::string> texts;
    std::vector<PyMethodDef> methods;
    std::vector<PyGetSetDef> getset;
    std::vector<PyMethodDef> method_table;  // null-terminated copies handed to the type
    std::vector<PyGetSetDef> getset_table;
    std::vector<PyType_Slot> slots;
    std::vector<std::pair<std::string, PyObject* (*)()>> class_attributes;
};

// The type object of a class, made at its first registration (RuntimeError naming the class on failure).
PyTypeObject* ensure_type(ClassSpec& spec);

// The creation slot of a class without a Python constructor.
PyObject* refuse_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);

namespace detail {

template <auto F>
struct Member {
    static inline const Signature* signature = nullptr;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class A>
std::decay_t<A> convert_slot(const std::string& name, PyObject* object) {
    using S = std::decay_t<A>;
    if (object == nullptr) {
        if constexpr (IsOptional<S>::value)
            return S{};
        else
            internal_failure("parameter '" + name + "' has a default but no optional type");
    }
    return convert_argument(name, [&] { return FromPy<S>::convert(object); });
}

template <class A, class S>
decltype(auto) pass(S& stored) {
    if constexpr (std::is_lvalue_reference_v<A>)
        return (stored);
    else
        return std::move(stored);
}

template <auto F, std::size_t Offset, std::size_t... I, class... Leading>
decltype(auto) call_with(const Signature& signature, PyObject** slots, std::index_sequence<I...>,
                         Leading&&... leading) {
    // Braced initialisation converts the arguments left to right.
    std::tuple<std::decay_t<ArgOf<F, Offset + I>>...> args{
        convert_slot<ArgOf<F, Offset + I>>(signature.names()[I], slots[I])...};
    (void)args;
    return F(std::forward<Leading>(leading)..., pass<ArgOf<F, Offset + I>>(std::get<I>(args))...);
}

template <class Call>
PyObject* result_to_py(Call&& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return Py_NewRef(Py_None);
    } else {
        return to_py(call());
    }
}

// Calls F with `self` taken as its first parameter asks.
template <class T, class SelfArg, class Body>
decltype(auto) with_self(PyObject* self, Body&& body) {
    if constexpr (std::is_same_v<std::decay_t<SelfArg>, PyObject*>) {
        return body(self);
    } else if constexpr (std::is_const_v<std::remove_reference_t<SelfArg>>) {
        Shared<T> borrowed(self);
        return body(*borrowed);
    } else {
        Exclusive<T> borrowed(self);
        return body(*borrowed);
    }
}

template <auto F, class T>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        constexpr std::size_t n = TraitsOf<F>::arity - 1;
        const Signature& signature = *Member<F>::signature;
        std::array<PyObject*, n + 1> slots{};
        signature.bind(args, nargs, kwnames, slots.data());
        return with_self<T, ArgOf<F, 0>>(self, [&](auto&& instance) {
            return result_to_py([&]() -> decltype(auto) {
                return call_with<F, 1>(signature, slots.data(), std::make_index_sequence<n>{}, instance);
            });
        });
    });
}

template <auto F>
PyObject* static_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        constexpr std::size_t n = TraitsOf<F>::arity;
        const Signature& signature = *Member<F>::signature;
        std::array<PyObject*, n + 1> slots{};
        signature.bind(args, nargs, kwnames, slots.data());
        return result_to_py([&]() -> decltype(auto) {
            return call_with<F, 0>(signature, slots.data(), std::make_index_sequence<n>{});
        });
    });
}

template <auto F, class T>
PyObject* new_entry(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        constexpr std::size_t n = TraitsOf<F>::arity;
        const Signature& signature = *Member<F>::signature;
        std::array<PyObject*, n + 1> slots{};
        signature.bind(args, kwargs, slots.data());
        return make_instance<T>(subtype, call_with<F, 0>(signature, slots.data(), std::make_index_sequence<n>{}));
    });
}

template <auto G, class T>
PyObject* getter_entry(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        return with_self<T, ArgOf<G, 0>>(
            self, [&](auto&& instance) { return result_to_py([&]() -> decltype(auto) { return G(instance); }); });
    });
}

// The member at the end of Path (a member of T, then a member of that, ...), read under a shared borrow
// and converted by the ToPy of its type straight from the instance.
template <class T, auto... Path>
PyObject* field_entry(PyObject* self, void*) {
    return guarded([&]() -> PyObject* {
        Shared<T> borrowed(self);
        const T& instance = *borrowed;
        return to_py((instance .* ... .* Path));
    });
}

template <auto S, class T>
int setter_entry(PyObject* self, PyObject* value, void* value_name) {
    return guarded_status([&]() -> int {
        if (value == nullptr) raise(PyExc_AttributeError, "can't delete attribute");
        using V = std::decay_t<ArgOf<S, 1>>;
        V converted = convert_argument(static_cast<const char*>(value_name), [&] { return FromPy<V>::convert(value); });
        with_self<T, ArgOf<S, 0>>(self, [&](auto&& instance) { S(instance, pass<ArgOf<S, 1>>(converted)); });
        return 0;
    });
}

template <auto F, class T>
PyObject* text_entry(PyObject* self) {
    return guarded([&]() -> PyObject* {
        return with_self<T, ArgOf<F, 0>>(self, [&](auto&& instance) { return to_py(F(instance)); });
    });
}

// The subscript read `object[key]`: self taken as F's first parameter asks, then the key converted.
template <auto F, class T>
struct Subscript {
    static inline const char* key_name = nullptr;
    static PyObject* entry(PyObject* self, PyObject* key) {
        return guarded([&]() -> PyObject* {
            return with_self<T, ArgOf<F, 0>>(self, [&](auto&& instance) {
                using K = std::decay_t<ArgOf<F, 1>>;
                K converted = convert_argument(key_name, [&] { return FromPy<K>::convert(key); });
                return result_to_py([&]() -> decltype(auto) { return F(instance, pass<ArgOf<F, 1>>(converted)); });
            });
        });
    }
};

// A binary operator between two values of T: NotImplemented for any other operand.
template <auto F, class T>
PyObject* binary_entry(PyObject* left, PyObject* right) {
    return guarded([&]() -> PyObject* {
        if (!is_instance<T>(left) || !is_instance<T>(right)) return Py_NewRef(Py_NotImplemented);
        const T a = FromPy<T>::convert(left);
        const T b = FromPy<T>::convert(right);
        return to_py(F(a, b));
    });
}

// Names of the key and value of a mapping slot, used in conversion errors.
template <auto F>
struct SlotNames {
    static inline const char* key = nullptr;
    static inline const char* value = nullptr;
};

template <auto F>
std::decay_t<ArgOf<F, 1>> convert_key(PyObject* key) {
    using K = std::decay_t<ArgOf<F, 1>>;
    return convert_argument(SlotNames<F>::key, [&] { return FromPy<K>::convert(key); });
}

// The slots borrow the instance first, then convert the key (and the value). Item deletion borrows and
// converts nothing: it is refused.
template <auto F, class T>
int assign_subscript_entry(PyObject* self, PyObject* key, PyObject* value) {
    return guarded_status([&]() -> int {
        if (value == nullptr) raise(PyExc_NotImplementedError, "can't delete item");
        with_self<T, ArgOf<F, 0>>(self, [&](auto&& instance) {
            auto converted_key = convert_key<F>(key);
            using V = std::decay_t<ArgOf<F, 2>>;
            V converted = convert_argument(SlotNames<F>::value, [&] { return FromPy<V>::convert(value); });
            F(instance, pass<ArgOf<F, 1>>(converted_key), pass<ArgOf<F, 2>>(converted));
        });
        return 0;
    });
}

template <auto F, class T>
int contains_entry(PyObject* self, PyObject* key) {
    return guarded_status([&]() -> int {
        return with_self<T, ArgOf<F, 0>>(self, [&](auto&& instance) {
            auto converted = convert_key<F>(key);
            return F(instance, pass<ArgOf<F, 1>>(converted)) ? 1 : 0;
        });
    });
}

template <auto F, class T>
Py_ssize_t length_entry(PyObject* self) noexcept {
    try {
        return with_self<T, ArgOf<F, 0>>(self, [](auto&& instance) { return static_cast<Py_ssize_t>(F(instance)); });
    } catch (...) {
        set_error_from_current_exception();
        return -1;
    }
}

// An iterator over a new object made under the borrow, which is given back before iterating starts.
template <auto F, class T>
PyObject* iter_entry(PyObject* self) {
    return guarded([&]() -> PyObject* {
        Ref values = Ref::steal(with_self<T, ArgOf<F, 0>>(self, [](auto&& instance) { return to_py(F(instance)); }));
        return checked(PyObject_GetIter(values.get())).release();
    });
}

}  // namespace detail

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(const char* name) : spec_(*new ClassSpec) {
        spec_.name = name;
        spec_.basicsize = static_cast<int>(sizeof(Box<T>));
        spec_.type = &TypeOf<T>::type;
        add_slot(Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<T>));
    }

    // Text of the class's documentation, after the constructor's text-signature block when it has one.
    ClassBuilder& summary(const char* text) {
        spec_.summary = text;
        return *this;
    }

    // The only class that Python code may derive from.
    ClassBuilder& subclassable() {
        spec_.flags |= Py_TPFLAGS_BASETYPE;
        return *this;
    }

    template <auto F>
    ClassBuilder& constructor(const char* text_signature) {
        detail::Member<F>::signature = &signature(text_signature, true, TraitsOf<F>::arity);
        spec_.doc = detail::Member<F>::signature->doc();
        add_slot(Py_tp_new, reinterpret_cast<void*>(&detail::new_entry<F, T>));
        return *this;
    }

    // `summary`, when given, follows the text-signature block in the documentation.
    template <auto F>
    ClassBuilder& method(const char* text_signature, const char* summary = nullptr) {
        const Signature& s = signature(text_signature, false, TraitsOf<F>::arity - 1);
        detail::Member<F>::signature = &s;
        add_method(s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&detail::method_entry<F, T>)),
                   METH_FASTCALL | METH_KEYWORDS, summary);
        return *this;
    }

    template <auto F>
    ClassBuilder& static_method(const char* text_signature, const char* summary = nullptr) {
        const Signature& s = signature(text_signature, false, TraitsOf<F>::arity);
        detail::Member<F>::signature = &s;
        add_method(s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&detail::static_entry<F>)),
                   METH_FASTCALL | METH_KEYWORDS | METH_STATIC, summary);
        return *this;
    }

    template <auto G>
    ClassBuilder& getter(const char* name) {
        spec_.getset.push_back({text(name), &detail::getter_entry<G, T>, nullptr, nullptr, nullptr});
        return *this;
    }

    // A read-only attribute: the member at the end of a path of data members, `&T::a` or `&T::a, &A::b`.
    template <auto... Path>
    ClassBuilder& field(const char* name) {
        static_assert(sizeof...(Path) > 0 && (std::is_member_object_pointer_v<decltype(Path)> && ...));
        spec_.getset.push_back({text(name), &detail::field_entry<T, Path...>, nullptr, nullptr, nullptr});
        return *this;
    }

    // An attribute that can be set but not read (reading it raises the interpreter's AttributeError).
    template <auto S>
    ClassBuilder& setter(const char* name, const char* value_name) {
        spec_.getset.push_back(
            {text(name), nullptr, &detail::setter_entry<S, T>, nullptr, const_cast<char*>(text(value_name))});
        return *this;
    }

    // A getter with a setter; `value_name` names the value in conversion errors.
    template <auto G, auto S>
    ClassBuilder& property(const char* name, const char* value_name) {
        spec_.getset.push_back({text(name), &detail::getter_entry<G, T>, &detail::setter_entry<S, T>, nullptr,
                                const_cast<char*>(text(value_name))});
        return *this;
    }

    // The subscript read `object[key]`, F(self, key); `key_name` names the key in conversion errors.
    template <auto F>
    ClassBuilder& subscript(const char* key_name) {
        detail::Subscript<F, T>::key_name = text(key_name);
        return slot(Py_mp_subscript, reinterpret_cast<void*>(&detail::Subscript<F, T>::entry));
    }

    template <auto F>
    ClassBuilder& repr() {
        return slot(Py_tp_repr, reinterpret_cast<void*>(&detail::text_entry<F, T>));
    }

    template <auto F>
    ClassBuilder& str() {
        return slot(Py_tp_str, reinterpret_cast<void*>(&detail::text_entry<F, T>));
    }

    // A number-protocol operator (Py_nb_add, ...) between two values of the class.
    template <auto F>
    ClassBuilder& binary_operator(int id) {
        return slot(id, reinterpret_cast<void*>(&detail::binary_entry<F, T>));
    }

    // The rest of the mapping protocol. Item assignment F(self, key, value), whose deletion raises
    // NotImplementedError "can't delete item"; membership F(self, key) -> bool; length F(self); iteration
    // over the Python object of F(self). `key_name` and `value_name` name the operands in conversion errors.
    template <auto F>
    ClassBuilder& assign_subscript(const char* key_name, const char* value_name) {
        detail::SlotNames<F>::key = text(key_name);
        detail::SlotNames<F>::value = text(value_name);
        return slot(Py_mp_ass_subscript, reinterpret_cast<void*>(&detail::assign_subscript_entry<F, T>));
    }

    template <auto F>
    ClassBuilder& contains(const char* key_name) {
        detail::SlotNames<F>::key = text(key_name);
        return slot(Py_sq_contains, reinterpret_cast<void*>(&detail::contains_entry<F, T>));
    }

    template <auto F>
    ClassBuilder& length() {
        return slot(Py_mp_length, reinterpret_cast<void*>(&detail::length_entry<F, T>));
    }

    template <auto F>
    ClassBuilder& iter() {
        return slot(Py_tp_iter, reinterpret_cast<void*>(&detail::iter_entry<F, T>));
    }

    // Any other interpreter slot, given as its raw function.
    ClassBuilder& slot(int id, void* function) {
        add_slot(id, function);
        return *this;
    }

    ClassBuilder& class_attribute(const char* name, PyObject* (*make)()) {
        spec_.class_attributes.emplace_back(name, make);
        return *this;
    }

    ClassSpec& done() {
        bool has_new = false;
        for (const auto& s : spec_.slots) has_new = has_new || s.slot == Py_tp_new;
        if (!has_new) add_slot(Py_tp_new, reinterpret_cast<void*>(&refuse_new));
        return spec_;
    }

private:
    const char* text(const char* value) { return spec_.texts.emplace_back(value).c_str(); }

    const Signature& signature(const char* text_signature, bool constructor, std::size_t arity) {
        const Signature& s = spec_.signatures.emplace_back(text_signature, spec_.name, constructor);
        if (arity != static_cast<std::size_t>(-1) && s.size() != arity)
            internal_failure("text signature " + s.text() + " does not match its function's parameters");
        return s;
    }

    void add_method(const Signature& s, PyCFunction function, int flags, const char* summary) {
        const auto open = s.text().find('(');
        const char* doc = summary ? text((s.doc() + summary).c_str()) : s.doc().c_str();
        spec_.methods.push_back({text(s.text().substr(0, open).c_str()), function, flags, doc});
    }

    void add_slot(int id, void* function) {
        for (auto& s : spec_.slots)
            if (s.slot == id) {
                s.pfunc = function;
                return;
            }
        spec_.slots.push_back({id, function});
    }

    ClassSpec& spec_;
};

}  // namespace orvantis::py
