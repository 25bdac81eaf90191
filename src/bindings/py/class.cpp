/*
 * Turns a ClassSpec into a Python heap type through PyType_FromSpec, at most once per spec, since
 * ensure_type caches the result in *spec.type. A class with a mapping subscript also gets sequence
 * item slots that forward to it. Class attributes are made after the type exists, and a failure
 * among them clears *spec.type and releases the type.
 */
#include "bindings/py/class.h"

namespace orvantis::py {
namespace {

// Sequence item operations forward an integer index to the subscript operations as an int key.
PyObject* sequence_item(PyObject* self, Py_ssize_t index) {
    // The mapping slot is looked up on the object's own type at each call; this function is
    // installed only when that slot exists.
    auto subscript = reinterpret_cast<binaryfunc>(PyType_GetSlot(Py_TYPE(self), Py_mp_subscript));
    Ref key = Ref::steal(PyLong_FromSsize_t(index));
    if (!key) return nullptr;
    return subscript(self, key.get());
}

int sequence_assign_item(PyObject* self, Py_ssize_t index, PyObject* value) {
    auto assign = reinterpret_cast<objobjargproc>(PyType_GetSlot(Py_TYPE(self), Py_mp_ass_subscript));
    Ref key = Ref::steal(PyLong_FromSsize_t(index));
    if (!key) return -1;
    return assign(self, key.get(), value);
}

// Raises RuntimeError `text` with the pending exception attached as its cause.
[[noreturn]] void raise_chained(const std::string& text) {
    raise_with_cause(PyExc_RuntimeError, text, take_pending_exception());
}

PyTypeObject* make_type(ClassSpec& spec) {
    // Extra slots go into this copy, leaving spec.slots as declared.
    std::vector<PyType_Slot> slots = spec.slots;
    bool has_subscript = false, has_assign_subscript = false;
    for (const auto& s : spec.slots) {
        has_subscript = has_subscript || s.slot == Py_mp_subscript;
        has_assign_subscript = has_assign_subscript || s.slot == Py_mp_ass_subscript;
    }
    if (has_subscript) slots.push_back({Py_sq_item, reinterpret_cast<void*>(&sequence_item)});
    if (has_assign_subscript) slots.push_back({Py_sq_ass_item, reinterpret_cast<void*>(&sequence_assign_item)});
    // texts is a deque, so emplace_back keeps earlier strings in place and the pointers already
    // handed to the type stay valid.
    const std::string& doc = spec.texts.emplace_back(spec.doc + spec.summary);
    if (!doc.empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc.c_str())});
    // The type keeps pointers into these tables: they live as long as the spec, which is never freed.
    if (!spec.methods.empty()) {
        // The C API reads these tables until it reaches a zeroed entry, hence the appended
        // sentinel.
        spec.method_table = spec.methods;
        spec.method_table.push_back({nullptr, nullptr, 0, nullptr});
        slots.push_back({Py_tp_methods, spec.method_table.data()});
    }
    if (!spec.getset.empty()) {
        spec.getset_table = spec.getset;
        spec.getset_table.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
        slots.push_back({Py_tp_getset, spec.getset_table.data()});
    }
    slots.push_back({0, nullptr});

    // The dotted prefix makes the interpreter report the type's __module__ as builtins, which
    // refuse_new then shows in its message.
    const std::string& qualified = spec.texts.emplace_back("builtins." + spec.name);
    PyType_Spec type_spec{qualified.c_str(), spec.basicsize, 0, static_cast<unsigned int>(spec.flags), slots.data()};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
    if (type == nullptr) throw ErrorAlreadySet{};
    // Class attributes are instances of the class itself: the type must be known while they are made.
    *spec.type = type;
    try {
        for (const auto& [name, make] : spec.class_attributes) {
            Ref value = Ref::steal(make());
            if (!value) raise_chained("An error occurred while initializing `" + spec.name + "." + name + "`");
            check_status(PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name.c_str(), value.get()));
        }
    } catch (...) {
        *spec.type = nullptr;
        Py_DECREF(type);
        throw;
    }
    return type;
}

}  // namespace

PyTypeObject* ensure_type(ClassSpec& spec) {
    if (*spec.type != nullptr) return *spec.type;
    try {
        make_type(spec);
    } catch (const ErrorAlreadySet&) {
        // Only ErrorAlreadySet is rewrapped, as a RuntimeError naming the class with the pending
        // error as its cause.
        raise_chained("An error occurred while initializing class " + spec.name);
    }
    return *spec.type;
}

// Always raises TypeError "cannot create 'module.qualname' instances", reading both names from the
// type.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        PyObject* object = reinterpret_cast<PyObject*>(type);
        Ref module = checked(PyObject_GetAttrString(object, "__module__"));
        Ref qualname = checked(PyObject_GetAttrString(object, "__qualname__"));
        raise_type_error("cannot create '" + str_of(module.get()) + "." + str_of(qualname.get()) + "' instances");
    });
}

}  // namespace orvantis::py
