// Stand-in library sgp4prop.
#include "internal.h"
#include "saal_standin/sgp4prop.h"
