/*
 * Passes two six-element states and a UTC day count to SatStateEphCom_OS with flag 1, and returns
 * its array of deltas.
 */
#include "saal/satstate.h"

#include "saal_standin/satstate.h"

namespace saal {

StateDeltaArray sat_state_eph_com_os(const StateArray& primary, const StateArray& secondary, double ds50_utc) {
    StateDeltaArray deltas{};
    SatStateEphCom_OS(primary.data(), secondary.data(), ds50_utc, 1, deltas.data());
    return deltas;
}

}  // namespace saal
