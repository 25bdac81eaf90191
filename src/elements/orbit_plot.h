// Column-wise samples of an orbit for plotting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/text_list.h"
#include "elements/cartesian_state.h"
#include "elements/keplerian_state.h"

namespace orvantis {

struct OrbitPlotState {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    double altitude = 0.0;   // km
    double semi_major_axis = 0.0;
    double eccentricity = 0.0;
    double inclination = 0.0;  // degrees
    double raan = 0.0;         // degrees
    double radius = 0.0;
    double apogee_radius = 0.0;
    double perigee_radius = 0.0;
    Epoch epoch;

    // Size, shape and the point below of elements (library order) at `epoch`, their position taken as TEME.
    static OrbitPlotState from_elements(const KeplerianArray& elements, const Epoch& epoch);
    // The same of the osculating elements of a state taken as TEME.
    static OrbitPlotState from_cartesian_state(const CartesianState& state);
};

struct OrbitPlotData {
    std::string satellite_id;
    TextList epochs;  // ISO texts of the stored day counts
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    std::vector<double> altitudes;
    std::vector<double> semi_major_axes;
    std::vector<double> eccentricities;
    std::vector<double> inclinations;
    std::vector<double> raans;
    std::vector<double> radii;
    std::vector<double> apogee_radii;
    std::vector<double> perigee_radii;

    void add_state(const OrbitPlotState& state);
    // Room for `samples` samples in every list, each epoch's text as long as that of `first` (as every text from year
    // 1000 to 9999 is), so that adding them allocates nothing; std::bad_alloc when memory cannot hold the lists.
    void reserve(std::size_t samples, const Epoch& first);
    // The bytes that reserve(samples, first) takes.
    static std::size_t bytes(std::size_t samples, const Epoch& first);
};

}  // namespace orvantis
