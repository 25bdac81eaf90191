/* Stand-in library sgp4prop. */
#ifndef SAAL_STANDIN_SGP4PROP_H
#define SAAL_STANDIN_SGP4PROP_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

SAAL_EXTERN_C_END

#endif
