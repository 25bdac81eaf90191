/* Time library: time scales, date-time groups, calendar components, Greenwich angles. */
#ifndef SAAL_STANDIN_TIMEFUNC_H
#define SAAL_STANDIN_TIMEFUNC_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Loads a time-constants file (format in README.md); returns 0 on success. */
int TConLoadFile(const char* tconFile);
/* Day count since 1950 (UTC) of a year and a 1-based day of year. */
double YrDaysToUTC(int year, double dayOfYear);
/* Greenwich mean sidereal angle (IAU 1982) of a UT1 day count, radians in [0, 2*pi). */
double ThetaGrnwchFK5(double ds50UT1);
/* UT1 day count of a UTC day count. */
double UTCToUT1(double ds50UTC);
/* TAI day count of a UTC day count. */
double UTCToTAI(double ds50UTC);

SAAL_EXTERN_C_END

#endif
