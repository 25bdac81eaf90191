// A position and velocity with their epoch and frame.
#pragma once

#include <array>
#include <string>

#include "common/enums.h"
#include "elements/vectors.h"
#include "time/epoch.h"

namespace orvantis {

struct CartesianState {
    CartesianVector position;  // km
    CartesianVector velocity;  // km/s
    Epoch epoch;
    ReferenceFrame frame = ReferenceFrame::TEME;
};

// Position then velocity as the libraries' array of six (km, km/s), and back with an epoch and frame.
inline std::array<double, 6> to_array(const CartesianState& s) {
    const CartesianVector& r = s.position;
    const CartesianVector& v = s.velocity;
    return {r.x, r.y, r.z, v.x, v.y, v.z};
}
inline CartesianState from_array(const std::array<double, 6>& a, const Epoch& epoch, ReferenceFrame frame) {
    return {{a[0], a[1], a[2]}, {a[3], a[4], a[5]}, epoch, frame};
}

// One satellite's position and velocity relative to another's.
struct RelativeState {
    std::string origin_satellite_id;
    std::string secondary_satellite_id;
    Epoch epoch;
    CartesianVector position;  // km
    CartesianVector velocity;  // km/s
};

}  // namespace orvantis
