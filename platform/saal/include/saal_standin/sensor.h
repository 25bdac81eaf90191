/* Sensor library: sensors loaded from a sensor file, their value arrays and descriptions.
 *
 * Sensor file (README.md, "Sensor and observation libraries"): the signature line
 * "ORVANTIS-SENSORS 1", then one sensor a line: number (1-999), location kind, three location values,
 * six noise values, name (UTF-8 of at most 24 bytes, may be empty). Blank lines and lines starting with '#' are
 * skipped.
 *
 * Location kinds and their three values:
 *   1  ground site, EFG position x, y, z (km)
 *   3  ground site, geodetic latitude, longitude (degrees) and height (km), WGS-72
 *   4  orbiting sensor: no fixed site; the values are kept as read
 *   7  mobile sensor (ship, aircraft): no fixed site; the values are kept as read
 *
 * Value array (128 doubles; unlisted slots are 0):
 *   0 sensor number, 10 location kind, 11-13 the three location values as read,
 *   110 azimuth (or right-ascension) noise, 111 elevation (or declination) noise (degrees),
 *   112 range noise (km), 113 range-rate noise (km/s), 114 azimuth-rate noise, 115 elevation-rate
 *   noise (deg/s); a noise of 0 means none.
 * Description: the sensor number in three digits, then the name blank-filled to 24 bytes (bytes 3-26). */
#ifndef SAAL_STANDIN_SENSOR_H
#define SAAL_STANDIN_SENSOR_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Loads every sensor of a sensor file. A malformed line (also a site off the Earth: a kind 3 height outside
 * -1 to 100000 km, a kind 1 position farther than that above the equatorial radius), a line longer than 4096
 * bytes, or a sensor number already loaded, fails the whole file with a text naming the line: nothing of it
 * stays loaded. Returns 0 on success. */
int SensorLoadFile(const char* senFile);
/* The value array and the description (a buffer of at least 513 bytes) of a loaded sensor; non-zero
 * with the error text set for an unknown key. */
int SensorDataToArray(saal_key senKey, double xa_sen[128], char* senDesc);
/* Number of loaded sensors. */
int SensorGetCount(void);
/* Writes the keys of all loaded sensors, in load order, into `senKeys`, which must hold SensorGetCount()
 * entries (no load may run between the two calls). The order code is not read. */
void SensorGetLoaded(int order, saal_key* senKeys);
/* The key of the loaded sensor with this number, or 0 with the error text set. */
saal_key SensorGetSenKey(int senNum);
/* Removes every loaded sensor. Returns 0. */
int SensorRemoveAll(void);

SAAL_EXTERN_C_END

#endif
