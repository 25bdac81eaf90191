/*
 * Exercises TLECatalog, which keeps one element set per satellite id: adding a set under a stored
 * id replaces it, and lookups by id or NORAD number give an empty result when nothing matches.
 * File loading, plot data and conversion to a Constellation are checked against the stored sets
 * themselves. The leo and iss helpers build the sets, and each test makes its own catalog, so no
 * state passes between tests.
 */
#include "catalogs/tle_catalog.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "../../../saal/tests/scratch_dir.h"
#include "../support/orbits.h"
#include "bodies/constellation.h"
#include "saal/elements.h"

namespace {

using namespace orvantis;
using orvantis::testing::iss;
using orvantis::testing::kIssLine1;
using orvantis::testing::kIssLine2;
using orvantis::testing::leo;

TEST(TleCatalog, StoreKeepsOneSetPerId) {
    TLECatalog catalog;
    // A default catalog starts unnamed and empty; its name tests false until one is set.
    EXPECT_FALSE(catalog.name);
    EXPECT_EQ(catalog.count(), 0u);

    const TLE a = leo("a", 27000.0, 7000.0, 0.001, 51.6, 0, 0, 0);
    const TLE b = leo("b", 27000.5, 7100.0, 0.001, 98.0, 0, 0, 0);
    catalog.add(a);
    catalog.add(b);
    EXPECT_EQ(catalog.count(), 2u);
    std::vector<std::string> keys = catalog.keys();
    // Sorted first, so the check does not depend on the order keys() returns.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));

    // A set handed out shares the stored set's registration.
    const auto got = catalog.get("a");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->key(), a.key());
    EXPECT_EQ(got->keplerian_state.epoch, a.keplerian_state.epoch);
    // An id that is not stored gives an empty result rather than a failure.
    EXPECT_FALSE(catalog.get("c"));

    // A set with a stored id replaces the stored one.
    const TLE a2 = leo("a", 28000.0, 7200.0, 0.002, 45.0, 0, 0, 0);
    catalog.add(a2);
    // The count stays at 2 because a2 reuses the id "a"; the key check below shows that a2
    // replaced the first set rather than being dropped.
    EXPECT_EQ(catalog.count(), 2u);
    EXPECT_EQ(catalog.get("a")->key(), a2.key());

    // Removing an id that is not stored changes nothing.
    catalog.remove("c");
    EXPECT_EQ(catalog.count(), 2u);
    catalog.remove("a");
    EXPECT_EQ(catalog.keys(), std::vector<std::string>{"b"});

    catalog.name = "mine";
    // clear empties the sets but keeps the name.
    catalog.clear();
    EXPECT_EQ(catalog.count(), 0u);
    EXPECT_EQ(catalog.name, "mine");
}

TEST(TleCatalog, NoradSearchFindsOneOfItsSets) {
    TLECatalog catalog;
    for (const char* id : {"x", "y", "z"}) {
        TLE tle = leo(id, 27000.0, 7000.0, 0.001, 51.6, 0, 0, 0);
        // x and y both get NORAD 7 and z gets 5, so one NORAD number maps to two ids.
        tle.norad_id = std::string(id) == "z" ? 5 : 7;
        catalog.add(tle);
    }
    const auto seven = catalog.get_by_norad_id(7);
    ASSERT_TRUE(seven);
    // Either of the two sets under NORAD 7 may be returned; the test accepts both.
    EXPECT_TRUE(seven->satellite_id == "x" || seven->satellite_id == "y");
    EXPECT_EQ(catalog.get_by_norad_id(5)->satellite_id, "z");
    // No set carries 6, so the search comes back empty.
    EXPECT_FALSE(catalog.get_by_norad_id(6));
}

