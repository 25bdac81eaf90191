#include "common/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberText, DebugForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {25000.0, "25000.0"},
        {25000.5, "25000.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {1e-5, "1e-5"},
        {-1.5e-7, "-1.5e-7"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.2345678901234568e20, "1.2345678901234568e20"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {27093.297329282406, "27093.297329282406"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvantis::debug_number(c.value), c.text);
}

TEST(NumberText, DisplayForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {5.0, "5"},     {9.25, "9.25"}, {100.0, "100"},   {1e20, "100000000000000000000"},
        {1e-5, "0.00001"}, {-0.5, "-0.5"}, {59.9996, "59.9996"}, {0.0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvantis::display_number(c.value), c.text);
}

}  // namespace
