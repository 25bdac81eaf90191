/* The platform library stand-in: every function the system calls, by library. */
#ifndef SAAL_STANDIN_SAAL_H
#define SAAL_STANDIN_SAAL_H

#include "saal_standin/astrofunc.h"
#include "saal_standin/dllmain.h"
#include "saal_standin/obs.h"
#include "saal_standin/satstate.h"
#include "saal_standin/sensor.h"
#include "saal_standin/sgp4prop.h"
#include "saal_standin/timefunc.h"
#include "saal_standin/tle.h"

#endif