TEST(TleCatalog, FileLoadNamesTheCatalogByItsPath) {
    const ScratchDir dir;
    // The same three-line set written twice: both copies share a NORAD number yet must become two
    // entries.
    const std::string set = "ISS\n" + kIssLine1 + "\n" + kIssLine2 + "\n";
    const std::string path = dir.write("three.tle", set + set);
    const TLECatalog first = expect_ok(TLECatalog::from_tle_file(path));
    const TLECatalog second = expect_ok(TLECatalog::from_tle_file(path));
    EXPECT_EQ(first.name, path);
    ASSERT_EQ(first.count(), 2u);
    for (const auto& [key, tle] : first.tles) {
        EXPECT_EQ(key, tle.satellite_id);
        // Loaded sets are keyed by a generated 36-character id, not by name or NORAD number, so
        // even two loads of the same file share no key.
        EXPECT_EQ(key.size(), 36u);
        EXPECT_FALSE(second.get(key)) << "two loads share the key " << key;
    }
    const auto failed = TLECatalog::from_tle_file(dir.write("bad.tle", set + "ISS\n"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Incomplete TLE set at line 4 in " + (dir.root() / "bad.tle").string());
}

TEST(TleCatalog, PlotDataHasOnePointPerSet) {
    TLECatalog catalog;
    // With no sets, the plot data uses the default label and every series is empty.
    const OrbitPlotData empty = catalog.get_plot_data();
    EXPECT_EQ(empty.satellite_id, "TLE Catalog");
    EXPECT_TRUE(empty.epochs.empty() && empty.latitudes.empty() && empty.perigee_radii.empty());

    catalog.name = "plotted";
    catalog.add(iss());
    catalog.add(leo("gto", 27000.25, 24000.0, 0.7, 27.0, 40.0, 180.0, 90.0));
    const OrbitPlotData data = catalog.get_plot_data();
    EXPECT_EQ(data.satellite_id, "plotted");
    ASSERT_EQ(data.epochs.size(), 2u);
    const std::vector<std::string> keys = catalog.keys();  // the map's order
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Series entry k must match, exactly, the stored elements of the k-th key.
        const KeplerianState& s = catalog.tles.at(keys[k]).keplerian_state;
        const KeplerianElements& e = s.elements;
        EXPECT_EQ(data.epochs[k], s.epoch.to_iso());
        EXPECT_EQ(data.semi_major_axes[k], e.semi_major_axis);
        EXPECT_EQ(data.eccentricities[k], e.eccentricity);
        EXPECT_EQ(data.inclinations[k], e.inclination);
        EXPECT_EQ(data.raans[k], e.raan);
        // Apogee is a(1+e) and perigee a(1−e); for a = 24000 km and e = 0.7 that gives 40800 and
        // 7200.
        EXPECT_EQ(data.apogee_radii[k], e.semi_major_axis * (e.eccentricity + 1.0));
        EXPECT_EQ(data.perigee_radii[k], e.semi_major_axis * (1.0 - e.eccentricity));
        // The stored mean elements taken as a two-body orbit: the radius lies between perigee and apogee,
        // and the point below within the band the inclination allows.
        EXPECT_GE(data.radii[k], data.perigee_radii[k] - 1e-6);
        EXPECT_LE(data.radii[k], data.apogee_radii[k] + 1e-6);
        // The latitude of the point below cannot exceed the inclination, or 180 minus it for a
        // retrograde orbit; 0.2 degrees is allowed for rounding.
        EXPECT_LE(std::fabs(data.latitudes[k]), std::min(e.inclination, 180.0 - e.inclination) + 0.2);
        // Altitude is allowed to differ by up to 22 km from the radius less 6378.135 km, so it
        // need not be measured above a sphere of that radius.
        EXPECT_NEAR(data.altitudes[k], data.radii[k] - 6378.135, 22.0);
    }
}

// Every element set becomes a satellite under its id, sharing the set's library key; the catalog is left as it was.
TEST(TleCatalog, ToConstellation) {
    TLECatalog catalog;
    catalog.name = "catalog.tle";
    TLE named = iss();
    // The set's name carries over to its satellite; the L set has none, so its satellite has no
    // name either.
    named.name = "ISS (ZARYA)";
    catalog.add(named);
    catalog.add(leo("L", 21450.0, 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0));
    const Constellation c = catalog.to_constellation();
    EXPECT_EQ(c.name, "catalog.tle");
    const std::vector<std::string> keys = c.keys();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), (std::set<std::string>{named.satellite_id, "L"}));
    const Satellite& s = c.satellites.at(named.satellite_id);
    EXPECT_EQ(s.id, named.satellite_id);
    EXPECT_EQ(s.name, "ISS (ZARYA)");
    EXPECT_EQ(s.norad_id, 25544);
    EXPECT_EQ(s.keplerian_state->elements.inclination, named.keplerian_state.elements.inclination);
    EXPECT_EQ(s.force_properties.drag_coefficient, named.force_properties.drag_coefficient);
    EXPECT_EQ(s.propagator->tle()->key(), catalog.tles.at(named.satellite_id).key());
    // Conversion fills no ephemeris cache, so nothing is propagated yet.
    EXPECT_FALSE(s.ephemeris_cache);
    EXPECT_FALSE(c.satellites.at("L").name);
    // The catalog still holds both sets after conversion.
    EXPECT_EQ(catalog.count(), 2u);

    TLECatalog empty;
    empty.name = "nothing";
    // An empty catalog gives an empty constellation that keeps the catalog's name; an unnamed
    // catalog gives an unnamed constellation.
    const Constellation none = empty.to_constellation();
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.name, "nothing");
    EXPECT_FALSE(TLECatalog{}.to_constellation().name);
}

}  // namespace
