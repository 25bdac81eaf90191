#include "bodies/observatory.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/angles.h"
#include "common/held_room.h"
#include "common/internal_failure.h"
#include "common/pool.h"
#include "common/present_values.h"
#include "common/uuid.h"
#include "elements/conversions.h"
#include "elements/ephemeris_walk.h"
#include "events/horizon_access.h"
#include "events/searches.h"
#include "saal/astro.h"

namespace orvantis {
namespace {

// Rate of the Greenwich mean sidereal angle (rad/s): the Earth's rotation in the inertial frame of date. The
// factor after 2π per day of 86400 s is one plus the linear term of the IAU 1982 GMST polynomial, 8640184.812866 s
// per Julian century of 36525 × 86400 s.
// Reference: Aoki, S., Guinot, B., Kaplan, G. H., Kinoshita, H., McCarthy, D. D., Seidelmann, P. K. (1982),
// "The new definition of universal time", Astronomy and Astrophysics 105, 359-361.
constexpr double kEarthRotationRate = 2.0 * 3.141592653589793 / 86400.0 * (1.0 + 8640184.812866 / 3155760000.0);

// Right ascension, declination, range and rates of a satellite state seen from an inertial site position.
TopocentricElements topocentric(double local_sidereal, double latitude, const saal::Vec3& site,
                                const CartesianState& satellite, const Epoch& epoch, ReferenceFrame frame) {
    using enum saal::TopoCompsSlot;
    const saal::TopoCompsArray c = expect_ok(saal::eci_to_topo_comps(
        local_sidereal, latitude, site, to_array(satellite.position), to_array(satellite.velocity)));
    TopocentricElements t = TopocentricElements::from_angles(c[kTopoRightAscension], c[kTopoDeclination]);
    t.range = c[kTopoRange];
    t.right_ascension_rate = c[kTopoRightAscensionRate];
    t.declination_rate = c[kTopoDeclinationRate];
    t.range_rate = c[kTopoRangeRate];
    if (frame == ReferenceFrame::J2000) {
        // The angles turn to J2000; the direction stays that of date.
        const saal::RaDec j2000 = saal::rot_ra_dec_date_to_eqnx(
            static_cast<int>(MeanEquinox::J2000), epoch.days_since_1950, c[kTopoRightAscension], c[kTopoDeclination]);
        t.right_ascension = j2000.right_ascension;
        t.declination = j2000.declination;
    }
    return t;
}

}  // namespace

Observatory Observatory::make(double latitude, double longitude, double altitude) {
    Observatory o;
    o.id = new_uuid();
    o.latitude = latitude;
    o.longitude = longitude;
    o.altitude = altitude;
    return o;
}

Observatory Observatory::from_cartesian_state(const CartesianState& state) {
    const double greenwich = state.epoch.to_fk5_greenwich_angle();
    const CartesianState teme = to_frame(state, ReferenceFrame::TEME);
    const saal::Vec3 llh = saal::xyz_to_llh(greenwich, to_array(teme.position));
    return make(llh[saal::kLlhLatitude], llh[saal::kLlhLongitude], llh[saal::kLlhHeight]);
}

double Observatory::get_theta(const Epoch& epoch) const {
    return epoch.to_fk5_greenwich_angle() + longitude * kRadiansPerDegree;
}

CartesianState Observatory::get_state_at_epoch(const Epoch& epoch) const {
    const saal::Vec3 p = saal::llh_to_xyz_time(epoch.days_since_1950, {latitude, longitude, altitude});
    return CartesianState{from_array(p), {}, epoch, ReferenceFrame::TEME};
}

CartesianState Observatory::get_moving_state_at_epoch(const Epoch& epoch) const {
    CartesianState state = get_state_at_epoch(epoch);
    const CartesianVector& r = state.position;
    state.velocity = {-kEarthRotationRate * r.y, kEarthRotationRate * r.x, 0.0};
    return state;
}

Result<Ephemeris> Observatory::get_ephemeris(const Epoch& start, const Epoch& end, TimeSpan step) const {
    const double span = end.days_since_1950 - expect_ok(start.to_system(end.time_system)).days_since_1950;
    const double effective = quarter_span_step(step.days, span, "Site ephemeris step or span is not a number");
    Ephemeris ephemeris = Ephemeris::make(id, std::nullopt, get_moving_state_at_epoch(start));
    double last = start.days_since_1950;
    // The table takes its room before the walk's first state, and each state goes straight into it: the start,
    // the walk's states and the one at the end.
    const auto walked = walk(
        start.days_since_1950, end.days_since_1950, effective,
        [&](std::size_t n) {
            const TableRoom room = TableRoom::of_walk(n);
            take_room(
                bytes_of(room.states, sizeof(CartesianState)),
                [&] { return "a site's ephemeris of " + counted(room.states, "state", "states"); },
                [&] { ephemeris.reserve(room.states); });
        },
        [&](double t) {
            ephemeris.add_state(get_moving_state_at_epoch(Epoch{t, start.time_system}));
            last = t;
            return true;
        });
    if (!walked) return walked.failure();
    // A span that is no whole number of steps ends with a shorter step, so the site is known up to the end
    // (beyond its last state a lookup would freeze the site at that state's epoch).
    if (end.days_since_1950 > last && !within(end.days_since_1950, last))
        ephemeris.add_state(get_moving_state_at_epoch(Epoch{end.days_since_1950, start.time_system}));
    return ephemeris;
}

Result<TopocentricElements> Observatory::get_topocentric_to_satellite(const Epoch& epoch, const Satellite& sat,
                                                                      ReferenceFrame reference_frame) const {
    const saal::Vec3 site = saal::llh_to_xyz_time(epoch.days_since_1950, {latitude, longitude, altitude});
    const auto state = sat.get_state_at_epoch(epoch);
    if (!state)
        return fail("Unable to calculate topocentric elements from observatory " + id + " to satellite " + sat.id +
                    " at epoch " + epoch.fmt_debug());
    return topocentric(get_theta(epoch), latitude, site, *state, epoch, reference_frame);
}

FieldOfViewReport Observatory::get_field_of_view_report(const Epoch& epoch, const TopocentricElements& sensor_direction,
                                                        double angular_threshold, Constellation sats,
                                                        ReferenceFrame reference_frame) const {
    const saal::Vec3 p = saal::llh_to_xyz_time(epoch.days_since_1950, {latitude, longitude, altitude});
    if (reference_frame != ReferenceFrame::TEME && reference_frame != ReferenceFrame::J2000)
        internal_failure("FieldOfViewReport only supports J2000 and TEME reference frames.");
    const double local_sidereal = longitude * kRadiansPerDegree + epoch.to_fk5_greenwich_angle();
    const CartesianVector site = from_array(p);
    const CartesianVector& axis = sensor_direction.observed_direction;

    std::vector<std::pair<const std::string*, const Satellite*>> entries;
    entries.reserve(sats.satellites.size());
    for (const auto& [key, satellite] : sats.satellites) entries.emplace_back(&key, &satellite);

    auto candidates = pool::map(entries.size(), [&](std::size_t i) -> std::optional<FieldOfViewCandidate> {
        const auto state = entries[i].second->get_state_at_epoch(epoch);
        if (!state) return std::nullopt;
        const double angle = (state->position - site).angle(axis) * kDegreesPerRadian;
        if (!(angle <= angular_threshold)) return std::nullopt;
        return FieldOfViewCandidate{topocentric(local_sidereal, latitude, p, *state, epoch, reference_frame),
                                    *entries[i].first};
    });

    return FieldOfViewReport{sensor_direction, present_values(std::move(candidates)), epoch, site, angular_threshold,
                             reference_frame};
}

Result<std::optional<HorizonAccessReport>> get_observatory_access_report(Satellite& satellite,
                                                                         const std::vector<Observatory>& observatories,
                                                                         const Epoch& start, const Epoch& end,
                                                                         double min_el, TimeSpan min_duration) {
    using Report = std::optional<HorizonAccessReport>;
    if (auto refused = check_min_duration(min_duration); !refused) return refused.failure();
    // Before the satellite's ephemeris is built, so that a refused request leaves no cache in its time system.
    if (auto refused = check_horizon_time_system(start); !refused) return refused.failure();
    const TimeSpan step{std::min(min_duration.days, kScreeningStep)};
    const auto room = table_room(start, end, step);
    if (!room) return room.failure();
    // Memory must hold the satellite's new table, if it builds one, and beside it the tables of the sites that the
    // pool builds at once (on the same grid, as many states each): their room is taken at once and given back just
    // before the first build, so that a report that memory cannot hold fails before any. The satellite's grid,
    // given back once its table is built, is smaller than a site's table.
    if (const bool cached = satellite.serving_cache(start, end, step, EphemerisUse::HorizonAccess).has_value();
        cached || satellite.propagator) {
        const std::size_t tables = (cached ? 0 : 1) + std::min(observatories.size(), pool::thread_count());
        const std::size_t table = bytes_of(room->states, sizeof(CartesianState));
        take_room(bytes_of(tables, table), [&] { return room->text(tables); },
                  [&] { const HeldRoom held(tables, table); });
    }
    auto built = satellite.get_ephemeris(start, end, step, EphemerisUse::HorizonAccess);
    if (!built) return std::move(built).failure();
    if (!built.value()) return Report();
    const Ephemeris& ephemeris = *built.value();

    auto found = pool::map(observatories.size(), [&](std::size_t i) {
        const Ephemeris site = expect_ok(observatories[i].get_ephemeris(start, end, step));
        return get_horizon_accesses(ephemeris, site, min_el, min_duration, ScreeningWindow{start, end});
    });
    auto accesses = joined_accesses(found);
    if (!accesses) return std::move(accesses).failure();
    return Report(HorizonAccessReport{std::move(accesses).value(), start, end, min_el, min_duration});
}

}  // namespace orvantis
