// The calling thread's last error text of the libraries.
#pragma once

#include <string>

#include "saal_standin/saal.h"

inline std::string last_error() {
    char buffer[SAAL_TEXT_LENGTH + 1] = {};
    GetLastErrMsg(buffer);
    return buffer;
}
