/*
 * Converts Python objects into C++ values for the binding layer. Each converter checks the
 * object's kind first; on a mismatch it raises a Python TypeError or OverflowError through raise,
 * which throws ErrorAlreadySet. Integer conversions go through __index__ to a 64-bit value that
 * the header templates then range-check.
 */
#include "bindings/py/convert.h"

namespace orvantis::py {

void raise_already_borrowed() { raise(PyExc_RuntimeError, "Already borrowed"); }
void raise_already_mutably_borrowed() { raise(PyExc_RuntimeError, "Already mutably borrowed"); }

void raise_cannot_cast(PyObject* object, PyTypeObject* expected) {
    const std::string expected_name = expected != nullptr ? type_name(expected) : "?";
    raise_type_error("'" + type_name(object) + "' object cannot be cast as '" + expected_name + "'");
}

bool FromPy<bool>::convert(PyObject* object) {
    if (!PyBool_Check(object)) raise_type_error("'" + type_name(object) + "' object cannot be converted to 'bool'");
    // Only the two bool singletons pass the check above, so identity with Py_True decides; an int
    // such as 1 was already refused.
    return object == Py_True;
}

std::string FromPy<std::string>::convert(PyObject* object) {
    if (!PyUnicode_Check(object)) raise_type_error("'" + type_name(object) + "' object cannot be converted to 'str'");
    Py_ssize_t size = 0;
    // Fails on text holding lone surrogates, leaving an exception pending.
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) throw ErrorAlreadySet{};
    // The size is passed, so NUL characters inside the text are kept.
    return std::string(data, static_cast<std::size_t>(size));
}

long long index_as_long_long(PyObject* object) {
    // PyNumber_Index takes an int or an object with __index__ but refuses float, so 2.0 raises
    // TypeError here.
    Ref index = checked(PyNumber_Index(object));
    const long long value = PyLong_AsLongLong(index.get());
    // -1 is also a valid result, so only a pending error marks failure, such as an OverflowError
    // for an int beyond 64 bits.
    if (value == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return value;
}

unsigned long long index_as_unsigned_long_long(PyObject* object) {
    Ref index = checked(PyNumber_Index(object));
    const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
    return value;
}

void raise_integer_overflow(const char* c_type) {
    raise(PyExc_OverflowError, std::string("Python int too large to convert to C ") + c_type);
}

Ref sequence_items(PyObject* object) {
    // Checked first: a str passes PySequence_Check and would otherwise split into its characters.
    if (PyUnicode_Check(object)) raise_type_error("a str is not taken as a list");
    // PySequence_Fast alone would take any iterable: a generator is used up, a set comes in no fixed order
    // and a dict gives its keys.
    const std::string refusal = "'" + type_name(object) + "' object is not a sequence";
    if (!PySequence_Check(object)) raise_type_error(refusal);
    // The refusal text is used only if PySequence_Fast fails; a list or tuple comes back as
    // itself.
    return checked(PySequence_Fast(object, refusal.c_str()));
}

}  // namespace orvantis::py
