// Diagnostics of batch least squares on standard error: the two switches, phase timings and trace lines.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis::bls_diagnostics {

// Phase timings, read at the start of every iteration.
inline constexpr const char* kTimingSwitch = "ORVANTIS_BLS_TIMING";
// Trace lines of the items of the two parallel phases, read before each of them.
inline constexpr const char* kTraceSwitch = "ORVANTIS_BLS_TRACE";

// Tells whether a diagnostic switch is set. A host that writes the environment itself under a lock of its own
// passes one that reads under that lock.
using SwitchReader = bool (*)(const char* name);

// Whether the environment variable is present with a value that is valid UTF-8, the empty value included.
bool read_environment_switch(const char* name);

// The duration with three decimals in the largest unit it reaches, rounded half up: "0.250s", "12.346ms",
// "1.500µs", "980.000ns".
std::string duration_text(std::chrono::nanoseconds elapsed);

// "ThreadId(n)", n numbering the threads of the process from 1 in the order they first ask.
std::string thread_identity();

// Writes `line` and a newline to standard error in one write, so lines of several threads never mix.
void write_line(std::string_view line);

// The monotonic clock of one phase: it runs only while timing is on.
class PhaseTimer {
public:
    explicit PhaseTimer(bool timing);
    // "BLS timing: {phase} {duration}" since the timer started, when timing is on.
    void report(std::string_view phase) const;

private:
    std::optional<std::chrono::steady_clock::time_point> start_;
};

}  // namespace orvantis::bls_diagnostics
