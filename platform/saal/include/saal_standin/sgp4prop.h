/* SGP4 library: initialises element sets of the element-set library and propagates them (SGP4/SDP4,
 * WGS-72). Positions are km, velocities km/s, in the true-equator mean-equinox frame of the model.
 *
 * Output array of Sgp4PropAll (64 doubles; unlisted slots are 0):
 *   0 minutes since the epoch, 1 UTC day count since 1950, 2-4 position, 5-7 velocity,
 *   15-20 mean elements after the secular and resonance update, before the lunar-solar periodics:
 *   semi-major axis (km), eccentricity, inclination, mean anomaly, right ascension of the ascending node,
 *   argument of perigee (degrees, angles in [0, 360)). */
#ifndef SAAL_STANDIN_SGP4PROP_H
#define SAAL_STANDIN_SGP4PROP_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Initialises (or initialises anew, atomically) a satellite of the element-set library for propagation.
 * Ephemeris types 0, 2 and 4 are propagated; type 6 is accepted but cannot be propagated. Fails when the
 * element set cannot be propagated at its epoch. Returns 0 on success. */
int Sgp4InitSat(saal_key satKey);
/* Retires a satellite from propagation; 0 on success, non-zero when it is not initialised. Its model stays
 * usable for propagations until Sgp4InitSat replaces it or TleRemoveSat removes the satellite, so removing
 * and initialising a key again never disturbs propagations running on other threads. */
int Sgp4RemoveSat(saal_key satKey);
/* Position and velocity at a UTC day count since 1950; returns 0 on success. */
int Sgp4PropDs50UtcPosVel(saal_key satKey, double ds50UTC, double pos[3], double vel[3]);
/* Positions and velocities of many satellites at many UTC day counts since 1950: every satellite at every time,
 * satellite after satellite (cell i * timeCount + j for satKeys[i] at ds50UTC[j]). posVel receives six values a
 * cell, the position (km) and velocity (km/s) that Sgp4PropDs50UtcPosVel gives there up to rounding (zeros where
 * it fails); status receives a cell's status, exactly what Sgp4PropDs50UtcPosVel returns for that satellite and
 * time. The propagations run several at a time on the processor's vector units (AVX-512 or AVX2) where it has
 * them. Returns 0 when every cell succeeded, else the status of the first failing cell, whose text names it; 1
 * when a count is negative. */
int Sgp4PropDs50UtcPosVelGrid(const saal_key satKeys[], int keyCount, const double ds50UTC[], int timeCount,
                              double posVel[], int status[]);
/* The instants between two UTC day counts (fromDs50UTC to toDs50UTC, both finite) at which the position of a
 * deep-space set jumps: where the propagation switches the form of its lunar-solar periodic terms (the perturbed
 * inclination crosses 0.2 rad; up to tens of km), and where in Lyddane's form the perturbed node turns a whole
 * turn at once (passing opposite the mean node, or the mean node passing a whole turn; metres to kilometres).
 * Each is given as two adjacent day counts, the last that propagates before it and the first after it (jumps[2k]
 * and jumps[2k + 1]), in time order, up to maxJumps of them; jumpCount receives how many the span holds, which
 * may be more. Two jumps less than a microsecond apart (the inclination touching 0.2 rad, or the node passing
 * opposite the mean node and back) may both be passed over. A near-Earth set has none.
 * Returns 0 on success; 1 for a count that is negative or a day count that is not finite. */
int Sgp4JumpsDs50Utc(saal_key satKey, double fromDs50UTC, double toDs50UTC, double jumps[], int maxJumps,
                     int* jumpCount);
/* Propagates to a time given as minutes since the epoch (timeType 0) or a UTC day count since 1950
 * (timeType 1) and fills the 64-value output array; returns 0 on success. */
int Sgp4PropAll(saal_key satKey, int timeType, double timeIn, double xa_Sgp4Out[64]);
/* Native elements at a UTC day count: xa_eqnx receives the mean equinoctial elements (KepToEqnx of slots 15-20
 * of Sgp4PropAll), xa_kep the same mean elements as Keplerian elements. Returns 0 on success. */
int XpGetNativeElts(saal_key satKey, double ds50UTC, double xa_eqnx[6], double xa_kep[6]);
/* Writes the element set re-epoched to a UTC day count: the mean elements there, forces unchanged, as two
 * lines of 69 columns with checksums, into buffers of at least 513 bytes. Returns 0 on success. */
int Sgp4ReepochTLE(saal_key satKey, double reepochDs50UTC, char* line1Out, char* line2Out);

SAAL_EXTERN_C_END

#endif
