/*
 * Wraps the library's frame, coordinate and ephemeris calls. Each frame change is built from
 * single library steps: the ECI, EFG and ECR steps take the UTC day count as it is, while the
 * rotations between date and J2000 first convert it to TAI. Compound conversions chain these steps
 * at one day count. In test builds each step records its library call and day count, so the order
 * can be checked. The calls that can fail treat an all-zero output as a failure and return the
 * library's last error text.
 */
#include "saal/astro.h"

#include <limits>

#include "call_log.h"
#include "saal_standin/saal.h"

namespace saal {
namespace {

// Checked before the library is called, so an all-zero EFG position never reaches EFGPosToLLH.
constexpr char kZeroEfgPosition[] = "Input EFG position is zero vector.";
// The day count logged for a call that takes none; it is unused when the call-log macro expands to
// nothing.
[[maybe_unused]] constexpr double kNoDayCount = std::numeric_limits<double>::quiet_NaN();

// One library call of a frame conversion: a fresh zero-filled output from the previous step's output.
using StateFunction = void (*)(double, const double*, const double*, double*, double*);

// The call is recorded just before it is made, with the UTC day count it receives.
PosVel time_step([[maybe_unused]] const char* name, StateFunction function, double ds50_utc, const PosVel& in) {
    PosVel out;
    SAAL_RECORD_CALL(name, ds50_utc);
    function(ds50_utc, in.position.data(), in.velocity.data(), out.position.data(), out.velocity.data());
    return out;
}

PosVel eci_to_efg(double t, const PosVel& s) { return time_step("ECIToEFGTime", ECIToEFGTime, t, s); }
PosVel efg_to_eci(double t, const PosVel& s) { return time_step("EFGToECITime", EFGToECITime, t, s); }
PosVel efg_to_ecr(double t, const PosVel& s) { return time_step("EFGToECRTime", EFGToECRTime, t, s); }
PosVel ecr_to_efg(double t, const PosVel& s) { return time_step("ECRToEFGTime", ECRToEFGTime, t, s); }

// The J2000 rotations take the TAI day count of the UTC one, computed just before the rotation.
double tai_of(double ds50_utc) {
    // Logged as its own call, so each J2000 rotation shows two entries: UTCToTAI, then the
    // rotation at the TAI count.
    SAAL_RECORD_CALL("UTCToTAI", ds50_utc);
    return UTCToTAI(ds50_utc);
}

// One library call of a rotation between TEME of date and J2000, with option 0 and the full nutation series.
using RotationFunction = void (*)(int, int, double, const double*, const double*, double*, double*);

// The TAI count is recomputed for every rotation step, so callers always pass UTC.
PosVel rotation_step([[maybe_unused]] const char* name, RotationFunction function, double ds50_utc, const PosVel& in) {
    const double tai = tai_of(ds50_utc);
    PosVel out;
    SAAL_RECORD_CALL(name, tai);
    function(0, kNutationTerms, tai, in.position.data(), in.velocity.data(), out.position.data(), out.velocity.data());
    return out;
}

PosVel date_to_j2k(double t, const PosVel& s) { return rotation_step("RotDateToJ2K", RotDateToJ2K, t, s); }
PosVel j2k_to_date(double t, const PosVel& s) { return rotation_step("RotJ2KToDate", RotJ2KToDate, t, s); }

PosVel state(const Vec3& position, const Vec3& velocity) { return {position, velocity}; }

// NaN compares unequal to 0.0 and so counts as non-zero, while -0.0 counts as zero.
template <std::size_t N>
bool all_zero(const std::array<double, N>& values) {
    for (double v : values)
        if (!(v == 0.0)) return false;
    return true;
}

}  // namespace

// Compound conversions apply the innermost step first, all at the same UTC day count t. For
// example, eci_to_ecr_time goes from ECI to EFG, then from EFG to ECR.
PosVel eci_to_efg_time(double t, const Vec3& r, const Vec3& v) { return eci_to_efg(t, state(r, v)); }
PosVel eci_to_ecr_time(double t, const Vec3& r, const Vec3& v) { return efg_to_ecr(t, eci_to_efg(t, state(r, v))); }
PosVel rot_date_to_j2k(double t, const Vec3& r, const Vec3& v) { return date_to_j2k(t, state(r, v)); }
PosVel efg_to_eci_time(double t, const Vec3& r, const Vec3& v) { return efg_to_eci(t, state(r, v)); }
PosVel efg_to_ecr_time(double t, const Vec3& r, const Vec3& v) { return efg_to_ecr(t, state(r, v)); }
PosVel efg_to_j2k(double t, const Vec3& r, const Vec3& v) { return date_to_j2k(t, efg_to_eci(t, state(r, v))); }
PosVel ecr_to_eci_time(double t, const Vec3& r, const Vec3& v) { return efg_to_eci(t, ecr_to_efg(t, state(r, v))); }
PosVel ecr_to_efg_time(double t, const Vec3& r, const Vec3& v) { return ecr_to_efg(t, state(r, v)); }
// Three frame steps and one TAI conversion; the call log reads ECRToEFGTime, EFGToECITime,
// UTCToTAI, RotDateToJ2K.
PosVel ecr_to_j2k(double t, const Vec3& r, const Vec3& v) {
    return date_to_j2k(t, efg_to_eci(t, ecr_to_efg(t, state(r, v))));
}
PosVel rot_j2k_to_date(double t, const Vec3& r, const Vec3& v) { return j2k_to_date(t, state(r, v)); }
PosVel j2k_to_efg(double t, const Vec3& r, const Vec3& v) { return eci_to_efg(t, j2k_to_date(t, state(r, v))); }
// The date rotation comes first, so its UTCToTAI and RotJ2KToDate entries precede the two
// Earth-fixed steps.
PosVel j2k_to_ecr(double t, const Vec3& r, const Vec3& v) {
    return efg_to_ecr(t, eci_to_efg(t, j2k_to_date(t, state(r, v))));
}

Result<Vec3> efg_pos_to_llh(const Vec3& efg_position) {
    if (all_zero(efg_position)) return fail(kZeroEfgPosition);
    Vec3 llh{};
    SAAL_RECORD_CALL("EFGPosToLLH", kNoDayCount);
    EFGPosToLLH(efg_position.data(), llh.data());
    // An all-zero result after the call is taken as a library failure and carries the last error
    // text.
    return zero_output_result(llh);
}

// No status or zero check: the zero-filled output is returned as the library leaves it.
Vec3 llh_to_xyz_time(double ds50_utc, const Vec3& llh) {
    Vec3 position{};
    LLHToXYZTime(ds50_utc, llh.data(), position.data());
    return position;
}

Vec3 xyz_to_llh(double greenwich_angle, const Vec3& position) {
    Vec3 llh{};
    XYZToLLH(greenwich_angle, position.data(), llh.data());
    return llh;
}

Vec3 xyz_to_llh_time(double ds50_utc, const Vec3& position) {
    Vec3 llh{};
    XYZToLLHTime(ds50_utc, position.data(), llh.data());
    return llh;
}

Result<TopoCompsArray> eci_to_topo_comps(double local_sidereal_angle, double latitude, const Vec3& sensor_position,
                                         const Vec3& position, const Vec3& velocity) {
    TopoCompsArray comps{};
    ECIToTopoComps(local_sidereal_angle, latitude, sensor_position.data(), position.data(), velocity.data(),
                   comps.data());
    // Fails only when all of the components are 0.0; any single non-zero or NaN value returns the
    // whole array.
    return zero_output_result(comps);
}

Result<PosVel> rae_to_eci(double local_sidereal_angle, double latitude, const RaeArray& rae,
                          const Vec3& sensor_position) {
    PosVel out;
    RAEToECI(local_sidereal_angle, latitude, rae.data(), sensor_position.data(), out.position.data(),
             out.velocity.data());
    // Fails only when position and velocity are both all zero; a zero velocity with a non-zero
    // position is still returned.
    if (all_zero(out.position) && all_zero(out.velocity)) return fail(get_last_err_msg());
    return out;
}

AzEl ra_dec_to_az_el_time(double ds50_utc, double latitude, double longitude, double right_ascension,
                          double declination) {
    AzEl out;
    RaDecToAzElTime(ds50_utc, latitude, longitude, right_ascension, declination, &out.azimuth, &out.elevation);
    return out;
}

RaDec rot_ra_dec_eqnx_to_date(int equinox, double ds50_utc, double right_ascension, double declination) {
    RaDec out;
    // The fixed kNutationTerms goes first, ahead of the equinox code; RotRADecl below takes it
    // first in the same way.
    RotRADec_EqnxToDate(kNutationTerms, equinox, ds50_utc, right_ascension, declination, &out.right_ascension,
                        &out.declination);
    return out;
}

RaDec rot_ra_dec_date_to_eqnx(int equinox, double ds50_utc, double right_ascension, double declination) {
    RaDec out;
    RotRADec_DateToEqnx(kNutationTerms, equinox, ds50_utc, right_ascension, declination, &out.right_ascension,
                        &out.declination);
    return out;
}

RaDec rot_ra_decl(int option, double ds50_utc_in, double right_ascension, double declination, double ds50_utc_out) {
    RaDec out;
    RotRADecl(kNutationTerms, option, ds50_utc_in, right_ascension, declination, ds50_utc_out, &out.right_ascension,
              &out.declination);
    return out;
}

void jpl_set_parameters(std::string_view path, double ds50_start, double ds50_stop) {
    // A path longer than 512 bytes would reach the library cut short; load_jpl_file refuses such
    // paths before calling this.
    CBuffer buffer = c_buffer_from_str(path);
    JplSetParameters(buffer.get(), ds50_start, ds50_stop);
}

SunMoon jpl_comp_sun_moon_pos(double ds50_utc) {
    SunMoon out;
    JplCompSunMoonPos(ds50_utc, out.sun.data(), out.moon.data());
    return out;
}

}  // namespace saal
