// The module's two entry points and the registration of its submodules.
#include "bindings/py/log_bridge.h"
#include "bindings/py/module.h"
#include "bindings/submodules.h"
#include "common/pool.h"
#include "saal/lib.h"

namespace orvantis::bindings {
namespace {

// The platform libraries' data files are registered when the library is loaded, before the
// interpreter initialises the module.
__attribute__((constructor)) void load_platform_libraries() { saal::initialize_saal(); }

PyObject* get_thread_count(PyObject*, PyObject*) {
    return py::guarded([] { return py::to_py(pool::thread_count()); });
}

PyMethodDef get_thread_count_definition{"get_thread_count", &get_thread_count, METH_NOARGS,
                                        "get_thread_count()\n--\n\n"};

void set_thread_count(std::size_t count) { pool::set_thread_count(count); }

void register_bindings(PyObject* module) {
    py::install_log_bridge();
    for (auto submodule : {enums_submodule, time_submodule, elements_submodule, bodies_submodule, catalogs_submodule,
                           events_submodule, propagation_submodule, estimation_submodule})
        py::attach_submodule(module, submodule());
    py::add_function(module, &get_thread_count_definition);
    py::add_function(module, py::function<&set_thread_count>("set_thread_count(count)"));
}

PyObject* initialize(PyModuleDef* definition, PyObject*& slot) {
    return py::guarded([&]() -> PyObject* {
        if (slot != nullptr)
            py::raise(PyExc_ImportError,
                      std::string(definition->m_name) + " may only be initialized once per interpreter process");
        py::Ref module = py::checked(PyModule_Create(definition));
        register_bindings(module.get());
        // Reachable for `except`, but not one of the module's names (__all__).
        py::check_status(PyObject_SetAttrString(module.get(), "InternalError", py::internal_error_type()));
        slot = module.get();
        Py_INCREF(slot);  // the slot's own reference: never cleared
        return module.release();
    });
}

PyModuleDef orvantis_definition{PyModuleDef_HEAD_INIT, "_orvantis", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyModuleDef register_bindings_definition{
    PyModuleDef_HEAD_INIT, "register_bindings", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject* orvantis_module = nullptr;
PyObject* register_bindings_module = nullptr;

}  // namespace
}  // namespace orvantis::bindings

PyMODINIT_FUNC PyInit__orvantis() {
    using namespace orvantis::bindings;
    return initialize(&orvantis_definition, orvantis_module);
}

PyMODINIT_FUNC PyInit_register_bindings() {
    using namespace orvantis::bindings;
    return initialize(&register_bindings_definition, register_bindings_module);
}
