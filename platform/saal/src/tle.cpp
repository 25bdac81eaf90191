// Stand-in library tle.
#include "internal.h"
#include "saal_standin/tle.h"
