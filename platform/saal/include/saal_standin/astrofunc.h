/* Astrodynamics library: frames, geodesy, element conversions, Sun and Moon. */
#ifndef SAAL_STANDIN_ASTROFUNC_H
#define SAAL_STANDIN_ASTROFUNC_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Registers a planetary ephemeris file and its span (UTC day counts). The file is recorded, not read. */
void JplSetParameters(const char* jplFile, double ds50Start, double ds50Stop);

/* ---- Element conversions (WGS-72). Keplerian arrays: a (km), e, i, M, node, perigee (degrees);
 * equinoctial arrays: a_f = e cos(w + node), a_g = e sin(w + node), chi = tan(i/2) sin(node),
 * psi = tan(i/2) cos(node), mean longitude (degrees), mean motion (rev/day). ---- */

/* Semi-major axis (km) of a mean motion (rev/day). */
double NToA(double n);
/* Mean motion (rev/day) of a semi-major axis (km). */
double AToN(double a);
/* Brouwer mean motion of a Kozai mean motion (rev/day), as SGP4 converts it; inclination in degrees. */
double KozaiToBrouwer(double eccen, double incli, double nKozai);
/* Kozai mean motion of a Brouwer mean motion: the inverse of KozaiToBrouwer. */
double BrouwerToKozai(double eccen, double incli, double nBrouwer);
/* Keplerian to equinoctial elements. */
void KepToEqnx(const double xa_kep[6], double xa_eqnx[6]);
/* Equinoctial to Keplerian elements. */
void EqnxToKep(const double xa_eqnx[6], double xa_kep[6]);
/* Two-body position (km) and velocity (km/s) of osculating Keplerian elements (elliptic or hyperbolic,
 * a < 0 for a hyperbola); a parabola gives zeros. */
void KepToPosVel(const double xa_kep[6], double pos[3], double vel[3]);
/* Osculating Keplerian elements of a position and velocity. A circular orbit has perigee 0, an equatorial one
 * node 0; a hyperbola has a < 0 and the hyperbolic mean anomaly. */
void PosVelToKep(const double pos[3], const double vel[3], double xa_kep[6]);
/* Mean elements of osculating ones: the SGP4 mean elements (Brouwer mean motion, no drag) whose state at
 * their epoch reproduces the osculating state, by fixed-point iteration. Deep-space lunar-solar terms are
 * taken at 2000-01-01T12:00 UTC. Elements SGP4 refuses give the last accepted estimate. */
void KepOscToMean(const double xa_kepOsc[6], double xa_kepMean[6]);

/* ---- Frames, geodesy, topocentric angles, Sun and Moon ----
 * Frames: TEME (true equator, mean equinox of date; SGP4's frame and the "date" frame of the rotations
 * below), EFG (Earth-fixed, pseudo-body-fixed: TEME turned by the IAU 1982 Greenwich mean sidereal angle
 * ThetaGrnwchFK5(UTCToUT1(t))), ECR (EFG corrected for polar motion from the loaded time constants;
 * equal to EFG without them) and J2000 (mean equator and equinox of J2000.0 by IAU 1976 precession,
 * IAU 1980 nutation and the equation of the equinoxes).
 * Units: km, km/s, degrees, degrees per second; Greenwich and local sidereal angles in radians.
 * Geodesy on the WGS-72 ellipsoid; latitudes geodetic, longitudes east in (-180, 180]. */

/* TEME -> EFG at a UTC day count; the velocity includes the omega x r term of the Earth's rotation. */
void ECIToEFGTime(double ds50UTC, const double posECI[3], const double velECI[3], double posEFG[3], double velEFG[3]);
/* EFG -> TEME at a UTC day count; exact inverse of ECIToEFGTime. */
void EFGToECITime(double ds50UTC, const double posEFG[3], const double velEFG[3], double posECI[3], double velECI[3]);
/* EFG -> ECR (polar motion) at a UTC day count. */
void EFGToECRTime(double ds50UTC, const double posEFG[3], const double velEFG[3], double posECR[3], double velECR[3]);
/* ECR -> EFG at a UTC day count. */
void ECRToEFGTime(double ds50UTC, const double posECR[3], const double velECR[3], double posEFG[3], double velEFG[3]);
/* TEME of date -> J2000 at a TAI day count. `option` is 0; the nutation always uses its full 106-term
 * series, whatever `nutationTerms` says (callers pass 106). */
