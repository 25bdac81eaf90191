/* Stand-in library sensor. */
#ifndef SAAL_STANDIN_SENSOR_H
#define SAAL_STANDIN_SENSOR_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

SAAL_EXTERN_C_END

#endif
