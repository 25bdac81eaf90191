/*
 * Exposes Epoch to Python as the class "Epoch". Epochs can be built from days since 1950, ISO or
 * DTG text, time components, a datetime, or the current time. The class also gives text and
 * datetime conversions, time-system conversion, fields, and +, - and rich comparison slots. Every
 * crossing between an Epoch and a datetime goes through ISO text. A datetime becomes UTC isoformat
 * text that Epoch parses, and an epoch's ISO text is handed to datetime.fromisoformat.
 */
#include "bindings/time/classes.h"
#include "time/epoch.h"

namespace orvantis::bindings {
namespace {

// The module is imported again on each call, and a new reference is returned.
py::Ref datetime_module() { return py::checked(PyImport_ImportModule("datetime")); }

// A datetime as an epoch: its isoformat() text, taken through astimezone(timezone.utc) unless the text is already
// in UTC (a naive datetime is not: astimezone reads it as local time), then read as UTC.
Epoch from_aware_or_naive(PyObject* dt, const py::Ref& datetime) {
    py::Ref text = py::checked(PyObject_CallMethod(dt, "isoformat", nullptr));
    py::Ref kept = py::Ref::borrow(dt);
    // The conversion runs only when the text is not already recognized as UTC: an aware datetime
    // in another zone, or a naive one.
    if (!Epoch::is_utc_datetime_iso(py::FromPy<std::string>::convert(text.get()))) {
        py::Ref timezone = py::checked(PyObject_GetAttrString(datetime.get(), "timezone"));
        py::Ref utc = py::checked(PyObject_GetAttrString(timezone.get(), "utc"));
        // The converted datetime is kept in a Ref so that it stays alive while its isoformat text
        // is taken.
        kept = py::checked(PyObject_CallMethod(dt, "astimezone", "O", utc.get()));
        text = py::checked(PyObject_CallMethod(kept.get(), "isoformat", nullptr));
    }
    // On either path the text is in UTC by this point and is read as such.
    return Epoch::from_utc_datetime_iso(py::FromPy<std::string>::convert(text.get()));
}

Epoch from_datetime(PyObject* dt) {
    py::Ref datetime = datetime_module();
    py::Ref cls = py::checked(PyObject_GetAttrString(datetime.get(), "datetime"));
    // The result is -1 on error, and check_status throws before the 0 test; subclasses of
    // datetime.datetime are accepted.
    const int is_datetime = PyObject_IsInstance(dt, cls.get());
    py::check_status(is_datetime);
    if (!is_datetime) py::raise_type_error("Expected datetime.datetime instance");
    return from_aware_or_naive(dt, datetime);
}

Epoch now() {
    py::Ref datetime = datetime_module();
    py::Ref cls = py::checked(PyObject_GetAttrString(datetime.get(), "datetime"));
    py::Ref timezone = py::checked(PyObject_GetAttrString(datetime.get(), "timezone"));
    py::Ref utc = py::checked(PyObject_GetAttrString(timezone.get(), "utc"));
    // The current time is requested as an aware UTC datetime and goes through the same path as a
    // datetime passed in.
    py::Ref current = py::checked(PyObject_CallMethod(cls.get(), "now", "O", utc.get()));
    return from_aware_or_naive(current.get(), datetime);
}

PyObject* to_datetime(const Epoch& epoch) {
    py::Ref cls = py::checked(PyObject_GetAttrString(datetime_module().get(), "datetime"));
    // On a failed call, null is returned with the Python error pending.
    return PyObject_CallMethod(cls.get(), "fromisoformat", "s", epoch.to_datetime_iso().c_str());
}

PyObject* add(PyObject* left, PyObject* right) {
    return py::guarded([&]() -> PyObject* {
        // Only Epoch + TimeSpan is handled here; with a TimeSpan on the left, this slot returns
        // NotImplemented.
        if (!py::is_instance<Epoch>(left) || !py::is_instance<TimeSpan>(right)) return Py_NewRef(Py_NotImplemented);
        return py::to_py(py::FromPy<Epoch>::convert(left) + py::FromPy<TimeSpan>::convert(right));
    });
}

PyObject* subtract(PyObject* left, PyObject* right) {
    return py::guarded([&]() -> PyObject* {
        if (!py::is_instance<Epoch>(left)) return Py_NewRef(Py_NotImplemented);
        const Epoch epoch = py::FromPy<Epoch>::convert(left);
        // Epoch - Epoch and Epoch - TimeSpan each use their own C++ operator-.
        if (py::is_instance<Epoch>(right)) return py::to_py(epoch - py::FromPy<Epoch>::convert(right));
        if (py::is_instance<TimeSpan>(right)) return py::to_py(epoch - py::FromPy<TimeSpan>::convert(right));
        // For any other right operand, a TypeError is raised directly rather than returning
        // NotImplemented, so the right operand's reflected subtraction is never tried.
        py::raise_type_error("Unsupported operand type for -");
    });
}

PyObject* compare(PyObject* self, PyObject* other, int op) {
    return py::guarded([&]() -> PyObject* {
        // The op code is checked first, so a bad code fails even when the other operand is not an
        // Epoch.
        if (op < Py_LT || op > Py_GE) internal_failure("invalid compareop");
        if (!py::is_instance<Epoch>(other)) return Py_NewRef(Py_NotImplemented);
        const Epoch a = py::FromPy<Epoch>::convert(self);
        const Epoch b = py::FromPy<Epoch>::convert(other);
        bool result = false;
        switch (op) {
            // The four orderings compare only the raw days_since_1950 values, without regard to
            // time_system, whereas equality below uses Epoch's own operator==.
            case Py_LT: result = a.days_since_1950 < b.days_since_1950; break;
            case Py_LE: result = a.days_since_1950 <= b.days_since_1950; break;
            case Py_GT: result = a.days_since_1950 > b.days_since_1950; break;
            case Py_GE: result = a.days_since_1950 >= b.days_since_1950; break;
            case Py_EQ: result = a == b; break;
            case Py_NE: result = !(a == b); break;
        }
        // Rich comparison must return a new reference, hence Py_NewRef on the shared True or
        // False.
        return Py_NewRef(result ? Py_True : Py_False);
    });
}

}  // namespace

py::ClassSpec& epoch_class() {
    // The static local builds the spec on the first call only; later calls return the same spec.
    static py::ClassSpec& spec =
        py::ClassBuilder<Epoch>("Epoch")
            .static_method<&now>("now()")
            .static_method<&from_datetime>("from_datetime(dt)")
            .static_method<[](double days_since_1950, TimeSystem time_system) {
                // The two values are stored in the Epoch as given, with no check here.
                return Epoch{days_since_1950, time_system};
            }>("from_days_since_1950(days_since_1950, time_system)")
            .static_method<[](std::string iso, TimeSystem time_system) { return Epoch::from_iso(iso, time_system); }>(
                "from_iso(iso, time_system)")
            .static_method<[](std::string dtg, TimeSystem time_system) { return Epoch::from_dtg(dtg, time_system); }>(
                "from_dtg(dtg, time_system)")
            .static_method<[](TimeComponents components, TimeSystem time_system) {
                return Epoch::from_time_components(components, time_system);
            }>("from_time_components(components, time_system)")
            .method<[](const Epoch& e) { return e.to_iso(); }>("to_iso($self)")
            .method<&to_datetime>("to_datetime($self)")
            .method<[](const Epoch& e) { return e.to_dtg_15(); }>("to_dtg_15($self)")
            .method<[](const Epoch& e) { return e.to_dtg_17(); }>("to_dtg_17($self)")
            .method<[](const Epoch& e) { return e.to_dtg_19(); }>("to_dtg_19($self)")
            .method<[](const Epoch& e) { return e.to_dtg_20(); }>("to_dtg_20($self)")
            .method<[](const Epoch& e) { return e.to_time_components(); }>("to_time_components($self)")
            .method<[](const Epoch& e, TimeSystem time_system) {
                // to_system can fail, for example where a conversion is not implemented; that
                // failure is passed to value_or_raise with RuntimeError as the exception type.
                return py::value_or_raise(e.to_system(time_system), PyExc_RuntimeError);
            }>("to_system($self, time_system)")
            .method<[](const Epoch& e) { return e.to_fk4_greenwich_angle(); }>("to_fk4_greenwich_angle($self)")
            .method<[](const Epoch& e) { return e.to_fk5_greenwich_angle(); }>("to_fk5_greenwich_angle($self)")
            .field<&Epoch::days_since_1950>("days_since_1950")
            .field<&Epoch::time_system>("time_system")
            .getter<[](const Epoch& e) { return e.day_of_year(); }>("day_of_year")
            .slot(Py_nb_add, reinterpret_cast<void*>(&add))
            .slot(Py_nb_subtract, reinterpret_cast<void*>(&subtract))
            .slot(Py_tp_richcompare, reinterpret_cast<void*>(&compare))
            .done();
    return spec;
}

}  // namespace orvantis::bindings