void RotDateToJ2K(int option, int nutationTerms, double ds50TAI, const double posDate[3], const double velDate[3],
                  double posJ2K[3], double velJ2K[3]);
/* J2000 -> TEME of date at a TAI day count; exact inverse of RotDateToJ2K. */
void RotJ2KToDate(int option, int nutationTerms, double ds50TAI, const double posJ2K[3], const double velJ2K[3],
                  double posDate[3], double velDate[3]);

/* EFG position -> geodetic latitude, longitude (degrees), height (km). Returns 0, else non-zero with the
 * error text set and the outputs unwritten. */
int EFGPosToLLH(const double posEFG[3], double metricLLH[3]);
/* Geodetic latitude, longitude (degrees), height (km) -> EFG position. */
void LLHToEFGPos(const double metricLLH[3], double posEFG[3]);
/* Geodetic point -> TEME position at a UTC day count: its EFG position turned by -theta(t). */
void LLHToXYZTime(double ds50UTC, const double metricLLH[3], double metricXYZ[3]);
/* Inertial position -> geodetic, the Earth turned by the Greenwich angle thetaG (radians). */
void XYZToLLH(double thetaG, const double metricPos[3], double metricLLH[3]);
/* Inertial (TEME) position -> geodetic at a UTC day count: XYZToLLH(ThetaGrnwchFK5(UTCToUT1(t)), pos). */
void XYZToLLHTime(double ds50UTC, const double metricPos[3], double metricLLH[3]);

/* Topocentric view of a satellite from a sensor, all positions and the velocity inertial (TEME).
 * theta: local sidereal angle (Greenwich angle + east longitude, radians); lat: geodetic latitude.
 * topoComps: 0 right ascension, 1 declination, 2 azimuth (from north through east), 3 elevation,
 * 4 range, 5 right-ascension rate, 6 declination rate, 7 azimuth rate, 8 elevation rate, 9 range rate.
 * Right ascension and azimuth in [0, 360). The rates are those seen from the rotating Earth (the
 * sensor moves with it). When satellite and sensor coincide the range is 0 and every other value NaN.
 * Returns 0. */
int ECIToTopoComps(double theta, double lat, const double senPos[3], const double satPos[3], const double satVel[3],
                   double topoComps[10]);
/* Inverse of ECIToTopoComps: metricRAE = range, azimuth, elevation, range rate, azimuth rate, elevation
 * rate -> inertial position and velocity of the satellite. Returns 0. */
int RAEToECI(double theta, double lat, const double metricRAE[6], const double senPos[3], double satPos[3],
             double satVel[3]);
/* Right ascension and declination of date -> azimuth and elevation seen from a geodetic site at a UTC day
 * count (a direction: no parallax). */
void RaDecToAzElTime(double ds50UTC, double lat, double lon, double ra, double dec, double* az, double* el);

/* Equinox codes: 0 of date, 1 mean of the beginning of the UTC year, 2 J2000, 3 B1950 (FK4). "Of date" is
 * TEME at the UTC day count. An unknown code gives NaN outputs and sets the error text. */
void RotRADec_EqnxToDate(int nutationTerms, int yrOfEqnx, double ds50UTC, double raIn, double decIn, double* raOut,
                         double* decOut);
void RotRADec_DateToEqnx(int nutationTerms, int yrOfEqnx, double ds50UTC, double raIn, double decIn, double* raOut,
                         double* decOut);
/* Right ascension and declination of date at ds50UTCIn -> of date at ds50UTCOut (through J2000); equal
 * times give the angles back. `option` is not read. */
void RotRADecl(int nutationTerms, int option, double ds50UTCIn, double raIn, double decIn, double ds50UTCOut,
               double* raOut, double* decOut);

/* Geocentric positions (km, TEME of date) of the Sun and the Moon at a UTC day count, from ERFA's
 * analytic series (eraEpv00, eraMoon98): geometric, without light time or aberration. */
void JplCompSunMoonPos(double ds50UTC, double sunPos[3], double moonPos[3]);

SAAL_EXTERN_C_END

#endif
