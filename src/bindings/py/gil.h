// Releasing the interpreter lock around core work, and taking it back briefly inside such work.
#pragma once

#include "bindings/py/core.h"

namespace orvantis::py {

// Runs `body` with the interpreter lock released. The lock is taken back before anything thrown
// by `body` leaves, so borrows are given back and the error is raised with the lock held. The body
// must not touch any Python object.
template <class Body>
decltype(auto) allow_threads(Body&& body) {
    struct Restore {
        PyThreadState* state;
        ~Restore() { PyEval_RestoreThread(state); }
    } restore{PyEval_SaveThread()};
    return body();
}

// Runs `body` holding the interpreter lock, taken for the call on a thread that has released it (or never
// held it) and given back afterwards, also when `body` throws.
template <class Body>
decltype(auto) with_interpreter_lock(Body&& body) {
    struct Release {
        PyGILState_STATE state;
        ~Release() { PyGILState_Release(state); }
    } release{PyGILState_Ensure()};
    return body();
}

}  // namespace orvantis::py
