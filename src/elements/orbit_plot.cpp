/*
 * Builds plot samples from Keplerian elements or from Cartesian states, and stores them one list
 * per field. A Cartesian state is first turned into osculating elements and then takes the same
 * path as elements. Its ground point comes from the elements' position at the epoch's day count.
 * Each stored sample adds one entry to every list, so index i names the same sample in all of
 * them. reserve and bytes size the lists ahead, taking the first epoch's text length as the length
 * of every text.
 */
#include "elements/orbit_plot.h"

#include <array>
#include <cmath>

#include "common/held_room.h"
#include "saal/astro.h"
#include "saal/elements.h"

namespace orvantis {

OrbitPlotState OrbitPlotState::from_elements(const KeplerianArray& elements, const Epoch& epoch) {
    const auto position = saal::kep_to_pos_vel(elements).first;
    const saal::Vec3 llh = saal::xyz_to_llh_time(epoch.days_since_1950, position);
    const double a = elements[kKeplerSemiMajorAxis];
    const double e = elements[kKeplerEccentricity];
    OrbitPlotState s;
    s.latitude = llh[saal::kLlhLatitude];
    s.longitude = llh[saal::kLlhLongitude];
    s.altitude = llh[saal::kLlhHeight];
    s.semi_major_axis = a;
    s.eccentricity = e;
    s.inclination = elements[kKeplerInclination];
    s.raan = elements[kKeplerRaan];
    // The radius is the distance of the position itself, while the apogee and perigee radii come
    // from a(1 ± e).
    s.radius = from_array(position).magnitude();
    s.apogee_radius = a * (1.0 + e);
    s.perigee_radius = a * (1.0 - e);
    s.epoch = epoch;
    return s;
}

OrbitPlotState OrbitPlotState::from_cartesian_state(const CartesianState& state) {
    return from_elements(saal::pos_vel_to_kep(to_array(state.position), to_array(state.velocity)), state.epoch);
}

void OrbitPlotData::add_state(const OrbitPlotState& s) {
    // Each of the eleven lists gets exactly one entry here, so all of them stay the same length.
    epochs.push_back(s.epoch.to_iso());
    latitudes.push_back(s.latitude);
    longitudes.push_back(s.longitude);
    altitudes.push_back(s.altitude);
    semi_major_axes.push_back(s.semi_major_axis);
    eccentricities.push_back(s.eccentricity);
    inclinations.push_back(s.inclination);
    raans.push_back(s.raan);
    radii.push_back(s.radius);
    apogee_radii.push_back(s.apogee_radius);
    perigee_radii.push_back(s.perigee_radius);
}

namespace {

// The lists of numbers, one per field of a sample.
constexpr auto kNumberLists = std::to_array({&OrbitPlotData::latitudes, &OrbitPlotData::longitudes,
                                             &OrbitPlotData::altitudes, &OrbitPlotData::semi_major_axes,
                                             &OrbitPlotData::eccentricities, &OrbitPlotData::inclinations,
                                             &OrbitPlotData::raans, &OrbitPlotData::radii,
                                             &OrbitPlotData::apogee_radii, &OrbitPlotData::perigee_radii});

}  // namespace

void OrbitPlotData::reserve(std::size_t samples, const Epoch& first) {
    epochs.reserve(samples, bytes_of(samples, first.to_iso().size()));
    // Each of the ten number lists is reached through its member pointer and gets room for every
    // sample.
    for (auto list : kNumberLists) (this->*list).reserve(samples);
}

std::size_t OrbitPlotData::bytes(std::size_t samples, const Epoch& first) {
    // A sample is costed as one size_t, the first epoch's text and one double per number list.
    // With 8-byte size_t and double and a 24-character text, that is 8 + 24 + 80 = 112 bytes.
    const std::size_t sample = sizeof(std::size_t) + first.to_iso().size() + kNumberLists.size() * sizeof(double);
    return bytes_of(samples, sample);
}

}  // namespace orvantis
