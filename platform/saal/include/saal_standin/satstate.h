/* State comparison library: differences of two satellite states in the primary's orbital frame. */
#ifndef SAAL_STANDIN_SATSTATE_H
#define SAAL_STANDIN_SATSTATE_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Differences of a secondary state against a primary state, both inertial (position km, velocity km/s).
 *
 * Axes of the primary (r1, v1): U = r1 / |r1| (radial), W = (r1 x v1) / |r1 x v1| (cross-track, along the
 * orbit normal), V = W x U (in-track). With dr = r2 - r1 and dv = v2 - v1, stateDeltas holds:
 *    0 range                |dr|                                               km
 *    1 time                 dr.V / (|r1 x v1| / |r1|): the time the primary   s
 *                           takes to cover the in-track difference at its
 *                           in-track speed; positive when the secondary leads
 *    2 radial               dr.U                                               km
 *    3 in-track             dr.V                                               km
 *    4 cross-track          dr.W                                               km
 *    5 velocity             |dv|                                               km/s
 *    6 radial velocity      dv.U                                               km/s
 *    7 in-track velocity    dv.V                                               km/s
 *    8 cross-track velocity dv.W                                               km/s
 *    9 beta                 asin(r2.W / |r2|): elevation of the secondary      degrees
 *                           above the primary's orbital plane, seen from the
 *                           Earth's centre
 *   10 height               geodetic height of r2 minus that of r1 (WGS-72)    km
 *   11 angular momentum     |r2 x v2| - |r1 x v1|                              km^2/s
 *   12-99                   0
 * The velocity components are the inertial velocity difference projected on the axes (not rates seen
 * in the rotating frame). A primary without an orbital plane (r1 or r1 x v1 zero) gives NaN in the slots
 * that need its axes (1-4, 6-9). Heights do not depend on the Earth's rotation, so the UTC day count is
 * not needed by any value; `flag` is 1 for these states. Returns 0. */
int SatStateEphCom_OS(const double primState[6], const double secState[6], double ds50UTC, int flag,
                      double stateDeltas[100]);

SAAL_EXTERN_C_END

#endif
