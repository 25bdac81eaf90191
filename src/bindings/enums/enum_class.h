// The enumeration classes: one member object per value made with the class, a text rendering, and
// per family either equality with a `value` getter or an integer conversion.
#pragma once

#include <cstdint>
#include <span>

#include "bindings/py/class.h"
#include "common/enums.h"

namespace orvantis::bindings {

// One row per Python class attribute. name is the attribute name and the second half of the repr,
// and value must equal the enumerator's underlying value, because member_of finds rows by
// comparing against it.
struct EnumMember {
    const char* name;
    std::uint8_t value;
    const char* text;  // the `value` getter's str, or null when it gives the number
};

// Decides which slots enum_class installs for a type. Compared adds the value getter and rich
// comparison, and Numbered adds only nb_int.
enum class EnumKind {
    Compared,  // rich comparison (== and != by value) and a `value` getter
    Numbered,  // an integer conversion, compared by identity
};

// Left undefined on purpose: only the specialisations below exist, so enum_class for an unlisted
// type fails to compile.
template <class E>
struct EnumTraits;

// The type name is stringified for the class name and the repr prefix, and the member rows are
// pasted into a static table.
#define ORVANTIS_ENUM_TRAITS(Type, Kind, ...)                  \
    template <>                                                \
    struct EnumTraits<Type> {                                  \
        static constexpr const char* name = #Type;             \
        static constexpr EnumKind kind = EnumKind::Kind;       \
        static constexpr EnumMember members[] = {__VA_ARGS__}; \
    };

// Members in the order the class stores them.
ORVANTIS_ENUM_TRAITS(TimeSystem, Compared, {"UTC", 0, "UTC"}, {"TAI", 1, "TAI"}, {"UT1", 2, "UT1"}, {"TT", 3, "TT"})
ORVANTIS_ENUM_TRAITS(ReferenceFrame, Compared, {"TEME", 0, "TEME"}, {"EFG", 1, "EFG"}, {"ECR", 2, "ECR"},
                     {"J2000", 3, "J2000"})
ORVANTIS_ENUM_TRAITS(Classification, Compared, {"Unclassified", 1, "U"}, {"Confidential", 2, "C"}, {"Secret", 3, "S"})
ORVANTIS_ENUM_TRAITS(KeplerianType, Compared, {"MeanKozaiGP", 0, nullptr}, {"MeanBrouwerGP", 2, nullptr},
                     {"MeanBrouwerXP", 4, nullptr}, {"Osculating", 6, nullptr})
ORVANTIS_ENUM_TRAITS(MeanEquinox, Compared, {"OfDate", 0, nullptr}, {"J2000", 2, nullptr}, {"B1950", 3, nullptr},
                     {"OfYear", 1, nullptr})
ORVANTIS_ENUM_TRAITS(GeodeticModel, Compared, {"WGS72", 72, nullptr}, {"WGS84", 84, nullptr}, {"EGM96", 96, nullptr})
ORVANTIS_ENUM_TRAITS(CovarianceType, Compared, {"Inertial", 0, "Inertial"}, {"Relative", 1, "Relative"},
                     {"Equinoctial", 2, "Equinoctial"})
ORVANTIS_ENUM_TRAITS(AssociationConfidence, Compared, {"High", 0, "High"}, {"Medium", 1, "Medium"}, {"Low", 2, "Low"})
ORVANTIS_ENUM_TRAITS(PropagationBackend, Numbered, {"Auto", 0, nullptr}, {"Cpu", 1, nullptr})
ORVANTIS_ENUM_TRAITS(CrossTagResult, Numbered, {"NoProximityFound", 0, nullptr},
                     {"NoObservationsDuringProximity", 1, nullptr}, {"InsufficientEvidence", 2, nullptr},
                     {"RealUCT", 3, nullptr}, {"CrossTag", 4, nullptr})

#undef ORVANTIS_ENUM_TRAITS

namespace detail {

// Searches the rows linearly by value, because values need not match positions. For example,
// KeplerianType::MeanBrouwerXP has value 4 and is found in the third row, and MeanEquinox::OfYear,
// value 1, is in the last row.
template <class E>
const EnumMember& member_of(E value) {
    const auto& members = EnumTraits<E>::members;
    for (const auto& member : members)
        if (member.value == static_cast<std::uint8_t>(value)) return member;
    return members[std::size(members) - 1];  // unreachable for a value of the enumeration
}

// Joins the type name and the member name, so ReferenceFrame::J2000 renders as
// "ReferenceFrame.J2000".
template <class E>
std::string enum_repr(const E& value) {
    return std::string(EnumTraits<E>::name) + "." + member_of(value).name;
}

// Returns the row's text when it has one, else the number. Classification::Secret gives "S", while
// GeodeticModel::WGS84 gives 84.
template <class E>
PyObject* enum_value(const E& value) {
    const EnumMember& member = member_of(value);
    if (member.text != nullptr) return py::to_py(std::string(member.text));
    return py::to_py(static_cast<long>(member.value));
}

// The nb_int slot of Numbered enumerations: it widens the boxed value to long, so
// int(CrossTagResult.CrossTag) is 4.
template <class E>
PyObject* enum_int(PyObject* self) {
    return py::guarded([&] { return py::to_py(static_cast<long>(py::box<E>(self)->value)); });
}

// Only == and != between two instances of E are answered. Ordering operators and foreign operands
// get NotImplemented, so Python raises TypeError for < and falls back to identity for ==.
template <class E>
PyObject* enum_compare(PyObject* self, PyObject* other, int op) {
    return py::guarded([&]() -> PyObject* {
        if (op < Py_LT || op > Py_GE) internal_failure("invalid compareop");
        if ((op != Py_EQ && op != Py_NE) || !py::is_instance<E>(self) || !py::is_instance<E>(other))
            return Py_NewRef(Py_NotImplemented);
        const bool equal = py::box<E>(self)->value == py::box<E>(other)->value;
        // Compares the equality test with the operator asked for. With != and unequal values,
        // false == false picks True.
        return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
    });
}

// Wraps row I's value as an E; one instantiation per row, so each attribute has its own function
// pointer.
template <class E, std::size_t I>
PyObject* make_member() {
    return py::guarded([] { return py::wrap(static_cast<E>(EnumTraits<E>::members[I].value)); });
}

// A fold expression that registers every row as a class attribute, in table order.
template <class E, std::size_t... I>
void add_members(py::ClassBuilder<E>& builder, std::index_sequence<I...>) {
    (builder.class_attribute(EnumTraits<E>::members[I].name, &make_member<E, I>), ...);
}

}  // namespace detail

template <class E>
py::ClassSpec& enum_class() {
    // An immediately invoked lambda, so the builder steps run once inside the static's one-time
    // initialisation.
    static py::ClassSpec& spec = []() -> py::ClassSpec& {
        py::ClassBuilder<E> builder(EnumTraits<E>::name);
        detail::add_members(builder, std::make_index_sequence<std::size(EnumTraits<E>::members)>{});
        builder.template repr<&detail::enum_repr<E>>();
        // Chosen at compile time, so a Numbered type never instantiates enum_compare or
        // enum_value.
        if constexpr (EnumTraits<E>::kind == EnumKind::Compared) {
            builder.template getter<&detail::enum_value<E>>("value");
            builder.slot(Py_tp_richcompare, reinterpret_cast<void*>(&detail::enum_compare<E>));
        } else {
            builder.slot(Py_nb_int, reinterpret_cast<void*>(&detail::enum_int<E>));
        }
        return builder.done();
    }();
    return spec;
}

}  // namespace orvantis::bindings
