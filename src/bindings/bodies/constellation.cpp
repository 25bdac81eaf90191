// The Constellation class: a mapping from key to Satellite, with the fleet-wide queries and reports.
#include <string>

#include "bindings/bodies/classes.h"
#include "bindings/estimation/classes.h"
#include "bindings/py/gil.h"
#include "bodies/constellation.h"
#include "bodies/constellation_reports.h"
#include "catalogs/tle_catalog.h"
#include "estimation/association.h"
#include "estimation/cross_tag.h"
#include "events/horizon_access.h"

namespace orvantis::bindings {
namespace {

using C = Constellation;
using States = KeyedResults<std::vector<std::optional<CartesianState>>>;

// Runs a core operation with the interpreter lock released; its failure, a refusal of its arguments included,
// becomes ValueError. The core refuses before it builds anything, so a refused call changes no cache.
template <class Body>
auto released(Body&& body) {
    // The core's result leaves allow_threads first and only then reaches value_or_raise. The
    // failure is therefore turned into ValueError outside the released section.
    return py::value_or_raise(py::allow_threads(std::forward<Body>(body)), PyExc_ValueError);
}

// Backs the subscript. A missing key raises KeyError naming that key, where get answers None; the
// found satellite is moved out of the optional that get returns.
Satellite item(const C& c, std::string satellite_id) {
    auto found = c.get(satellite_id);
    if (!found) py::raise(PyExc_KeyError, "Invalid key: " + satellite_id);
    return std::move(*found);
}

// Unlike the other span queries, the plot data is built with the interpreter lock held, and a
// failure becomes ValueError.
KeyedResults<OrbitPlotData> get_plot_data(const C& c, Epoch start, Epoch end, TimeSpan step) {
    return py::value_or_raise(c.get_plot_data(start, end, step), PyExc_ValueError);
}

// The backend is accepted and not used: every backend gives the same states.
States get_states_at_epochs(const C& c, std::vector<Epoch> epochs, std::optional<PropagationBackend>) {
    // Only the propagation runs without the lock. The core's States value is returned as it is,
    // with no error conversion.
    return py::allow_threads([&] { return c.get_states_at_epochs(epochs); });
}

// Every state becomes an instance in a list: that room is held while the states are propagated, so that a result
// that memory cannot hold whole, its Python objects included, is refused at once.
States get_batch_ephemeris(const C& c, Epoch start, Epoch end, TimeSpan step, std::optional<PropagationBackend>) {
    // Each state costs its Python instance plus one pointer slot in its list. For example, if an
    // instance were 96 bytes on a 64-bit build, each state would count 104 bytes; the core is
    // given this per-state figure to size the room it holds.
    const std::size_t room_per_state = py::instance_bytes<CartesianState>() + sizeof(PyObject*);
    return released([&] { return c.get_batch_ephemeris(start, end, step, room_per_state); });
}

KeyedResults<std::optional<Ephemeris>> get_ephemeris(C& c, Epoch start_epoch, Epoch end_epoch, TimeSpan step_size) {
    return released([&] { return c.get_ephemeris(start_epoch, end_epoch, step_size); });
}

// The core's success value is discarded, and only its failure matters, as ValueError. The caches
// it fills are the ones later reports reuse when they cover the span at a step no coarser than
// their own.
void cache_ephemeris(C& c, Epoch start, Epoch end, TimeSpan step) {
    released([&] { return c.cache_ephemeris(start, end, step); });
}

std::vector<CollectionAssociationReport> get_association_reports(const C& c,
                                                                 std::vector<ObservationCollection> collections) {
    // Runs without the lock and with no error conversion. The collections are this call's own
    // copy, so the released call reads nothing another Python thread can change.
    return py::allow_threads([&] { return orvantis::get_association_reports(c, collections); });
}

CloseApproachReport get_ca_report_vs_one(C& c, py::Exclusive<Satellite> sat, Epoch start, Epoch end,
                                         double distance_threshold) {
    return released([&] { return orvantis::get_ca_report_vs_one(c, *sat, start, end, distance_threshold); });
}

// Screens every pair i < j in key order, so with a large threshold the work grows with the square
// of the fleet. For example, 1000 satellites give up to 1000 × 999 / 2 = 499500 pairs.
CloseApproachReport get_ca_report_vs_many(C& c, Epoch start, Epoch end, double distance_threshold) {
    return released([&] { return orvantis::get_ca_report_vs_many(c, start, end, distance_threshold); });
}

ProximityReport get_proximity_report_vs_one(C& c, py::Exclusive<Satellite> sat, Epoch start, Epoch end,
                                            double distance_threshold) {
    return released([&] { return orvantis::get_proximity_report_vs_one(c, *sat, start, end, distance_threshold); });
}

// Uses the same pairing as get_ca_report_vs_many, but a pair is reported while it stays within the
// threshold, not at the minimum of its approach.
ProximityReport get_proximity_report_vs_many(C& c, Epoch start, Epoch end, double distance_threshold) {
    return released([&] { return orvantis::get_proximity_report_vs_many(c, start, end, distance_threshold); });
}

// The ephemerides it reads are stepped at ten minutes or at half of min_duration, whichever is
// shorter. For example, a min_duration of 8 minutes gives a 4-minute step.
HorizonAccessReport get_horizon_access_report(C& c, py::Shared<Observatory> site, Epoch start, Epoch end, double min_el,
                                              TimeSpan min_duration) {
    return released([&] { return orvantis::get_horizon_access_report(c, *site, start, end, min_el, min_duration); });
}

// The close approaches it rests on are SGP4's, as in the close-approach reports. Both thresholds
// go to the core unchecked here, and a refusal comes back as ValueError.
ManeuverReport get_maneuver_events(C& c, py::Exclusive<C> future_sats, Epoch start, Epoch end,
                                   double distance_threshold, double velocity_threshold) {
    return released([&] {
        return orvantis::get_maneuver_events(c, *future_sats, start, end, distance_threshold, velocity_threshold);
    });
}

// The two thresholds stay optional all the way to the core, which per the docstring below reads
// None as 10.0 km and 0.75.
CrossTagReport detect_cross_tags(C& c, py::Exclusive<Satellite> uct, std::vector<Observation> observations, Epoch start,
                                 Epoch end, std::optional<double> proximity_threshold,
                                 std::optional<double> confidence_threshold) {
    return released([&] {
        return orvantis::detect_cross_tags(c, *uct, observations, start, end, proximity_threshold,
                                           confidence_threshold);
    });
}

constexpr const char* kClassDoc =
    "Satellites stored under text keys, with fleet-wide queries and reports\n"
    "\n"
    "# Notes\n"
    "* get_ca_report_vs_many and get_proximity_report_vs_many report every pair: with a large threshold the\n"
    "  report grows with the square of the fleet.\n"
    "* step_to_epoch leaves each satellite's cached ephemeris in place: get_ephemeris and the reports over a\n"
    "  span it covers keep reading the element set before the step, while residuals and associations take\n"
    "  their states from it only where it also lies within 10 m of the new element set (judged afresh\n"
    "  against it), else from SGP4 of the new set.\n"
    "* The reports take their ephemerides in key order, as a walk through the satellites one after the other\n"
    "  would: a cache that covers the span with a step no coarser than the report's, else a new ephemeris at\n"
    "  that step, which is cached. The step is ten minutes, or for the horizon report half the minimum\n"
    "  duration when that is shorter.\n"
    "* A satellite that SGP4 loses inside the window (a decaying one) is screened for close approaches,\n"
    "  proximity and maneuvers up to its last propagated state; get_ephemeris and the horizon report leave it out.\n"
    "* The close approaches (also inside get_maneuver_events) are SGP4's: found on the ephemerides, widened by\n"
    "  what their interpolation may miss, and refined on both element sets; only SGP4's distance is compared\n"
    "  with the threshold.";

constexpr const char* kStatesAtEpochsDoc =
    "Get states at multiple epochs using batch propagation (GPU-accelerated when available)\n"
    "\n"
    "# Arguments\n"
    "* `epochs` - Epochs at which every satellite is propagated with SGP4\n"
    "* `backend` - Propagation backend; every backend gives the same states\n"
    "\n"
    "# Returns\n"
    "Dictionary mapping satellite ID to list of states (one per epoch)";

// For example, start 0, end 1 h and a 25-minute step give states at 0, 25 and 50 minutes; the
// partial step to 60 minutes is not added.
constexpr const char* kBatchEphemerisDoc =
    "Get batch ephemeris for all satellites\n"
    "\n"
    "# Arguments\n"
    "* `start` - First epoch of the grid\n"
    "* `end` - Last epoch of the grid, reached within 1e-10 day; a final partial step is not added\n"
    "* `step` - Spacing of the grid (a step that is not a number gives `start` alone)\n"
    "* `backend` - Propagation backend; every backend gives the same states\n"
    "\n"
    "# Returns\n"
    "Dictionary mapping satellite ID to list of states";

// For example, a 2-hour span with a 1-hour step is cached at 30-minute spacing, a quarter of the
// span.
constexpr const char* kCacheEphemerisDoc =
    "Cache ephemeris for all satellites in the constellation\n"
    "\n"
    "# Arguments\n"
    "* `start` - First epoch of the ephemerides\n"
    "* `end` - Last epoch of the ephemerides\n"
    "* `step` - Spacing of the states, shortened to a quarter of the span when that is smaller";

// This is a std::string rather than a literal because it ends with kCachedStatesNote from the
// estimation bindings. It lives at namespace scope, so the pointer from c_str() that the builder
// receives outlives the spec.
const std::string kAssociationReportsDoc =
    std::string(
        "Get association reports for multiple observation collections\n"
        "\n"
        "# Arguments\n"
        "* `collections` - Observation collections; each one's observations are assigned one to one to the\n"
        "  satellites in its field of view, named by their keys\n"
        "\n"
        "# Returns\n"
        "List of CollectionAssociationReport, one per input collection") +
    kCachedStatesNote;

constexpr const char* kStepToEpochDoc =
    "Re-epoch every satellite's element set in place and return a constellation of the stepped satellites\n"
    "\n"
    "The stepped satellites keep the ephemeris cached before the step, in both constellations: get_ephemeris\n"
    "and the reports over a span that this cache covers keep reading the element set before the step.\n"
    "Residuals and associations answer from the new element set: a cached state stands in for it only where\n"
    "the cache lies within 10 m of that set, as a check made afresh against it finds.";

constexpr const char* kCaVsManyDoc =
    "Close approaches below the threshold of every pair of satellites\n"
    "\n"
    "Pairs (i, j), i < j, of the satellites in key order (that of keys(), less those without an ephemeris),\n"
    "less those whose radii over the window never come within the threshold of each other (allowing for\n"
    "what the ephemerides' interpolation may miss). The report holds\n"
    "one approach per approaching pair, so with a threshold near the size of the orbits it grows with the\n"
    "square of the fleet.";

constexpr const char* kProximityVsManyDoc =
    "Proximity events of every pair of satellites that stays within the threshold\n"
    "\n"
    "Pairs (i, j), i < j, of the satellites in key order (that of keys(), less those without an ephemeris).\n"
    "The report holds one event per pair in proximity, so with a threshold near the size of the orbits it\n"
    "grows with the square of the fleet.";

constexpr const char* kDetectCrossTagsDoc =
    "Decide whether an uncorrelated track is a new object or observations of a stored satellite\n"
    "\n"
    "# Arguments\n"
    "* `uct` - The track, a satellite fitted to its observations\n"
    "* `observations` - The observations of the period\n"
    "* `start` - First epoch of the proximity search\n"
    "* `end` - Last epoch of the proximity search, after `start`\n"
    "* `proximity_threshold` - Distance (km, zero or more) within which a satellite stays to be a candidate;\n"
    "  None for 10.0\n"
    "* `confidence_threshold` - Lowest accepted confidence; None for 0.75\n"
    "\n"
    "# Notes\n"
    "* Candidates are named by their own ids and associations by the keys they are stored under: a satellite\n"
    "  stored under another key than its id can be a candidate but is never approved.\n"
    "* A track that is itself stored in the constellation meets itself and becomes its own candidate.\n"
    "* A confidence_threshold that is not a number accepts every candidate.\n"
    "* CrossTagResult values have no comparison of their own: compare int(report.result), not the members.";

}  // namespace

// The static reference is set once, from done(), on the first call; each later call returns that
// same spec.
py::ClassSpec& constellation_class() {
    // Subscript assignment and add both store through add. Iteration yields keys(), len reports
    // count(), membership reads the satellites map directly, and is_gpu_available always answers
    // false.
    static py::ClassSpec& spec =
        py::ClassBuilder<C>("Constellation")
            .constructor<[] { return C{}; }>("Constellation()")
            .summary(kClassDoc)
            .property<[](const C& c) { return c.name; },
                      [](C& c, std::optional<std::string> v) { c.name = std::move(v); }>("name", "name")
            .getter<[](const C& c) { return c.count(); }>("count")
            .method<[](C& c, std::string satellite_id, Satellite sat) { c.add(satellite_id, std::move(sat)); }>(
                "add($self, satellite_id, sat)")
            .method<[](const C& c, std::string satellite_id) { return c.get(satellite_id); }>(
                "get($self, satellite_id)")
            .method<[](const C& c) { return c.keys(); }>("keys($self)")
            .method<[](C& c) { c.clear(); }>("clear($self)")
            .method<[](C& c, std::string satellite_id) { c.remove(satellite_id); }>("remove($self, satellite_id)")
            .static_method<[](TLECatalog catalog) { return catalog.to_constellation(); }>("from_tle_catalog(catalog)")
            .method<[](C& c, Epoch epoch) { return c.step_to_epoch(epoch); }>("step_to_epoch($self, epoch)",
                                                                              kStepToEpochDoc)
            .method<[](const C& c, Epoch epoch) { return c.get_states_at_epoch(epoch); }>(
                "get_states_at_epoch($self, epoch)")
            .method<&get_plot_data>("get_plot_data($self, start, end, step)")
            .method<&get_states_at_epochs>("get_states_at_epochs($self, epochs, backend=None)", kStatesAtEpochsDoc)
            .method<&get_batch_ephemeris>("get_batch_ephemeris($self, start, end, step, backend=None)",
                                          kBatchEphemerisDoc)
            .method<&get_ephemeris>("get_ephemeris($self, start_epoch, end_epoch, step_size)")
            .method<&cache_ephemeris>("cache_ephemeris($self, start, end, step)", kCacheEphemerisDoc)
            .method<&get_association_reports>("get_association_reports($self, collections)",
                                              kAssociationReportsDoc.c_str())
            .method<&get_ca_report_vs_one>("get_ca_report_vs_one($self, sat, start, end, distance_threshold)")
            .method<&get_ca_report_vs_many>("get_ca_report_vs_many($self, start, end, distance_threshold)",
                                            kCaVsManyDoc)
            .method<&get_proximity_report_vs_one>(
                "get_proximity_report_vs_one($self, sat, start, end, distance_threshold)")
            .method<&get_proximity_report_vs_many>(
                "get_proximity_report_vs_many($self, start, end, distance_threshold)", kProximityVsManyDoc)
            .method<&get_horizon_access_report>(
                "get_horizon_access_report($self, site, start, end, min_el, min_duration)")
            .method<&get_maneuver_events>(
                "get_maneuver_events($self, future_sats, start, end, distance_threshold, velocity_threshold)")
            .method<&detect_cross_tags>(
                "detect_cross_tags($self, uct, observations, start, end, proximity_threshold, confidence_threshold)",
                kDetectCrossTagsDoc)
            .static_method<[] { return false; }>("is_gpu_available()", "Check if GPU acceleration is available")
            .subscript<&item>("satellite_id")
            .assign_subscript<[](C& c, std::string satellite_id, Satellite state) {
                // c[key] = sat is the same store as add(key, sat), so an existing key is handled
                // however add handles it.
                c.add(satellite_id, std::move(state));
            }>("satellite_id", "state")
            .contains<[](const C& c, std::string key) { return c.satellites.contains(key); }>("key")
            .length<[](const C& c) { return c.count(); }>()
            .iter<[](const C& c) { return c.keys(); }>()
            .done();
    return spec;
}

}  // namespace orvantis::bindings
