// Stand-in library sensor.
#include "internal.h"
#include "saal_standin/sensor.h"
