/*
 * Reports an internal failure on standard error with the caller's file, line and function, then
 * throws InternalFailure carrying the same text.
 */
#include "common/internal_failure.h"

#include <cstdio>

namespace orvantis {

void internal_failure(const std::string& text, std::source_location where) {
    std::fprintf(stderr, "orvantis: internal failure at %s:%u in %s: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name(), text.c_str());
    std::fflush(stderr);
    throw InternalFailure(text);
}

}  // namespace orvantis
