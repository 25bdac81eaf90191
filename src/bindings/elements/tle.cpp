// The TLE class.
#include "bindings/elements/classes.h"
#include "bindings/propagation/drivers.h"
#include "elements/conversions.h"
#include "elements/ephemeris.h"
#include "elements/tle.h"
#include "estimation/observation.h"

namespace orvantis::bindings {
namespace {

// line_3 is optional. When given, it is viewed as a string_view that stays valid because line_3
// lives until TLE::from_lines returns. Parse failures raise ValueError.
TLE from_lines(std::string line_1, std::string line_2, std::optional<std::string> line_3) {
    return py::value_or_raise(
        TLE::from_lines(line_1, line_2, line_3 ? std::optional<std::string_view>(*line_3) : std::nullopt),
        PyExc_ValueError);
}

TLE from_elements(KeplerianState keplerian_state, std::optional<std::int32_t> norad_id, std::optional<std::string> name,
                  std::optional<Classification> classification, std::optional<std::string> designator,
                  std::optional<ForceProperties> force_properties) {
    // A missing NORAD id becomes kUnknownNoradId first, so the field check, the generated id and
    // the stored TLE all see the same number.
    const std::int32_t number = norad_id.value_or(kUnknownNoradId);
    // Fields are validated before anything is built, with an absent designator checked as an empty
    // string. The unwrapped result is discarded, because only a raised ValueError matters.
    py::value_or_raise(TLE::check_line_fields(number, designator.value_or("")), PyExc_ValueError);
    // When name is given it becomes the id; otherwise the id comes from the number, so norad_id
    // 25544 with no name gives "SAT-25544". name itself is passed on still optional, so a
    // generated id never becomes the name.
    std::string satellite_id = name ? *name : "SAT-" + std::to_string(number);
    // Missing arguments default to Unclassified and a default-constructed ForceProperties.
    // TLE::make can still refuse the combination, which raises ValueError.
    return py::value_or_raise(TLE::make(std::move(satellite_id), number, std::move(name),
                                        classification.value_or(Classification::Unclassified), designator.value_or(""),
                                        keplerian_state, force_properties.value_or(ForceProperties{})),
                              PyExc_ValueError);
}

}  // namespace

// Several getters are recomputed on each read. lines raises ValueError when get_lines fails, so
// reading that attribute can throw, and cartesian_state converts the stored Keplerian state every
// time.
py::ClassSpec& tle_class() {
    // Orbital fields are flattened through three-step paths (keplerian_state, elements, member),
    // so tle.eccentricity reaches the element stored in the TLE. `id` maps to satellite_id and
    // `type` to keplerian_type; b_term and agom come from drag_term and srp_term.
    static py::ClassSpec& spec =
        py::ClassBuilder<TLE>("TLE")
            .static_method<&from_lines>("from_lines(line_1, line_2, line_3=None)")
            .static_method<&from_elements>(
                "from_elements(keplerian_state, norad_id=99999, name=None, classification=None, designator=None, "
                "force_properties=None)",
                "Create a TLE from Keplerian elements")
            .static_method<[](std::vector<TLE> tles, std::vector<Epoch> epochs) {
                // Batch and multi-epoch propagation return the drivers' results as they are,
                // without value_or_raise, unlike the single-epoch methods below.
                return propagate_many(tles, epochs);
            }>("propagate_batch(tles, epochs)", "Propagate multiple TLEs to multiple epochs using batch propagation")
            .method<[](const TLE& tle, std::vector<Epoch> epochs) { return propagate_one(tle, epochs); }>(
                "propagate_to_epochs($self, epochs)", "Propagate a single TLE to multiple epochs")
            .method<[](const TLE& tle, Epoch epoch) {
                // Each single-epoch query turns a failed result into ValueError instead of
                // returning it.
                return py::value_or_raise(get_observation_at_epoch(tle, epoch), PyExc_ValueError);
            }>("get_observation_at_epoch($self, epoch)", "Get an observation at a specific epoch")
            .method<[](const TLE& tle, Epoch epoch) {
                return py::value_or_raise(tle.get_state_at_epoch(epoch), PyExc_ValueError);
            }>("get_state_at_epoch($self, epoch)", "Get a Cartesian state at a specific epoch by propagating the TLE")
            .method<[](const TLE& tle, Epoch epoch) {
                return py::value_or_raise(tle.get_keplerian_state_at_epoch(epoch), PyExc_ValueError);
            }>("get_keplerian_state_at_epoch($self, epoch)",
               "Get a Keplerian state at a specific epoch by propagating the TLE")
            .field<&TLE::satellite_id>("id")
            .field<&TLE::name>("name")
            .field<&TLE::designator>("designator")
            .field<&TLE::norad_id>("norad_id")
            .field<&TLE::classification>("classification")
            .field<&TLE::keplerian_state, &KeplerianState::epoch>("epoch")
            .field<&TLE::keplerian_state, &KeplerianState::keplerian_type>("type")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::semi_major_axis>(
                "semi_major_axis")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::eccentricity>("eccentricity")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::inclination>("inclination")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::raan>("raan")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::argument_of_perigee>(
                "argument_of_perigee")
            .field<&TLE::keplerian_state, &KeplerianState::elements, &KeplerianElements::mean_anomaly>("mean_anomaly")
            .getter<[](const TLE& t) { return t.mean_motion(); }>("mean_motion")
            .getter<[](const TLE& t) { return t.keplerian_state.elements.apoapsis(); }>("apoapsis")
            .getter<[](const TLE& t) { return t.keplerian_state.elements.periapsis(); }>("periapsis")
            .field<&TLE::force_properties, &ForceProperties::mean_motion_dot>("mean_motion_dot")
            .field<&TLE::force_properties, &ForceProperties::mean_motion_dot_dot>("mean_motion_dot_dot")
            .getter<[](const TLE& t) { return t.force_properties.b_star(); }>("b_star")
            .getter<[](const TLE& t) { return t.force_properties.drag_term(); }>("b_term")
            .getter<[](const TLE& t) { return t.force_properties.srp_term(); }>("agom")
            .getter<[](const TLE& t) { return py::value_or_raise(t.get_lines(), PyExc_ValueError); }>("lines")
            .getter<[](const TLE& t) { return keplerian_to_cartesian(t.keplerian_state); }>("cartesian_state")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
