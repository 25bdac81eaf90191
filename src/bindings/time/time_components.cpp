/*
 * Exposes TimeComponents to Python with a six-argument constructor, a read-write property for each
 * component, ISO text conversion in both directions, str and repr, and a comparison that supports
 * only equality. Each property setter writes straight into the held value. The constructor stores
 * its arguments with no range check.
 */
#include "bindings/time/classes.h"
#include "time/time_components.h"

namespace orvantis::bindings {
namespace {

using TC = TimeComponents;

PyObject* compare(PyObject* self, PyObject* other, int op) {
    return py::guarded([&]() -> PyObject* {
        if (op < Py_LT || op > Py_GE) internal_failure("invalid compareop");
        // Ordering operators return NotImplemented, so "<" between two TimeComponents raises
        // TypeError in Python; only == and != are answered here.
        if ((op != Py_EQ && op != Py_NE) || !py::is_instance<TC>(other)) return Py_NewRef(Py_NotImplemented);
        const bool equal = py::FromPy<TC>::convert(self) == py::FromPy<TC>::convert(other);
        // For != with equal values, (op == Py_EQ) is false and equal is true, so the result is
        // False.
        return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
    });
}

}  // namespace

py::ClassSpec& time_components_class() {
    static py::ClassSpec& spec =
        py::ClassBuilder<TC>("TimeComponents")
            .constructor<[](std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                            std::int32_t minute, double second) { return TC{year, month, day, hour, minute, second}; }>(
                "TimeComponents(year, month, day, hour, minute, second)")
            .property<[](const TC& t) { return t.year; }, [](TC& t, std::int32_t v) { t.year = v; }>("year", "year")
            .property<[](const TC& t) { return t.month; }, [](TC& t, std::int32_t v) { t.month = v; }>("month", "month")
            .property<[](const TC& t) { return t.day; }, [](TC& t, std::int32_t v) { t.day = v; }>("day", "day")
            .property<[](const TC& t) { return t.hour; }, [](TC& t, std::int32_t v) { t.hour = v; }>("hour", "hour")
            .property<[](const TC& t) { return t.minute; }, [](TC& t, std::int32_t v) { t.minute = v; }>("minute",
                                                                                                         "minute")
            .property<[](const TC& t) { return t.second; }, [](TC& t, double v) { t.second = v; }>("second", "second")
            .method<[](const TC& t) { return t.to_iso(); }>("to_iso($self)")
            .static_method<[](std::string iso) { return TC::from_iso(iso); }>("from_iso(iso)")
            .str<[](const TC& t) { return t.to_iso(); }>()
            .repr<[](const TC& t) { return t.repr(); }>()
            .slot(Py_tp_richcompare, reinterpret_cast<void*>(&compare))
            .done();
    return spec;
}

}  // namespace orvantis::bindings
