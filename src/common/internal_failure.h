// Internal failures: conditions treated as impossible. They end the current call with a report on
// standard error; the bindings turn them into the module's internal-failure exception.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

#include "common/result.h"

namespace orvantis {

class InternalFailure : public std::runtime_error {
public:
    explicit InternalFailure(const std::string& text) : std::runtime_error(text) {}
};

// Writes the report with the caller's location to standard error and throws InternalFailure.
[[noreturn]] void internal_failure(const std::string& text,
                                   std::source_location where = std::source_location::current());

// Unwraps a result assumed to succeed; a failure is an internal failure with its text.
template <class T>
T expect_ok(Result<T> result, std::source_location where = std::source_location::current()) {
    if (!result.ok()) internal_failure(result.error(), where);
    return std::move(result).value();
}
inline void expect_ok(const Result<void>& result, std::source_location where = std::source_location::current()) {
    if (!result.ok()) internal_failure(result.error(), where);
}

}  // namespace orvantis
