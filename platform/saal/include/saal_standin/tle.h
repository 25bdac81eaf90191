/* Stand-in library tle. */
#ifndef SAAL_STANDIN_TLE_H
#define SAAL_STANDIN_TLE_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

SAAL_EXTERN_C_END

#endif
