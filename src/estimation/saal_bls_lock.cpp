#include "estimation/saal_bls_lock.h"

namespace orvantis {

SaalBlsLock& saal_bls_lock() {
    // Never destroyed: worker threads may still take it while the process exits.
    static SaalBlsLock& lock = *new SaalBlsLock;
    return lock;
}

}  // namespace orvantis
