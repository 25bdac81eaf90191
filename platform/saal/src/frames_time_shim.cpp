// TEMPORARY: minimal time functions so the frame library builds and tests on its own.
// Delete this file when the full time library (with its UT1 and polar-motion tables) is merged.
// UT1 = UTC, TAI from the leap-second table built into ERFA, no polar motion.
#include <erfa.h>

#include "internal.h"
#include "saal_standin/timefunc.h"

extern "C" double ThetaGrnwchFK5(double ds50UT1) { return eraGmst82(saal_standin::kJdOfDs50Zero, ds50UT1); }

extern "C" double UTCToUT1(double ds50UTC) { return ds50UTC; }

extern "C" double UTCToTAI(double ds50UTC) {
    int year = 0, month = 0, day = 0;
    double fraction = 0.0, tai_minus_utc = 0.0;
    if (eraJd2cal(saal_standin::kJdOfDs50Zero, ds50UTC, &year, &month, &day, &fraction) != 0) return ds50UTC;
    if (eraDat(year, month, day, fraction, &tai_minus_utc) < 0) return ds50UTC;
    return ds50UTC + tai_minus_utc / 86400.0;
}

namespace saal_standin {
bool polar_motion(double, double& xp_arcsec, double& yp_arcsec) {
    xp_arcsec = 0.0;
    yp_arcsec = 0.0;
    return false;
}
}  // namespace saal_standin
