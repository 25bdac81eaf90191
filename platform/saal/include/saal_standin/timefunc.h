/* Time library: time scales, date-time groups, calendar components, Greenwich angles.
 *
 * Day counts are days since 1950 (1950-01-01T00:00 is 1.0) in the scale the name gives. UTC day counts
 * are uniform (86400 s a day), so an inserted leap second has no UTC day count of its own.
 * Text outputs are written NUL-terminated into buffers of at least 513 bytes. No function returns -1.0
 * to signal a failure; failures set the last error text (GetLastErrMsg). */
#ifndef SAAL_STANDIN_TIMEFUNC_H
#define SAAL_STANDIN_TIMEFUNC_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Loads a time-constants file (format in README.md); returns 0 on success. A malformed row, a UT1-UTC of 1 s
 * or more in size or a line longer than 4096 bytes fails the load with a text naming the line. A load replaces
 * the table whole: a conversion begun on any thread after it has returned reads the new table. */
int TConLoadFile(const char* tconFile);
/* Day count since 1950 (UTC) of a year and a 1-based day of year. */
double YrDaysToUTC(int year, double dayOfYear);

/* TAI of a UTC day count: leap seconds of the loaded file where it covers the date, else ERFA's
 * (including the drift before 1972). */
double UTCToTAI(double ds50UTC);
/* UTC of a TAI day count, the inverse of UTCToTAI; an instant inside an inserted leap second gives
 * the start of the following UTC day. */
double TAIToUTC(double ds50TAI);
/* UT1 of a UTC day count, with UT1-UTC of the loaded file (0 without one). */
double UTCToUT1(double ds50UTC);
/* UT1 of a TAI day count. */
double TAIToUT1(double ds50TAI);
/* Ephemeris time (TT) of a UTC day count: TAI + 32.184 s. */
double UTCToET(double ds50UTC);

/* Greenwich angle (radians, 0 to 2 pi) of a UT1 day count by the linear formula of the SGP4 report. */
double ThetaGrnwchFK4(double ds50UT1);
/* Greenwich mean sidereal time (radians, IAU 1982) of a UT1 day count. */
double ThetaGrnwchFK5(double ds50UT1);

/* Year and 1-based day of year (with fraction) of a day count; zeros when out of range. */
void UTCToYrDays(double ds50UTC, int* year, double* dayOfYear);
/* Calendar components of a day count; all zero when not finite or outside the calendar range. */
void UTCToTimeComps2(double ds50UTC, int* year, int* month, int* day, int* hour, int* minute, double* second);
/* Day count of calendar components. Out-of-range fields are carried arithmetically (month 13 is January
 * of the next year, second 75.5 is 15.5 s into the next minute); a NaN second gives NaN; a year before
 * -4799 after the month carry gives 0.0. */
double TimeComps2ToUTC(int year, int month, int day, int hour, int minute, double second);

/* Date-time groups, rounded to their resolution (years 0 to 9999, else the text is left empty):
 *   DTG15  YYDDDHHMMSS.SSS       two-digit year (57-99: 1900s, 00-56: 2000s), day of year, milliseconds
 *   DTG17  YYYY/DDD.DDDDDDDD     day of year with 8 decimals of a day
 *   DTG19  YYYYMonDDHHMMSS.SSS   English month abbreviation, milliseconds
 *   DTG20  YYYY/DDD HHMM SS.SSS  day of year, milliseconds */
void UTCToDTG15(double ds50UTC, char* dtg15);
void UTCToDTG17(double ds50UTC, char* dtg17);
void UTCToDTG19(double ds50UTC, char* dtg19);
void UTCToDTG20(double ds50UTC, char* dtg20);
/* Day count of a date-time group in any of the four layouts (blanks around it ignored, month names in
 * any letter case). Unreadable text gives 0.0 (1949-12-31T00:00) and sets the last error. */
double DTGToUTC(const char* dtg);

SAAL_EXTERN_C_END

#endif
