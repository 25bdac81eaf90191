/*
 * Tests the BLS diagnostics helpers: duration text, per-thread identity strings, reading a switch
 * from the environment, and phase timers that write to stderr. Each test calls the helpers
 * directly and checks either the returned string or the captured stderr text.
 */
#include "estimation/bls_diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace diagnostics = orvantis::bls_diagnostics;
using std::chrono::nanoseconds;

TEST(BlsDiagnostics, DurationsInTheirLargestUnitWithThreeDecimals) {
    struct Case {
        long long ns;
        const char* text;
    };
    // Values stay in the largest unit that fits without rounding. For example, 2'000'500 ns is
    // 2.0005 ms and rounds up to 2.001ms, while 999'999'999 ns is below one second and so stays in
    // milliseconds.
    const Case cases[] = {
        {250'000'000, "250.000ms"},
        {1'000'000'000, "1.000s"},
        {1'234'567'890'123, "1234.568s"},
        {12'345'600, "12.346ms"},
        {2'000'499, "2.000ms"},
        {2'000'500, "2.001ms"},
        {999'999'999, "1000.000ms"},  // rounding carries into the whole units, not into the next unit
        {1'000, "1.000µs"},
        {1'500, "1.500µs"},
        {999'999, "999.999µs"},
        {980, "980.000ns"},
        {0, "0.000ns"},
    };
    // Streaming c.ns puts the failing input into the failure message.
    for (const Case& c : cases) EXPECT_EQ(diagnostics::duration_text(nanoseconds(c.ns)), c.text) << c.ns;
}

TEST(BlsDiagnosticsThreads, ThreadIdentityIsOnePerThread) {
    const std::string mine = diagnostics::thread_identity();
    EXPECT_TRUE(std::regex_match(mine, std::regex(R"(ThreadId\([1-9][0-9]*\))"))) << mine;
    EXPECT_EQ(diagnostics::thread_identity(), mine);
    std::vector<std::string> others(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and all threads are joined before the set is built.
    for (auto& other : others) threads.emplace_back([&other] { other = diagnostics::thread_identity(); });
    for (auto& t : threads) t.join();
    std::set<std::string> all(others.begin(), others.end());
    all.insert(mine);
    // Five distinct strings mean the main thread and the four workers each got a different
    // identity.
    EXPECT_EQ(all.size(), 5u);
}

TEST(BlsDiagnostics, ASwitchIsSetByAnyValidText) {
    const char* name = "ORVANTIS_BLS_DIAGNOSTICS_TEST_SWITCH";
    ::unsetenv(name);
    // An unset variable reads false, but an empty or "0" value still counts as set.
    EXPECT_FALSE(diagnostics::read_environment_switch(name));
    for (const char* value : {"", "0", "1", "µs"}) {
        ::setenv(name, value, 1);
        EXPECT_TRUE(diagnostics::read_environment_switch(name)) << value;
    }
    ::setenv(name, "\xff\xfe", 1);  // not UTF-8
    EXPECT_FALSE(diagnostics::read_environment_switch(name));
    ::unsetenv(name);
}

TEST(BlsDiagnostics, PhaseTimersWriteOnlyWhenTimingIsOn) {
    ::testing::internal::CaptureStderr();
    diagnostics::PhaseTimer(false).report("jacobians");
    diagnostics::PhaseTimer(true).report("solve");
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(out, std::regex("BLS timing: solve [0-9]+\\.[0-9]{3}(s|ms|µs|ns)\n"))) << out;
}

}  // namespace
