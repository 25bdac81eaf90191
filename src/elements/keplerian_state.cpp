/*
 * Thin wrappers over the library for mean motion and element conversion; KeplerianArray's library
 * order puts mean anomaly before the node.
 */
#include "elements/keplerian_state.h"

#include "saal/elements.h"

namespace orvantis {

double mean_motion_of(const KeplerianElements& elements, KeplerianType type) {
    const double n = saal::a_to_n(elements.semi_major_axis);
    // Only MeanKozaiGP elements are converted, from Brouwer to Kozai, using eccentricity and
    // inclination.
    if (type != KeplerianType::MeanKozaiGP) return n;
    return saal::brouwer_to_kozai(elements.eccentricity, elements.inclination, n);
}

EquinoctialElements to_equinoctial(const KeplerianElements& elements) {
    return {saal::kep_to_eqnx(elements.to_array())};
}

KeplerianElements EquinoctialElements::to_keplerian() const {
    return KeplerianElements::from_array(saal::eqnx_to_kep(values));
}

}  // namespace orvantis
