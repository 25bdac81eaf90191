// Stand-in library satstate.
#include "internal.h"
#include "saal_standin/satstate.h"
