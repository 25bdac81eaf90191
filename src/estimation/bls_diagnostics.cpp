/*
 * Implements the diagnostics helpers: a test for an environment switch, a duration formatter, a
 * number for each thread, and line writes to standard error. PhaseTimer reads the steady clock at
 * construction only when timing is on. report formats the elapsed time through duration_text and
 * sends it through write_line, so a timer built with timing off never writes.
 */
#include "estimation/bls_diagnostics.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "saal/lib.h"

namespace orvantis::bls_diagnostics {

bool read_environment_switch(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but whose value fails saal::is_utf8 counts as off, the same as one
    // that is absent.
    return value != nullptr && saal::is_utf8(value);
}

std::string duration_text(std::chrono::nanoseconds elapsed) {
    struct Unit {
        std::int64_t nanoseconds;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}, {1, "ns"}};
    // A negative duration is clamped to zero, which matches no unit and so keeps the nanosecond
    // default.
    const std::int64_t ns = elapsed.count() < 0 ? 0 : elapsed.count();
    Unit unit = kUnits[3];
    // The table runs largest first, so the first unit not above ns is the largest it reaches:
    // 12'345'678 ns picks ms.
    for (const Unit& u : kUnits)
        if (ns >= u.nanoseconds) {
            unit = u;
            break;
        }
    // Whole units and thousandths in integers, so the decimals are exact before the one rounding.
    std::int64_t whole = ns / unit.nanoseconds;
    const std::int64_t rest = ns % unit.nanoseconds;
    std::int64_t thousandths = rest * 1000 / unit.nanoseconds;
    // Rounds half up on what the thousandths dropped. For 12'345'678 ns in ms: whole 12, rest
    // 345'678, thousandths 345, leftover 678'000 doubled is at least 1'000'000, giving 346 and
    // "12.346ms".
    if ((rest * 1000 % unit.nanoseconds) * 2 >= unit.nanoseconds) ++thousandths;
    // The carry never changes the unit: 999'999'600 ns stays in ms and becomes "1000.000ms".
    if (thousandths == 1000) ++whole, thousandths = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%03lld%s", static_cast<long long>(whole),
                  static_cast<long long>(thousandths), unit.name);
    return text;
}

std::string thread_identity() {
    static std::atomic<std::uint64_t> next{1};
    // The thread_local is set on a thread's first call, so the number stays fixed for that thread;
    // relaxed order suffices because only the counter's uniqueness matters.
    thread_local const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    return "ThreadId(" + std::to_string(number) + ")";
}

void write_line(std::string_view line) {
    // The newline is appended before the single fwrite, so it cannot be split from its line.
    std::string text(line);
    text += '\n';
    // Standard error is unbuffered and fwrite holds the stream's lock for the whole call.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

PhaseTimer::PhaseTimer(bool timing) {
    // With timing off, start_ stays empty, and report returns without reading the clock.
    if (timing) start_ = std::chrono::steady_clock::now();
}

void PhaseTimer::report(std::string_view phase) const {
    if (!start_) return;
    const auto elapsed = std::chrono::steady_clock::now() - *start_;
    write_line("BLS timing: " + std::string(phase) + " " +
               duration_text(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
}

}  // namespace orvantis::bls_diagnostics
