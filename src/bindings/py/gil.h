// Releasing the interpreter lock around core work.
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

}  // namespace orvantis::py
