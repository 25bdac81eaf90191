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

SAAL_EXTERN_C_END

#endif
