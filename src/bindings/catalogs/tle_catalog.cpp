// The TLECatalog class.
#include "bindings/catalogs/classes.h"
#include "bindings/estimation/classes.h"
#include "bindings/py/gil.h"
#include "catalogs/tle_catalog.h"

namespace orvantis::bindings {
namespace {

// Backs Python subscripting, catalog[satellite_id]. A missing key raises KeyError here, whereas
// the bound get() returns the optional lookup result as it is.
TLE item(const TLECatalog& catalog, const std::string& satellite_id) {
    auto tle = catalog.get(satellite_id);
    // The error text carries the key: a lookup of "25544" that finds nothing raises
    // KeyError("Invalid key: 25544").
    if (!tle) py::raise(PyExc_KeyError, "Invalid key: " + satellite_id);
    // Moves the TLE out of the local optional instead of copying it a second time.
    return std::move(*tle);
}

// The only member that releases the interpreter lock; the catalog stays borrowed for reading meanwhile, so
// the members that change it are refused until the fit returns.
TLE fit_best_tle(const TLECatalog& catalog, std::optional<double> srp_coefficient,
                 std::optional<double> drag_coefficient) {
    // The lambda captures by reference, so catalog and both coefficients must stay alive until
    // allow_threads returns. Both coefficients are passed through unchanged, and the address of
    // read_diagnostic_switch is handed to the fit as well.
    auto fitted = py::allow_threads(
        [&] { return catalog.fit_best_tle(srp_coefficient, drag_coefficient, &read_diagnostic_switch); });
    // A failed fit raises RuntimeError; a successful one is unwrapped into the TLE returned to
    // Python.
    return py::value_or_raise(std::move(fitted), PyExc_RuntimeError);
}

}  // namespace

// Lookups come in two forms. get() and get_by_norad_id return the catalog's own result, while
// subscripting goes through item and raises KeyError. add, remove and clear take the catalog as
// non-const; the other members take it as const.
py::ClassSpec& tle_catalog_class() {
    using C = TLECatalog;
    static py::ClassSpec& spec =
        py::ClassBuilder<C>("TLECatalog")
            .constructor<[] { return C{}; }>("TLECatalog()")
            .method<[](C& c, TLE tle) { c.add(std::move(tle)); }>("add($self, tle)")
            .method<[](const C& c, std::string satellite_id) { return c.get(satellite_id); }>(
                "get($self, satellite_id)")
            .method<[](const C& c) { return c.keys(); }>("keys($self)")
            .method<[](C& c, std::string satellite_id) { c.remove(satellite_id); }>("remove($self, satellite_id)")
            .method<[](C& c) { c.clear(); }>("clear($self)")
            .method<[](const C& c, std::int32_t norad_id) { return c.get_by_norad_id(norad_id); }>(
                "get_by_norad_id($self, norad_id)", "Get a TLE by its NORAD catalog number (e.g., 25544 for ISS)")
            .static_method<[](std::string file_path) {
                // Static, so no catalog instance is needed. A file that fails to load raises
                // ValueError.
                return py::value_or_raise(C::from_tle_file(file_path), PyExc_ValueError);
            }>("from_tle_file(file_path)")
            .method<[](const C& c) { return c.get_plot_data(); }>("get_plot_data($self)")
            .method<&fit_best_tle>(
                "fit_best_tle($self, srp_coefficient=None, drag_coefficient=None)",
                "Fit the best TLE from all TLEs in this catalog using batch least squares\n\n"
                "Uses the first TLE as the a priori estimate and fits to all TLE observations.\n"
                "Automatically enables drag and SRP estimation based on orbital altitude,\n"
                "unless explicit coefficients are provided.\n\n"
                "Arguments:\n"
                "    srp_coefficient: Optional SRP coefficient. If provided, SRP will not be estimated.\n"
                "    drag_coefficient: Optional drag coefficient. If provided, drag will not be estimated.\n\n"
                "Returns:\n"
                "    The best-fit TLE")
            .getter<[](const C& c) { return c.count(); }>("count")
            .property<[](const C& c) { return c.name; }, [](C& c, std::string name) { c.name = std::move(name); }>(
                "name", "name")
            .subscript<&item>("satellite_id")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
