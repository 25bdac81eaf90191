/* Stand-in library obs. */
#ifndef SAAL_STANDIN_OBS_H
#define SAAL_STANDIN_OBS_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

SAAL_EXTERN_C_END

#endif
