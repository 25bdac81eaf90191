// Keplerian and equinoctial elements.
#pragma once

#include <array>
#include <cstddef>

#include "common/enums.h"
#include "time/epoch.h"

namespace orvantis {

// Elements in the library's order, the slots of KeplerianSlot.
using KeplerianArray = std::array<double, 6>;
enum KeplerianSlot : std::size_t {
    kKeplerSemiMajorAxis = 0,
    kKeplerEccentricity = 1,
    kKeplerInclination = 2,
    kKeplerMeanAnomaly = 3,
    kKeplerRaan = 4,
    kKeplerArgumentOfPerigee = 5,
};

struct KeplerianElements {
    double semi_major_axis = 0.0;  // km
    double eccentricity = 0.0;
    double inclination = 0.0;          // degrees
    double raan = 0.0;                 // degrees
    double argument_of_perigee = 0.0;  // degrees
    double mean_anomaly = 0.0;         // degrees

    // Radii from the centre of the Earth, km.
    double apoapsis() const { return semi_major_axis * (1.0 + eccentricity); }
    double periapsis() const { return semi_major_axis * (1.0 - eccentricity); }

    KeplerianArray to_array() const {
        return {semi_major_axis, eccentricity, inclination, mean_anomaly, raan, argument_of_perigee};
    }
    static KeplerianElements from_array(const KeplerianArray& a) {
        return {a[kKeplerSemiMajorAxis], a[kKeplerEccentricity],      a[kKeplerInclination],
                a[kKeplerRaan],          a[kKeplerArgumentOfPerigee], a[kKeplerMeanAnomaly]};
    }
};

// Mean motion (rev/day) of the semi-major axis; for MeanKozaiGP the Kozai value.
double mean_motion_of(const KeplerianElements& elements, KeplerianType type);

struct KeplerianState {
    KeplerianElements elements;
    Epoch epoch;
    KeplerianType keplerian_type = KeplerianType::Osculating;
    ReferenceFrame frame = ReferenceFrame::TEME;
};

// The library's equinoctial array, in the slots of EquinoctialSlot.
enum EquinoctialSlot : std::size_t {
    kEquinoctialAf = 0,
    kEquinoctialAg = 1,
    kEquinoctialChi = 2,
    kEquinoctialPsi = 3,
    kEquinoctialMeanLongitude = 4,  // degrees
    kEquinoctialMeanMotion = 5,     // rev/day
};
struct EquinoctialElements {
    std::array<double, 6> values{};

    double mean_motion() const { return values[kEquinoctialMeanMotion]; }

    KeplerianElements to_keplerian() const;
};

EquinoctialElements to_equinoctial(const KeplerianElements& elements);

}  // namespace orvantis
