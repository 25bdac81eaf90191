#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "elements/ephemeris_walk.h"
#include "time/time_span.h"

namespace {

using namespace orvantis;

const double kStart = 21450.0;  // 2008-09-22

// The count a walk reserves is what it then visits, or one more where the last step falls short of the end by
// more than the tolerance.
TEST(WalkLength, TheReservedCountBoundsTheStatesVisited) {
    const double minute = TimeSpan::kDaysPerMinute;
    struct Case {
        const char* name;
        double end, step;
        std::size_t visited;
        bool ok = true;
    };
    const Case cases[] = {
        {"a day of ten-minute steps", kStart + 1.0, 10.0 * minute, 144},
        {"a partial last step", kStart + 1.0, 7.0 * minute, 205},
        {"one step short of the end by the tolerance", kStart + 1.0 - 5e-11, 1.0 / 24.0, 24},
        {"a step longer than the span", kStart + 0.1, 1.0, 0},
        {"an end before the start", kStart - 1.0, 1.0, 0},
        {"a zero span", kStart, 1.0, 0},
        {"a step that does not advance", kStart + 1.0, 1e-20, 0, false},
        {"a step that is not a number", kStart + 1.0, std::numeric_limits<double>::quiet_NaN(), 0},
        {"an end that is not a number", std::numeric_limits<double>::quiet_NaN(), 1.0, 0},
    };
    for (const Case& c : cases) {
        std::size_t reserved = 0, visited = 0, calls = 0;
        const auto walked = walk(
            kStart, c.end, c.step,
            [&](std::size_t n) {
                reserved = n;
                ++calls;
            },
            [&](double) { return ++visited, true; });
        EXPECT_EQ(calls, 1U) << c.name;
        EXPECT_EQ(visited, c.visited) << c.name;
        EXPECT_GE(reserved, visited) << c.name;
        EXPECT_LE(reserved, visited + 1) << c.name;
        EXPECT_EQ(expect_ok(walk_length(kStart, c.end, c.step)), reserved) << c.name;
        EXPECT_EQ(walked.ok(), c.ok) << c.name;
    }
}

// Every point of a walk lies within a rounding of start + k·step (reckoned in extended precision), however many
// come before it: a million one-second steps from day 21450 end twelve days later within the tolerance (added one
// by one they fall 0.08 s short), and so do a day of ten-minute steps (which added one by one land past the end
// by more than the tolerance) and a year of one-minute steps.
TEST(WalkLength, PointsFallOnTheGridHoweverManyStepsPrecedeThem) {
    struct Case {
        const char* name;
        double days, step;
        std::size_t count;
    };
    const Case cases[] = {
        {"twelve days of one-second steps", 12.0, TimeSpan::kDaysPerSecond, 1036800},
        {"a day of ten-minute steps", 1.0, 10.0 * TimeSpan::kDaysPerMinute, 144},
        {"a year of one-minute steps", 365.0, TimeSpan::kDaysPerMinute, 525600},
    };
    for (const Case& c : cases) {
        const double end = kStart + c.days;
        std::size_t visited = 0;
        double worst = 0.0, last = kStart;
        const auto walked = walk(
            kStart, end, c.step, [](std::size_t) {},
            [&](double t) {
                ++visited;
                const long double exact = static_cast<long double>(kStart) +
                                          static_cast<long double>(visited) * static_cast<long double>(c.step);
                worst = std::max(worst, static_cast<double>(std::abs(static_cast<long double>(t) - exact)));
                last = t;
                return true;
            });
        ASSERT_TRUE(walked.ok()) << c.name;
        EXPECT_EQ(visited, c.count) << c.name;
        EXPECT_LE(worst, std::nextafter(end, INFINITY) - end) << c.name;  // a unit in the last place
        EXPECT_LT(std::abs(last - end), kEpochTolerance) << c.name;
    }
}

// A walk whose count fits no table fails before it reserves or visits anything.
TEST(WalkLength, CountsThatFitNoTableAreRefused) {
    struct Case {
        double end, step;
        const char* expected;
    };
    const Case cases[] = {
        {1e300, 1.0, kTooManyStates},
        {kStart + 0x1p53 * 1e-3, 1e-3, kTooManyStates},
        {std::numeric_limits<double>::max(), 1e-6, kTooManyStates},
        {std::numeric_limits<double>::infinity(), 1.0, kEpochNotFinite},
        {-std::numeric_limits<double>::infinity(), 1.0, kEpochNotFinite},
    };
    for (const Case& c : cases) {
        bool touched = false;
        const auto walked = walk(
            kStart, c.end, c.step, [&](std::size_t) { touched = true; }, [&](double) { return touched = true; });
        ASSERT_FALSE(walked.ok()) << c.end;
        EXPECT_EQ(walked.error(), c.expected) << c.end;
        EXPECT_FALSE(touched) << c.end;
        EXPECT_EQ(walk_length(kStart, c.end, c.step).error(), c.expected) << c.end;
    }
    // Just below the limit the count is given, for the table's reservation to take or refuse.
    EXPECT_EQ(expect_ok(walk_length(0.0, 0x1p52, 1.0)), (std::size_t{1} << 52) + 1);
}

}  // namespace
