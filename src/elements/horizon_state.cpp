/*
 * Converts a target's place in a site's horizon frame to and from TEME states and topocentric
 * right ascension and declination, all through the library. Going from TEME, the sensor's geodetic
 * point comes from its position and the Greenwich angle; that point gives a local sidereal angle,
 * and the library returns the target's topocentric components. Going back, the site is placed at
 * its geodetic point and the range-azimuth-elevation values become an inertial state. The same
 * component call then reads the angles and rates from that state. Library failures pass out
 * unchanged.
 */
#include "elements/horizon_state.h"

#include "common/angles.h"
#include "saal/astro.h"

namespace orvantis {
Result<HorizonState> HorizonState::from_teme_states(const CartesianState& sensor, const CartesianState& target) {
    const double greenwich = sensor.epoch.to_fk5_greenwich_angle();
    const saal::Vec3 site = to_array(sensor.position);
    const saal::Vec3 llh = saal::xyz_to_llh(greenwich, site);
    // The geodetic longitude is in degrees; turned to radians and added to the Greenwich angle, it
    // gives the site's local sidereal angle.
    const double local_sidereal = llh[saal::kLlhLongitude] * kRadiansPerDegree + greenwich;
    auto c = saal::eci_to_topo_comps(local_sidereal, llh[saal::kLlhLatitude], site, to_array(target.position),
                                     to_array(target.velocity));
    if (!c) return std::move(c).failure();
    using enum saal::TopoCompsSlot;
    HorizonState h;
    h.elements.range = (*c)[kTopoRange];
    h.elements.range_rate = (*c)[kTopoRangeRate];
    h.elements.azimuth_rate = (*c)[kTopoAzimuthRate];
    h.elements.elevation_rate = (*c)[kTopoElevationRate];
    h.elements.azimuth = (*c)[kTopoAzimuth];
    h.elements.elevation = (*c)[kTopoElevation];
    // The result carries the sensor's epoch; the target's epoch is not compared with it.
    h.epoch = sensor.epoch;
    return h;
}

HorizonState HorizonState::from_topocentric_state(const TopocentricState& state, const GeodeticPosition& site) {
    // Only latitude and longitude reach the library here, so the site's altitude has no effect.
    const saal::AzEl az_el = saal::ra_dec_to_az_el_time(state.epoch.days_since_1950, site.latitude, site.longitude,
                                                        state.elements.right_ascension, state.elements.declination);
    HorizonState h;
    h.elements.range = state.elements.range;
    h.elements.azimuth = az_el.azimuth;
    h.elements.elevation = az_el.elevation;
    h.epoch = state.epoch;
    return h;
}

Result<TopocentricState> topocentric_state_from_horizon_state(const HorizonState& state, const GeodeticPosition& site) {
    const double greenwich = state.epoch.to_fk5_greenwich_angle();
    const saal::Vec3 p =
        saal::llh_to_xyz_time(state.epoch.days_since_1950, {site.latitude, site.longitude, site.altitude});
    const double local_sidereal = greenwich + site.longitude * kRadiansPerDegree;
    const HorizonElements& h = state.elements;
    // An absent range goes in as 1 and absent rates as 0 (xa_rae), so the direction is still found
    // without them.
    auto target = saal::rae_to_eci(local_sidereal, site.latitude, h.xa_rae(), p);
    if (!target) return std::move(target).failure();
    auto c = saal::eci_to_topo_comps(local_sidereal, site.latitude, p, target->position, target->velocity);
    if (!c) return std::move(c).failure();
    TopocentricElements t = TopocentricElements::from_angles((*c)[0], (*c)[1]);
    // The range is taken from the horizon state as given, not from the components.
    t.range = h.range;
    // A rate is copied only when its horizon counterpart is present, so the zeros put in by xa_rae
    // never come out as rates.
    if (h.range_rate) t.range_rate = (*c)[9];
    if (h.azimuth_rate) t.right_ascension_rate = (*c)[5];
    if (h.elevation_rate) t.declination_rate = (*c)[6];
    return TopocentricState{t, state.epoch};
}

}  // namespace orvantis
