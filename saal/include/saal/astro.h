// Gateway to the frame and astrodynamics library: frames, geodesy, topocentric angles, equinoxes, Sun and
// Moon.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "saal/lib.h"

namespace saal {

using Vec3 = std::array<double, 3>;

// A position (km) and a velocity (km/s).
struct PosVel {
    Vec3 position{};
    Vec3 velocity{};
};

// A geodetic point of the geodesy calls, in the slots of LlhSlot.
enum LlhSlot : std::size_t {
    kLlhLatitude = 0,   // degrees
    kLlhLongitude = 1,  // degrees
    kLlhHeight = 2,     // km
};

// The topocentric components of ECIToTopoComps, in the slots of TopoCompsSlot.
using TopoCompsArray = std::array<double, 10>;
enum TopoCompsSlot : std::size_t {
    kTopoRightAscension = 0,      // degrees
    kTopoDeclination = 1,         // degrees
    kTopoAzimuth = 2,             // degrees
    kTopoElevation = 3,           // degrees
    kTopoRange = 4,               // km
    kTopoRightAscensionRate = 5,  // deg/s
    kTopoDeclinationRate = 6,     // deg/s
    kTopoAzimuthRate = 7,         // deg/s
    kTopoElevationRate = 8,       // deg/s
    kTopoRangeRate = 9,           // km/s
};
// Range, azimuth, elevation, range rate, azimuth rate, elevation rate.
using RaeArray = std::array<double, 6>;

struct AzEl {
    double azimuth = 0.0;
    double elevation = 0.0;
};

struct RaDec {
    double right_ascension = 0.0;
    double declination = 0.0;
};

struct SunMoon {
    Vec3 sun{};
    Vec3 moon{};
};

// Nutation terms handed to the equinox rotations: the full series.
inline constexpr int kNutationTerms = 106;

// Frame conversions of a state at a UTC day count; none fails.
PosVel eci_to_efg_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel eci_to_ecr_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel rot_date_to_j2k(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel efg_to_eci_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel efg_to_ecr_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel efg_to_j2k(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel ecr_to_eci_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel ecr_to_efg_time(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel ecr_to_j2k(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel rot_j2k_to_date(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel j2k_to_efg(double ds50_utc, const Vec3& position, const Vec3& velocity);
PosVel j2k_to_ecr(double ds50_utc, const Vec3& position, const Vec3& velocity);

// Geodetic latitude, longitude (degrees) and height (km) of an EFG position. Fails with "Input EFG
// position is zero vector." for (0, 0, 0) without calling the library, and with the library's text when
// it gives all zeros.
Result<Vec3> efg_pos_to_llh(const Vec3& efg_position);
// Inertial position of a geodetic point at a UTC day count.
Vec3 llh_to_xyz_time(double ds50_utc, const Vec3& llh);
// Geodetic point under an inertial position, the Earth turned by the Greenwich angle (radians).
Vec3 xyz_to_llh(double greenwich_angle, const Vec3& position);
Vec3 xyz_to_llh_time(double ds50_utc, const Vec3& position);

// Topocentric components of a satellite from a sensor (local sidereal angle in radians, geodetic latitude
// in degrees, inertial positions). Fails with the library's text when all ten values are 0.0.
Result<TopoCompsArray> eci_to_topo_comps(double local_sidereal_angle, double latitude, const Vec3& sensor_position,
                                         const Vec3& position, const Vec3& velocity);
// Inertial state of a satellite seen from a sensor. Fails with the library's text when all six values
// are 0.0.
Result<PosVel> rae_to_eci(double local_sidereal_angle, double latitude, const RaeArray& rae,
                          const Vec3& sensor_position);
AzEl ra_dec_to_az_el_time(double ds50_utc, double latitude, double longitude, double right_ascension,
                          double declination);

// Right ascension and declination between an equinox (0 of date, 1 of year, 2 J2000, 3 B1950) and date.
RaDec rot_ra_dec_eqnx_to_date(int equinox, double ds50_utc, double right_ascension, double declination);
RaDec rot_ra_dec_date_to_eqnx(int equinox, double ds50_utc, double right_ascension, double declination);
// Right ascension and declination of date at one UTC day count to date at another (`option` is handed
// over unread).
RaDec rot_ra_decl(int option, double ds50_utc_in, double right_ascension, double declination, double ds50_utc_out);

// Registers the planetary ephemeris file (at most 512 bytes of the path reach the library).
void jpl_set_parameters(std::string_view path, double ds50_start, double ds50_stop);
// Geocentric Sun and Moon positions (km) at a UTC day count.
SunMoon jpl_comp_sun_moon_pos(double ds50_utc);

}  // namespace saal
