/* Element-set library: two-line element sets, their value arrays and the satellite keys.
 *
 * Value array (64 doubles; unlisted slots are 0):
 *   0 satellite number, 1 epoch (UTC day count since 1950), 2 first-derivative field (n-dot/2, rev/day^2)
 *   or the B-term of type 6, 3 second-derivative field (n-dot-dot/6, rev/day^3), 4 B* (1/Earth radii) or the
 *   AGOM of type 6, 5 ephemeris type, 6 element set number, 20 inclination, 21 right ascension of the
 *   ascending node, 22 eccentricity, 23 argument of perigee, 24 mean anomaly (degrees), 25 mean motion
 *   (rev/day; Kozai for type 0, Brouwer otherwise), 26 revolution number at epoch, 32 B-term of type 4
 *   (m^2/kg), 38 AGOM of type 4 (m^2/kg).
 * Text fields: byte 0 the classification letter, bytes 1-12 the international designator, blank-filled.
 * Lines are the public two-line layout; README.md gives the columns of types 4 and 6. */
#ifndef SAAL_STANDIN_TLE_H
#define SAAL_STANDIN_TLE_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Adds an element set from a value array and text fields (at most 512 bytes); the values are stored as
 * given. Returns the new satellite key (positive, unique in the process) or 0 on failure. */
saal_key TleAddSatFrArray(const double xa_tle[64], const char* xs_tle);
/* Removes a satellite from the element-set table and from propagation; 0 when it was present. */
int TleRemoveSat(saal_key satKey);
/* Parses two lines (checksums not verified, columns past 69 ignored) into a value array and the text fields
 * (a buffer of at least 513 bytes); returns 0 on success. A line must reach column 68 and hold a blank in each
 * column between two fields; each field is read by its columns' form and domain (README.md). A line cut short,
 * a column between fields that is not blank, or a bad field fails with a text naming the line and the columns. */
int TleLinesToArray(const char* line1, const char* line2, double xa_tle[64], char* xs_tle);
/* Writes the two lines of a value array, 68 columns each without checksum, into buffers of at least 513
 * bytes. Returns 0, or 1 when a value does not fit its columns: then both lines are left empty and the text
 * names the field. A value is rounded to its field's resolution, never changed to fit. */
int TleGPArrayToLines(const double xa_tle[64], const char* xs_tle, char* line1, char* line2);
/* Checksums (mod 10 of the digit sum of columns 1-68, "-" counting 1) of two lines. *errCode is 0 on success
 * and 1 when a line is shorter than 68 columns; the result equals *errCode. */
int GetCheckSums(const char* line1, const char* line2, int* chkSum1, int* chkSum2, int* errCode);

SAAL_EXTERN_C_END

#endif
