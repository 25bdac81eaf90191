// Stand-in library obs.
#include "internal.h"
#include "saal_standin/obs.h"
