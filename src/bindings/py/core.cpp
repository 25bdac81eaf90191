/*
 * Carries Python errors across the C++ code. The raise helpers set a pending exception and throw
 * ErrorAlreadySet. set_error_from_current_exception, called by the guarded entry wrappers, maps
 * whatever C++ exception reaches them into a pending Python exception. take_pending_exception and
 * raise_with_cause let a caller keep one exception as the cause of another. str_of and type_name
 * give UTF-8 text for messages.
 */
#include "bindings/py/core.h"

#include <cstdio>

#include "common/held_room.h"
#include "common/internal_failure.h"

namespace orvantis::py {

void raise(PyObject* type, const std::string& text) {
    // The whole text, also past a NUL (PyErr_SetString would stop there); bytes that are not UTF-8 are replaced
    // rather than raising a decoding error in place of `type`.
    Ref value = Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    // If decoding fails, its own error stays pending instead; ErrorAlreadySet is thrown either
    // way.
    if (value) PyErr_SetObject(type, value.get());
    throw ErrorAlreadySet{};
}

Ref take_pending_exception() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the indicator, so the caller now owns the exception.
    PyErr_Fetch(&type, &value, &traceback);
    // Normalising turns a type with raw arguments into an instance, so the returned value is an
    // exception object.
    PyErr_NormalizeException(&type, &value, &traceback);
    // Only the value is returned, so the traceback must be kept on it.
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    // Null when no exception was pending.
    return Ref::steal(value);
}

void raise_with_cause(PyObject* type, const std::string& text, Ref cause) {
    // The instance is built here so that a cause can be attached before raising; if the
    // constructor fails, its error propagates.
    Ref error = checked(PyObject_CallFunction(type, "s", text.c_str()));
    // PyException_SetCause steals the reference, hence release.
    if (cause) PyException_SetCause(error.get(), cause.release());
    PyErr_SetObject(type, error.get());
    throw ErrorAlreadySet{};
}

PyObject* internal_error_type() {
    // Made once and never released: the interpreter may still raise it during finalisation.
    static PyObject* type = [] {
        PyObject* made = PyErr_NewExceptionWithDoc(
            "orvantis.InternalError", "A condition the module treats as impossible; the module stays usable.",
            PyExc_BaseException, nullptr);
        // A null result is cached as well, so later calls return null and callers fall back to
        // SystemError.
        if (made == nullptr) {
            PyErr_Print();
            std::fprintf(stderr, "orvantis: cannot create the internal-failure exception class\n");
        }
        return made;
    }();
    return type;
}

void set_error_from_current_exception() noexcept {
    try {
        // Rethrows the exception in flight, so this may only be called inside a catch handler.
        throw;
    } catch (const ErrorAlreadySet&) {
        // Guards against a throw with no error set, which would make the entry point return null
        // without an exception.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error indicator lost in the binding layer");
    } catch (const InternalFailure& failure) {
        PyObject* type = internal_error_type();
        PyErr_SetString(type ? type : PyExc_SystemError, failure.what());
    } catch (const RoomRefused& refused) {
        PyErr_SetString(PyExc_MemoryError, refused.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        // Anything else escaping the core is a fault of the module: report it like an internal failure.
        std::fprintf(stderr, "orvantis: internal failure: unexpected C++ exception: %s\n", e.what());
        PyObject* type = internal_error_type();
        PyErr_SetString(type ? type : PyExc_SystemError, e.what());
    } catch (...) {
        std::fprintf(stderr, "orvantis: internal failure: unknown C++ exception\n");
        PyObject* type = internal_error_type();
        PyErr_SetString(type ? type : PyExc_SystemError, "unknown C++ exception");
    }
}

std::string str_of(PyObject* object) {
    Ref text = checked(PyObject_Str(object));
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (data == nullptr) throw ErrorAlreadySet{};
    return std::string(data, static_cast<std::size_t>(size));
}

std::string type_name(PyTypeObject* type) {
    // Reads __name__, the short name without its module.
    Ref name = checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
    return str_of(name.get());
}

std::string type_name(PyObject* object) { return type_name(Py_TYPE(object)); }

}  // namespace orvantis::py
