// The ObservationCollection class.
#include <string>

#include "bindings/estimation/classes.h"
#include "estimation/association.h"
#include "estimation/observation_collection.h"

namespace orvantis::bindings {

// epoch, observations, field_of_view, sensor_position and sensor_direction are read-only, each
// computed by the collection's accessor of the same name. get_list is a static method that returns
// C::get_list's result for the list.
py::ClassSpec& observation_collection_class() {
    using C = ObservationCollection;
    static py::ClassSpec& spec =
        py::ClassBuilder<C>("ObservationCollection")
            .constructor<[](std::vector<Observation> obs) {
                // An error result from C::make raises ValueError, and no collection is created.
                return py::value_or_raise(C::make(std::move(obs)), PyExc_ValueError);
            }>("ObservationCollection(obs)")
            .static_method<[](std::vector<Observation> obs) { return C::get_list(std::move(obs)); }>("get_list(obs)")
            .getter<[](const C& c) { return c.epoch(); }>("epoch")
            .getter<[](const C& c) { return c.observations(); }>("observations")
            .getter<[](const C& c) { return c.field_of_view(); }>("field_of_view")
            .getter<[](const C& c) { return c.sensor_position(); }>("sensor_position")
            .getter<[](const C& c) { return c.sensor_direction(); }>("sensor_direction")
            .method<[](const C& c, py::Shared<Satellite> satellite) { return c.get_visibility(*satellite); }>(
                "get_visibility($self, satellite)")
            .method<[](const C& c, py::Shared<Satellite> satellite) { return get_association(c, *satellite); }>(
                "get_association($self, satellite)")
            .method<[](const C& c, py::Shared<Constellation> satellites) {
                // The docstring joins a one-line summary with kCachedStatesNote, which follows it
                // as its own paragraph.
                return get_association_report(c, *satellites);
            }>("get_association_report($self, satellites)",
               (std::string("Assign the observations one to one to the satellites in view, named by their keys") +
                kCachedStatesNote)
                   .c_str())
            .done();
    return spec;
}

}  // namespace orvantis::bindings
