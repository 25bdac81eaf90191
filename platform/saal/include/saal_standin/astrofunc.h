/* Astrodynamics library: frames, geodesy, element conversions, Sun and Moon. */
#ifndef SAAL_STANDIN_ASTROFUNC_H
#define SAAL_STANDIN_ASTROFUNC_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

/* Registers a planetary ephemeris file and its span (UTC day counts). The file is recorded, not read. */
void JplSetParameters(const char* jplFile, double ds50Start, double ds50Stop);

SAAL_EXTERN_C_END

#endif
