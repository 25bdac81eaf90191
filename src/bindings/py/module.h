// Modules: adding names with their __all__, registering classes and functions, and building the
// submodules of the top module.
#pragma once

#include <vector>

#include "bindings/py/class.h"

namespace orvantis::py {

// Appends `name` to the module's __all__ (made when missing) and sets the attribute.
void add_to_module(PyObject* module, const char* name, PyObject* value);
// Makes the class's type on first use and adds it to the module under its name.
void register_class(PyObject* module, ClassSpec& spec);
// A built-in function bound to the module, added under its __name__.
void add_function(PyObject* module, PyMethodDef* definition);

// The method table entry of a module function F; kept for the life of the process.
template <auto F>
PyMethodDef* function(const char* text_signature) {
    static PyMethodDef* definition = [&] {
        auto* signature = new Signature(text_signature, "", false);
        if (signature->size() != TraitsOf<F>::arity)
            internal_failure("text signature " + signature->text() + " does not match its function's parameters");
        detail::Member<F>::signature = signature;
        const std::string& text = signature->text();
        auto* name = new std::string(text.substr(0, text.find('(')));
        return new PyMethodDef{name->c_str(),
                               reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&detail::static_entry<F>)),
                               METH_FASTCALL | METH_KEYWORDS, signature->doc().c_str()};
    }();
    return definition;
}

struct SubmoduleSpec {
    const char* name;
    std::vector<ClassSpec& (*)()> classes;
    std::vector<PyMethodDef* (*)()> functions;
};

// Builds the submodule, enters it into sys.modules as orvantis._orvantis.<name> and adds it to `top`.
void attach_submodule(PyObject* top, const SubmoduleSpec& spec);

}  // namespace orvantis::py
