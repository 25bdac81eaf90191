/* Stand-in library satstate. */
#ifndef SAAL_STANDIN_SATSTATE_H
#define SAAL_STANDIN_SATSTATE_H

#include "saal_standin/common.h"

SAAL_EXTERN_C_BEGIN

SAAL_EXTERN_C_END

#endif
