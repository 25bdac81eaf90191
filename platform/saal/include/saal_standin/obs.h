/* Observation library: observations loaded from a file of 80-column B3 cards.
 *
 * The columns read are listed in one table in src/obs.cpp and in README.md ("Sensor and observation
 * libraries"). Observation types: 0 range rate; 1 azimuth, elevation; 2 as 1 with range; 3 as 2 with
 * range rate; 4 as 3 with elevation rate, azimuth rate and range acceleration; 5 declination, right
 * ascension, range; 6 range; 8 azimuth, elevation, range and the sensor's EFG position; 9 declination,
 * right ascension, range and the sensor's EFG position. Type 7 is not supported.
 *
 * Measured values of ObsGetAllFields, first to seventh: elevation or declination (degrees), azimuth or
 * right ascension (degrees), range (km), range rate (km/s) or, for types 5 and 9, the equinox indicator
 * (0 of date, 1 mean of the year, 2 J2000, 3 B1950), elevation rate, azimuth rate (deg/s), range
 * acceleration (km/s^2). A value the type does not carry is 0. */
#ifndef SAAL_STANDIN_OBS_H
#define SAAL_STANDIN_OBS_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Loads every card of a B3 file; blank lines are skipped. A malformed card (also a line longer than a card
 * and a carriage return, where reading stops) fails the whole file with a text naming its line: nothing of it
 * stays loaded. Returns 0 on success. */
int ObsLoadFile(const char* b3File);
/* Number of loaded observations. */
int ObsGetCount(void);
/* Writes the keys of all loaded observations, in load order, into `obsKeys`, which must hold ObsGetCount()
 * entries (no load may run between the two calls). The order code is not read. */
void ObsGetLoaded(int order, saal_key* obsKeys);
/* Every field of a loaded observation. Text outputs (buffers of at least 513 bytes): the classification
 * letter and the observation type digit. Integers: satellite number, sensor number, and four spares written
 * 0. The time is a UTC day count since 1950. `senPos` is the sensor's EFG position (km) of types 8 and 9,
 * else 0; `senVel` and `extArr` are written 0. Returns 0, or non-zero with the error text set for an
 * unknown key (the outputs are left as they were). */
int ObsGetAllFields(saal_key obsKey, char* secClass, int* satNum, int* senNum, double* obsTimeDs50UTC, double* elOrDec,
                    double* azOrRA, double* range, double* rangeRate, double* elRate, double* azRate,
                    double* rangeAccel, char* obsType, int* spare1, int* spare2, int* spare3, int* spare4,
                    double senPos[3], double senVel[3], double extArr[128]);
/* The observation type of a type letter: its digit value, or 10 for any character that is not a digit. */
int ObsTypeCToI(char obsTypeChar);
/* Removes every loaded observation. Returns 0. */
int ObsRemoveAll(void);

SAAL_EXTERN_C_END

#endif
