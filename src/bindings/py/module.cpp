/*
 * Fills Python modules with names, classes, functions and submodules, always through
 * add_to_module, so each name is both set as an attribute and listed in the module's __all__.
 * attach_submodule builds a new module from a SubmoduleSpec and fills it with the spec's classes,
 * then its functions. It then runs a short Python snippet that enters the module in sys.modules,
 * and finally adds it to the top module. Python-side failures leave the error pending and throw
 * ErrorAlreadySet; setup failures that Python cannot report go to internal_failure.
 */
#include "bindings/py/module.h"

namespace orvantis::py {
namespace {

// Compiles `source` as a file named "<string>" and runs it with __main__'s globals and `locals`.
bool run_source(const std::string& source, PyObject* locals) {
    // Both main and globals are borrowed references, so neither is wrapped in a Ref.
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) return false;
    PyObject* globals = PyModule_GetDict(main);  // borrowed
    Ref code = Ref::steal(Py_CompileString(source.c_str(), "<string>", Py_file_input));
    if (!code) return false;
    Ref result = Ref::steal(PyEval_EvalCode(code.get(), globals, locals));
    // A null result means the code raised, and that exception stays pending for the caller to
    // print or clear.
    return static_cast<bool>(result);
}

}  // namespace

void add_to_module(PyObject* module, const char* name, PyObject* value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing attribute counts as "no __all__ yet"; any other lookup error is passed up
        // as it is.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw ErrorAlreadySet{};
        PyErr_Clear();
        all = checked(PyList_New(0));
        check_status(PyObject_SetAttrString(module, "__all__", all.get()));
    } else if (!PyList_Check(all.get())) {
        raise_type_error("__all__ of module is not a list");
    }
    Ref text = checked(PyUnicode_FromString(name));
    if (PyList_Append(all.get(), text.get()) < 0) {
        PyErr_Clear();
        // The append error is cleared and reported as an internal failure rather than as a Python
        // exception.
        internal_failure("could not append __name__ to __all__");
    }
    // The name is appended to __all__ before the attribute is set, so a failure here leaves the
    // name listed in __all__ without the attribute.
    check_status(PyObject_SetAttrString(module, name, value));
}

void register_class(PyObject* module, ClassSpec& spec) {
    PyTypeObject* type = ensure_type(spec);
    add_to_module(module, spec.name.c_str(), reinterpret_cast<PyObject*>(type));
}

void add_function(PyObject* module, PyMethodDef* definition) {
    Ref module_name = checked(PyModule_GetNameObject(module));
    // The module is passed as self and its name as __module__; the name added below is read back
    // from the new function's __name__.
    Ref function = checked(PyCMethod_New(definition, module, module_name.get(), nullptr));
    Ref name = checked(PyObject_GetAttrString(function.get(), "__name__"));
    add_to_module(module, str_of(name.get()).c_str(), function.get());
}

void attach_submodule(PyObject* top, const SubmoduleSpec& spec) {
    Ref submodule = checked(PyModule_New(spec.name));
    for (auto make_class : spec.classes) register_class(submodule.get(), make_class());
    for (auto make_function : spec.functions) add_function(submodule.get(), make_function());

    // The namespace binds spec.name to the submodule, so the snippet below can refer to it as a
    // bare name.
    Ref locals = Ref::steal(PyDict_New());
    if (!locals || PyDict_SetItemString(locals.get(), spec.name, submodule.get()) < 0) {
        PyErr_Clear();
        internal_failure(std::string("could not make the registration namespace of ") + spec.name);
    }
    const std::string source =
        std::string("import sys; sys.modules['orvantis._orvantis.") + spec.name + "'] = " + spec.name;
    if (!run_source(source, locals.get())) {
        // The traceback is printed and stderr flushed before internal_failure runs, so the Python
        // error is visible; the failure message is the snippet's own text.
        PyErr_Print();
        if (!run_source("import sys; sys.stderr.flush()", locals.get())) {
            PyErr_Clear();
            internal_failure("could not flush sys.stderr");
        }
        internal_failure(source);
    }
    // PyModule_GetName gives spec.name, the name the module was created with.
    add_to_module(top, PyModule_GetName(submodule.get()), submodule.get());
}

}  // namespace orvantis::py
