/*
 * Keplerian and Cartesian states are converted by the saal library's two-body routines, which take
 * and return plain arrays; the epoch and frame pass through unchanged, and elements made here are
 * marked osculating. A frame change picks a saal routine from a table indexed by source and target
 * frame and passes it the epoch's day count. A Keplerian state changes frame by going to
 * Cartesian, converting, and coming back.
 */
#include "elements/conversions.h"

#include "saal/astro.h"
#include "saal/elements.h"

namespace orvantis {

CartesianState keplerian_to_cartesian(const KeplerianState& state) {
    const auto [r, v] = saal::kep_to_pos_vel(state.elements.to_array());
    return CartesianState{from_array(r), from_array(v), state.epoch, state.frame};
}

KeplerianState cartesian_to_keplerian(const CartesianState& state) {
    const auto elements = saal::pos_vel_to_kep(to_array(state.position), to_array(state.velocity));
    return KeplerianState{KeplerianElements::from_array(elements), state.epoch, KeplerianType::Osculating, state.frame};
}

namespace {

using Conversion = saal::PosVel (*)(double, const saal::Vec3&, const saal::Vec3&);

// Conversions by [from][to] in the order TEME, EFG, ECR, J2000; the diagonal is never used.
constexpr Conversion kConversions[4][4] = {
    {nullptr, saal::eci_to_efg_time, saal::eci_to_ecr_time, saal::rot_date_to_j2k},
    {saal::efg_to_eci_time, nullptr, saal::efg_to_ecr_time, saal::efg_to_j2k},
    {saal::ecr_to_eci_time, saal::ecr_to_efg_time, nullptr, saal::ecr_to_j2k},
    {saal::rot_j2k_to_date, saal::j2k_to_efg, saal::j2k_to_ecr, nullptr},
};

}  // namespace

CartesianState to_frame(const CartesianState& state, ReferenceFrame frame) {
    if (state.frame == frame) return state;
    // Indexing by the frames cast to int needs their values to be 0 to 3 in the table's order;
    // equal frames returned above, so a null diagonal entry is never called.
    const Conversion convert = kConversions[static_cast<int>(state.frame)][static_cast<int>(frame)];
    const saal::PosVel out = convert(state.epoch.days_since_1950, to_array(state.position), to_array(state.velocity));
    return CartesianState{from_array(out.position), from_array(out.velocity), state.epoch, frame};
}

KeplerianState to_frame(const KeplerianState& state, ReferenceFrame frame) {
    const KeplerianState converted = cartesian_to_keplerian(to_frame(keplerian_to_cartesian(state), frame));
    return KeplerianState{converted.elements, converted.epoch, KeplerianType::Osculating, frame};
}

}  // namespace orvantis
